/*
 * Turns the HTTP data of an answer into decoded data in layers: a combinator wraps a source
 * decoder in a new one that handles the data first and then passes it on.
 * ResponseDecoderWithActivity runs the wire steps under the session's current shared key and hands
 * the plain body to its deserializer. JsonDecoder only copies the text; parsing waits until a
 * caller asks the decoded data for a type. A failed wire step raises a NetworkException naming
 * that step, while a missing argument raises ArgumentError.
 */
#include "Framework/Network/ResponseDecoder.h"

#include <openssl/crypto.h>

#include "Framework/Network/NetworkLog.h"
#include "Framework/Network/WireCrypto.h"

namespace QK::Network {

AnonymousDecodedData::AnonymousDecodedData(std::function<std::any(const TypeReader&)> g, std::function<std::string()> t)
    : getter(std::move(g)), toString(std::move(t)) {
    if (!getter) throw ArgumentError("getter");
}

DecodedDataPtr DecodedData::Create(std::function<std::any(const TypeReader&)> getter,
                                   std::function<std::string()> toString) {
    return std::make_shared<AnonymousDecodedData>(std::move(getter), std::move(toString));
}

DecodedDataPtr JsonDecoder::Decode(const HttpDataPtr& resData) {
    if (!resData) throw ArgumentError("resData");
    const Bytes body = resData->GetBody();
    // Decrypt leaves the padding as zero bytes behind the text; without the loop below they would
    // stay in what the reader and ToString get. A body of "{}" and 14 zeros becomes "{}" again.
    std::string json(body.begin(), body.end());
    while (!json.empty() && json.back() == '\0') json.pop_back();
    // Both closures hold this one copy, so the decoded data does not depend on resData staying
    // alive and can be read repeatedly.
    auto text = std::make_shared<std::string>(std::move(json));
    return DecodedData::Create(
        [text](const TypeReader& reader) -> std::any {
            try {
                return reader.read(*text);
            } catch (const NetworkException&) {
                // Passed on unchanged, so an error type chosen by the reader is not replaced by
                // FailedParse.
                throw;
            } catch (const std::exception& e) {
                NetworkException ex(ClientErrorType::FailedParse);
                ex.SetMessage(e.what());
                throw ex;
            }
        },
        [text] { return *text; });
}

namespace {
class AnonymousResponseDecoder : public IResponseDecoder {
public:
    explicit AnonymousResponseDecoder(ResponseDecorder::DecodeFn fn) : fn(std::move(fn)) {}
    DecodedDataPtr Decode(const HttpDataPtr& resData) override { return fn(resData); }

private:
    ResponseDecorder::DecodeFn fn;
};

void RequireSrc(const ResponseDecoderPtr& src) {
    if (!src) throw ArgumentError("src");
}
}  // namespace

ResponseDecoderPtr ResponseDecorder::Create(DecodeFn decoder, std::function<std::string()>) {
    if (!decoder) throw ArgumentError("decoder");
    return std::make_shared<AnonymousResponseDecoder>(std::move(decoder));
}

// The convertor runs before src, so the step added last sees the data first: wrapping with
// decrypt, then gunzip, then the hash check gives a decoder that checks, unpacks and decrypts.
ResponseDecoderPtr ResponseDecorder::ComposeRight(ResponseDecoderPtr src, DataConverter convertor) {
    RequireSrc(src);
    if (!convertor) throw ArgumentError("convertor");
    return Create([src, convertor](const HttpDataPtr& d) { return src->Decode(convertor(d)); });
}

ResponseDecoderPtr ResponseDecorder::ComposeRightBody(ResponseDecoderPtr src, BodyConverter convertor) {
    RequireSrc(src);
    if (!convertor) throw ArgumentError("convertor");
    return Create([src, convertor](const HttpDataPtr& d) { return src->Decode(HttpData::Select(d, convertor)); });
}

// The key is copied into the closure, so a later key change in the session does not reach this
// decoder, unlike ResponseDecoderWithActivity.
ResponseDecoderPtr ResponseDecorder::AddCheckingHashSHA256(ResponseDecoderPtr src, std::string sharedKey) {
    RequireSrc(src);
    return ComposeRight(std::move(src),
                        [sharedKey](const HttpDataPtr& d) { return CheckHashSHA256(d, sharedKey); });
}

ResponseDecoderPtr ResponseDecorder::Do(ResponseDecoderPtr src, std::function<void(const HttpDataPtr&)> action) {
    RequireSrc(src);
    if (!action) throw ArgumentError("action");
    // An exception from the action ends the decoding before src sees the data.
    return Create([src, action](const HttpDataPtr& d) {
        action(d);
        return src->Decode(d);
    });
}

HttpDataPtr ResponseDecorder::CheckHashSHA256(const HttpDataPtr& data, const std::string& sharedKey) {
    if (!data) throw ArgumentError("data");
    const auto server = data->GetHeaders().FindNoCase("QKFHASH");
    if (!server) throw NetworkException(ClientErrorType::InvalidResponseHash);
    std::string client;
    try {
        // Gives 64 hex digits. The sizes are compared before the contents because CRYPTO_memcmp
        // reads client.size() bytes from both texts.
        client = Wire::HmacSha256Hex(sharedKey, data->GetBody());
    } catch (const std::exception&) {
        throw NetworkException(ClientErrorType::InvalidResponseHash);
    }
    // Compared in constant time, so the answer's timing tells nothing about how much of a hash matched.
    if (server->size() != client.size() || CRYPTO_memcmp(server->data(), client.data(), client.size()) != 0) {
        if (NetworkLog::IsActive()) NetworkLog::Error("Conflicted Hash: [Server] != [Client]\n" + *server + "!=" + client);
        throw NetworkException(ClientErrorType::InvalidResponseHash);
    }
    return data;
}

Bytes ResponseDecorder::DecompressedByGZip(const Bytes& bytes) {
    try {
        // Gunzip's size limit stays at its default here, so a body that unpacks beyond it also
        // ends as FailedDecompress.
        return Wire::Gunzip(bytes);
    } catch (const std::exception&) {
        throw NetworkException(ClientErrorType::FailedDecompress);
    }
}

Bytes ResponseDecorder::Decrypt(const Bytes& bytes, const std::string& sharedKey) {
    try {
        const Bytes joined = Wire::Base64Decode(Wire::ToText(bytes));
        // Without 16 bytes the ranges below would run past the end. A joined size of 48 splits
        // into a 16-byte IV and 32 bytes of ciphertext.
        if (joined.size() < 16) throw std::runtime_error("fewer than 16 bytes");
        const Bytes iv(joined.begin(), joined.begin() + 16);
        const Bytes cipher(joined.begin() + 16, joined.end());
        return Wire::AesDecrypt(cipher, Wire::AesKeyOf(sharedKey), iv);
    } catch (const std::exception&) {
        throw NetworkException(ClientErrorType::FailedDecrypt);
    }
}

// The activity is kept by reference and must outlive this decoder.
ResponseDecoderWithActivity::ResponseDecoderWithActivity(const NetworkActivity& a, ResponseDecoderPtr d,
                                                         Decompresser c)
    : activity(a), deserializer(std::move(d)), decompresser(std::move(c)) {
    if (!deserializer) throw ArgumentError("deserializer");
    if (!decompresser) throw ArgumentError("decompresser");
}

DecodedDataPtr ResponseDecoderWithActivity::Decode(const HttpDataPtr& resData) {
    // The key is read on each call, so when NetworkResponse resets the session just before
    // decoding, the same answer is already checked and decrypted under the new key.
    return deserializer->Decode(decompresser(activity.SharedKey(), resData));
}

// Undoes the request pipeline backwards. The hash covers the compressed bytes, so checking it
// after either conversion would compare against the wrong body.
HttpDataPtr ResponseDecoderWithActivity::WireDecompresser(const std::string& sharedKey, const HttpDataPtr& data) {
    auto checked = ResponseDecorder::CheckHashSHA256(data, sharedKey);
    auto inflated = HttpData::Select(checked, &ResponseDecorder::DecompressedByGZip);
    return HttpData::Select(inflated, [sharedKey](const Bytes& b) { return ResponseDecorder::Decrypt(b, sharedKey); });
}

}  // namespace QK::Network

