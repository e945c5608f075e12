// Response decoders: HTTP data -> decoded data, composed from small steps. The client's decoder
// checks the HMAC of the raw body first, then gunzips, decrypts and reads the JSON, so nothing of
// a response whose hash does not verify is decompressed, decrypted or read.
#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "Framework/Network/HttpData.h"
#include "Framework/Network/NetworkActivity.h"
#include "Framework/Network/NetworkException.h"

namespace QK::Network {

// How to read a JSON text as one type; Get<T>() builds it from T::FromJsonText.
struct TypeReader {
    std::type_index type;
    std::function<std::any(const std::string& json)> read;
};

class IDecodedData {
public:
    virtual ~IDecodedData() = default;
    virtual std::any Get(const TypeReader& reader) = 0;
    virtual std::string ToString() const = 0;

    // Empty when the content is none; std::bad_any_cast when the content is of another type.
    template <class T>
    std::shared_ptr<T> Get() {
        std::any value = Get(TypeReader{typeid(T), [](const std::string& json) -> std::any {
                                            return std::shared_ptr<T>(T::FromJsonText(json));
                                        }});
        if (!value.has_value()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(value);
    }
};
using DecodedDataPtr = std::shared_ptr<IDecodedData>;

class AnonymousDecodedData : public IDecodedData {
public:
    AnonymousDecodedData(std::function<std::any(const TypeReader&)> getter, std::function<std::string()> toString = {});
    using IDecodedData::Get;
    std::any Get(const TypeReader& reader) override { return getter(reader); }
    std::string ToString() const override { return toString ? toString() : "[AnonymousDecodedData]"; }

private:
    std::function<std::any(const TypeReader&)> getter;
    std::function<std::string()> toString;
};

struct DecodedData {
    static DecodedDataPtr Create(std::function<std::any(const TypeReader&)> getter,
                                 std::function<std::string()> toString = {});
};

class IResponseDecoder {
public:
    virtual ~IResponseDecoder() = default;
    virtual DecodedDataPtr Decode(const HttpDataPtr& resData) = 0;
};
using ResponseDecoderPtr = std::shared_ptr<IResponseDecoder>;

// Reads the body as UTF-8 JSON when decoding (trailing NULs dropped); Get<T>() reads a new T each
// call, and a text that is not a T raises NetworkException(FailedParse).
class JsonDecoder : public IResponseDecoder {
public:
    DecodedDataPtr Decode(const HttpDataPtr& resData) override;
};

struct ResponseDecorder {
    using DecodeFn = std::function<DecodedDataPtr(const HttpDataPtr&)>;

    static ResponseDecoderPtr Create(DecodeFn decoder, std::function<std::string()> toString = {});
    // Convert the HTTP data, then decode with src.
    static ResponseDecoderPtr ComposeRight(ResponseDecoderPtr src, DataConverter convertor);
    // Convert the body, then decode with src.
    static ResponseDecoderPtr ComposeRightBody(ResponseDecoderPtr src, BodyConverter convertor);
    static ResponseDecoderPtr AddCheckingHashSHA256(ResponseDecoderPtr src, std::string sharedKey);
    // Run an action on the data, then decode with src.
    static ResponseDecoderPtr Do(ResponseDecoderPtr src, std::function<void(const HttpDataPtr&)> action);

    // "QKFHASH" (any case of the name) must equal, as exact text, the lower-case hex HMAC-SHA256 of
    // the raw body under the whole shared key; otherwise NetworkException(InvalidResponseHash).
    static HttpDataPtr CheckHashSHA256(const HttpDataPtr& data, const std::string& sharedKey);
    // NetworkException(FailedDecompress) on any failure.
    static Bytes DecompressedByGZip(const Bytes& bytes);
    // Base64 text of IV || AES-256-CBC ciphertext -> plaintext followed by its padding as zero bytes;
    // NetworkException(FailedDecrypt) on any failure.
    static Bytes Decrypt(const Bytes& bytes, const std::string& sharedKey);
};

// Decodes with the shared key the activity holds at the moment of decoding.
class ResponseDecoderWithActivity : public IResponseDecoder {
public:
    using Decompresser = std::function<HttpDataPtr(const std::string& sharedKey, const HttpDataPtr& data)>;
    ResponseDecoderWithActivity(const NetworkActivity& activity, ResponseDecoderPtr deserializer,
                                Decompresser decompresser);
    DecodedDataPtr Decode(const HttpDataPtr& resData) override;

    // The client's decompresser: hash check, then gunzip, then decrypt.
    static HttpDataPtr WireDecompresser(const std::string& sharedKey, const HttpDataPtr& data);

private:
    const NetworkActivity& activity;
    ResponseDecoderPtr deserializer;
    Decompresser decompresser;
};

}  // namespace QK::Network
