/*
 * Builds request and response data as a chain of lazy wrappers: each combinator holds the object
 * it is given and returns a new one that calls inward when its body or headers are read. Reading
 * the outermost object therefore reruns the converters and header additions below it, unless a
 * Share layer keeps the first result. AddHash is the exception, since it reads the body while the
 * chain is still being built. A header name already present deeper in the chain fails when the
 * headers are read, not when the layer is created.
 */
#include "Framework/Network/HttpData.h"

#include <cctype>
#include <stdexcept>

#include "Engine/Net/WebRequest.h"
#include "Framework/Network/NetworkException.h"
#include "Framework/Network/WireCrypto.h"

namespace QK::Network {

void HeaderMap::Add(std::string key, std::string value) {
    // Names are compared byte for byte, so "Hash" and "hash" can stand side by side as two
    // entries.
    if (Contains(key)) throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
    entries.emplace_back(std::move(key), std::move(value));
}

void HeaderMap::Set(std::string key, std::string value) {
    for (auto& [k, v] : entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
}

// The pointer refers into the entries vector, so a later Add or Set that appends can leave it
// dangling.
const std::string* HeaderMap::Find(std::string_view key) const {
    for (const auto& [k, v] : entries) {
        if (k == key) return &v;
    }
    return nullptr;
}

// Returns a copy of the first match in insertion order: with "ETag" and "etag" both stored, the
// one added earlier wins.
std::optional<std::string> HeaderMap::FindNoCase(std::string_view key) const {
    for (const auto& [k, v] : entries) {
        if (k.size() != key.size()) continue;
        bool same = true;
        // The casts matter because tolower is undefined for negative values, which a plain char
        // above 127 may be.
        for (std::size_t i = 0; i < k.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(key[i]));
        if (same) return v;
    }
    return std::nullopt;
}

// The optionals tell a missing body from an empty one: zero bytes are accepted, nullopt throws.
// With both missing, the error names "body".
SimpleHttpData::SimpleHttpData(std::optional<Bytes> b, std::optional<HeaderMap> h, std::optional<std::string> j) {
    if (!b) throw ArgumentError("body");
    if (!h) throw ArgumentError("header");
    body = std::move(*b);
    header = std::move(*h);
    json = std::move(j);
}

AnonymousHttpData::AnonymousHttpData(std::function<Bytes()> b, std::function<HeaderMap()> h,
                                     std::function<std::string()> j)
    : getBody(std::move(b)), getHeaders(std::move(h)), toJson(std::move(j)) {
    // The members are tested because the parameters have already been moved from. A missing toJson
    // is allowed, as ToString has a fallback text.
    if (!getBody) throw ArgumentError("getBody");
    if (!getHeaders) throw ArgumentError("getHeaders");
}

namespace {

void Require(const HttpDataPtr& p, const char* name) {
    if (!p) throw ArgumentError(name);
}

// Body and headers are cached separately, each on its own first read. If the inner read throws,
// the cache stays empty and the next call tries again. No lock guards the caches, so one object
// must not be read from several threads at once.
class SharedHttpData : public IHttpData {
public:
    explicit SharedHttpData(HttpDataPtr inner) : inner(std::move(inner)) {}
    Bytes GetBody() override {
        if (!body) body = inner->GetBody();
        return *body;
    }
    HeaderMap GetHeaders() override {
        if (!headers) headers = inner->GetHeaders();
        return *headers;
    }
    std::string ToString() const override { return inner->ToString(); }

private:
    HttpDataPtr inner;
    std::optional<Bytes> body;
    std::optional<HeaderMap> headers;
};

}  // namespace

HttpDataPtr HttpData::Create(std::function<Bytes()> getData, std::function<HeaderMap()> getHeaders,
                             std::function<std::string()> toString) {
    return std::make_shared<AnonymousHttpData>(std::move(getData), std::move(getHeaders), std::move(toString));
}

HttpDataPtr HttpData::AddHeader(HttpDataPtr reqData, std::string key, std::string value) {
    Require(reqData, "reqData");
    if (key.empty()) throw ArgumentError("key");
    auto inner = reqData;
    return Create([inner] { return inner->GetBody(); },
                  [inner, key = std::move(key), value = std::move(value)] {
                      // This is a copy, so the inner object's headers stay as they were and
                      // repeated reads don't pile up the added name.
                      HeaderMap map = inner->GetHeaders();
                      map.Add(key, value);
                      return map;
                  },
                  [inner] { return inner->ToString(); });
}

HttpDataPtr HttpData::Select(HttpDataPtr reqData, BodyConverter converter) {
    Require(reqData, "reqData");
    if (!converter) throw ArgumentError("converter");
    auto inner = reqData;
    // The converter changes only the body and the headers pass through, so a header that describes
    // the converted bytes has to be added outside this layer.
    return Create([inner, converter = std::move(converter)] { return converter(inner->GetBody()); },
                  [inner] { return inner->GetHeaders(); }, [inner] { return inner->ToString(); });
}

HttpDataPtr HttpData::SelectAndAddHeader(HttpDataPtr reqData, BodyConverter converter, std::string key,
                                         std::string value) {
    Require(reqData, "reqData");
    if (!converter) throw ArgumentError("converter");
    if (key.empty()) throw ArgumentError("key");
    return AddHeader(Select(std::move(reqData), std::move(converter)), std::move(key), std::move(value));
}

HttpDataPtr HttpData::Share(HttpDataPtr reqData) {
    Require(reqData, "reqData");
    return std::make_shared<SharedHttpData>(std::move(reqData));
}

HttpDataPtr HttpData::AddHash(HttpDataPtr req, const std::string& sharedKey) {
    Require(req, "req");
    std::string hash;
    try {
        // The hash covers the bytes this one read returns, while the sender reads the body again
        // later. If a converter below can give different bytes each time, as encryption with a
        // random IV does, the data must be shared first or the header won't match what is sent.
        hash = Wire::HmacSha256Hex(sharedKey, req->GetBody());
    } catch (const NetworkException&) {
        // Keeps the error type of a NetworkException raised while the body is computed, which the
        // general handler would turn into CreateHash.
        throw;
    } catch (const std::exception&) {
        throw NetworkException(ClientErrorType::CreateHash);
    }
    return AddHeader(std::move(req), "hash", std::move(hash));
}

HttpDataPtr HttpData::AddContentLength(HttpDataPtr reqData) {
    Require(reqData, "reqData");
    auto inner = reqData;
    return Create([inner] { return inner->GetBody(); },
                  [inner] {
                      HeaderMap map = inner->GetHeaders();
                      // Reads the body just to measure it, so the converters below run once more
                      // for each header read unless they are shared. A body of 5 bytes gives "5".
                      map.Add("Content-Length", std::to_string(inner->GetBody().size()));
                      return map;
                  },
                  [inner] { return inner->ToString(); });
}

HttpDataPtr HttpData::FromWWW(const Engine::Net::Response& response) {
    // Body and headers are copied into shared storage, so the result stays valid after the
    // response is gone.
    auto body = std::make_shared<Bytes>(response.body);
    auto headers = std::make_shared<HeaderMap>();
    // Set rather than Add, because a repeated name would make Add throw. The last value takes the
    // position of the first.
    for (const auto& [k, v] : response.headers.Entries()) headers->Set(k, v);
    return Create([body] { return *body; }, [headers] { return *headers; }, [] { return std::string(); });
}

}  // namespace QK::Network
