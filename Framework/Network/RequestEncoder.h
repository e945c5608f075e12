// Request encoders: request object -> HTTP data, built from small combinators. The client's
// pipeline is JsonEncoder -> encrypt -> gzip (+Accept-Encoding) -> Share -> hash -> Share, plus
// "sid" once the session has one (RequestEncoderWithNetworkActivity).
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "Framework/Network/HttpData.h"
#include "Framework/Network/NetworkActivity.h"
#include "Framework/Network/NetworkException.h"

namespace QK::Network {

template <class T>
class IRequestEncoder {
public:
    virtual ~IRequestEncoder() = default;
    virtual HttpDataPtr Encode(const T& request) = 0;
};
template <class T>
using RequestEncoderPtr = std::shared_ptr<IRequestEncoder<T>>;

template <class T>
class AnonymousRequestEncoder : public IRequestEncoder<T> {
public:
    explicit AnonymousRequestEncoder(std::function<HttpDataPtr(const T&)> encode) : encode(std::move(encode)) {
        if (!this->encode) throw ArgumentError("encode");
    }
    HttpDataPtr Encode(const T& request) override { return encode(request); }

private:
    std::function<HttpDataPtr(const T&)> encode;
};

// Body = UTF-8 JSON of the request; one header Content-Type: application/json; text form = the JSON.
// T is nlohmann::ordered_json or has `std::string ToJsonText() const`.
template <class T>
class JsonEncoder : public IRequestEncoder<T> {
public:
    HttpDataPtr Encode(const T& request) override {
        std::string json;
        if constexpr (std::is_same_v<T, nlohmann::ordered_json> || std::is_same_v<T, nlohmann::json>) {
            json = request.dump();
        } else {
            json = request.ToJsonText();
        }
        HeaderMap map;
        map.Add("Content-Type", "application/json");
        return std::make_shared<SimpleHttpData>(Bytes(json.begin(), json.end()), std::move(map), json);
    }
};

// Body converters of the wire format.
// AES-256-CBC/PKCS#7 under the first 32 characters of the key with a fresh IV; body = ASCII Base64
// of IV || ciphertext. Failures throw NetworkException(FailedEncrypt). `ivSource` is a test seam.
BodyConverter CreateEncryptor(const std::string& sharedKey, std::function<Bytes()> ivSource = {});
// RFC 1952 in one piece; failures throw NetworkException(FailedCompress).
Bytes CompressByGZip(const Bytes& bytes);

struct RequestEncoder {
    template <class T>
    static RequestEncoderPtr<T> Create(std::function<HttpDataPtr(const T&)> encode) {
        return std::make_shared<AnonymousRequestEncoder<T>>(std::move(encode));
    }
    template <class T>
    static RequestEncoderPtr<T> AddHeader(RequestEncoderPtr<T> encoder, std::string key, std::string value) {
        Require(encoder);
        if (key.empty()) throw ArgumentError("key");
        return Create<T>([encoder, key, value](const T& r) { return HttpData::AddHeader(encoder->Encode(r), key, value); });
    }
    template <class T>
    static RequestEncoderPtr<T> Select(RequestEncoderPtr<T> encoder, BodyConverter converter) {
        Require(encoder);
        if (!converter) throw ArgumentError("converter");
        return Create<T>([encoder, converter](const T& r) { return HttpData::Select(encoder->Encode(r), converter); });
    }
    template <class T>
    static RequestEncoderPtr<T> Select(RequestEncoderPtr<T> encoder, DataConverter converter) {
        Require(encoder);
        if (!converter) throw ArgumentError("converter");
        return Create<T>([encoder, converter](const T& r) { return converter(encoder->Encode(r)); });
    }
    template <class T>
    static RequestEncoderPtr<T> SelectAndAddHeader(RequestEncoderPtr<T> encoder, BodyConverter converter,
                                                   std::string key, std::string value) {
        Require(encoder);
        if (!converter) throw ArgumentError("converter");
        if (key.empty()) throw ArgumentError("key");
        return Create<T>([encoder, converter, key, value](const T& r) {
            return HttpData::SelectAndAddHeader(encoder->Encode(r), converter, key, value);
        });
    }
    template <class T>
    static RequestEncoderPtr<T> Share(RequestEncoderPtr<T> encoder) {
        Require(encoder);
        return Create<T>([encoder](const T& r) { return HttpData::Share(encoder->Encode(r)); });
    }
    template <class T>
    static RequestEncoderPtr<T> AddHash(RequestEncoderPtr<T> encoder, std::string sharedKey) {
        Require(encoder);
        return Create<T>([encoder, sharedKey](const T& r) { return HttpData::AddHash(encoder->Encode(r), sharedKey); });
    }
    template <class T>
    static RequestEncoderPtr<T> AddContentLength(RequestEncoderPtr<T> encoder) {
        Require(encoder);
        return Create<T>([encoder](const T& r) { return HttpData::AddContentLength(encoder->Encode(r)); });
    }

    // The client's pipeline for shared key K (no session header).
    template <class T>
    static RequestEncoderPtr<T> BuildWirePipeline(const std::string& sharedKey, std::function<Bytes()> ivSource = {}) {
        RequestEncoderPtr<T> e = std::make_shared<JsonEncoder<T>>();
        e = Select<T>(e, CreateEncryptor(sharedKey, std::move(ivSource)));
        e = SelectAndAddHeader<T>(e, BodyConverter(&CompressByGZip), "Accept-Encoding", "gzip");
        e = Share<T>(e);
        e = AddHash<T>(e, sharedKey);
        return Share<T>(e);
    }

private:
    template <class E>
    static void Require(const E& encoder) {
        if (!encoder) throw ArgumentError("encoder");
    }
};

// Follows the session: rebuilds its inner encoder from the activity's shared key at construction
// and at every change, and adds "sid" while the session id is non-empty.
template <class T>
class RequestEncoderWithNetworkActivity : public IRequestEncoder<T> {
public:
    using Builder = std::function<RequestEncoderPtr<T>(const std::string& sharedKey)>;

    RequestEncoderWithNetworkActivity(NetworkActivity& activity, Builder encoderBuilder)
        : builder(std::move(encoderBuilder)) {
        if (!builder) throw ArgumentError("encoderBuilder");
        Rebuild(activity);
        subscription = activity.Subscribe([this](const NetworkActivity& a) { Rebuild(a); });
    }
    HttpDataPtr Encode(const T& request) override { return current->Encode(request); }

private:
    void Rebuild(const NetworkActivity& activity) {
        auto inner = builder(activity.SharedKey());
        if (activity.SessionId() && !activity.SessionId()->empty())
            inner = RequestEncoder::AddHeader<T>(inner, "sid", *activity.SessionId());
        current = std::move(inner);
    }

    Builder builder;
    RequestEncoderPtr<T> current;
    Subscription subscription;
};

}  // namespace QK::Network
