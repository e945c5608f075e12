// HTTP data objects of the wire format: a body plus an insertion-ordered header map, and the
// combinators that derive one from another (add a header, convert the body, share, hash).
// Body and headers are computed when asked for, so each layer runs once per request read.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine::Net {
struct Response;
}

namespace QK::Network {

using Bytes = std::vector<std::uint8_t>;

class HeaderMap {
public:
    // Adding a name the map already holds (exact text) throws std::invalid_argument.
    void Add(std::string key, std::string value);
    // Replaces an existing value or appends.
    void Set(std::string key, std::string value);
    const std::string* Find(std::string_view key) const;           // exact name
    std::optional<std::string> FindNoCase(std::string_view key) const;  // HTTP-style lookup
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries; }
    std::size_t Size() const { return entries.size(); }

private:
    std::vector<std::pair<std::string, std::string>> entries;
};

class IHttpData {
public:
    virtual ~IHttpData() = default;
    virtual Bytes GetBody() = 0;
    virtual HeaderMap GetHeaders() = 0;
    virtual std::string ToString() const = 0;  // for logs only
};
using HttpDataPtr = std::shared_ptr<IHttpData>;

using BodyConverter = std::function<Bytes(const Bytes&)>;
using DataConverter = std::function<HttpDataPtr(const HttpDataPtr&)>;

class SimpleHttpData : public IHttpData {
public:
    // A missing body or header map is an ArgumentError naming "body" or "header".
    SimpleHttpData(std::optional<Bytes> body, std::optional<HeaderMap> header, std::optional<std::string> json = {});
    Bytes GetBody() override { return body; }
    HeaderMap GetHeaders() override { return header; }
    std::string ToString() const override { return json ? *json : "[SimpleRequestData]"; }

private:
    Bytes body;
    HeaderMap header;
    std::optional<std::string> json;
};

class AnonymousHttpData : public IHttpData {
public:
    AnonymousHttpData(std::function<Bytes()> getBody, std::function<HeaderMap()> getHeaders,
                      std::function<std::string()> toJson = {});
    Bytes GetBody() override { return getBody(); }
    HeaderMap GetHeaders() override { return getHeaders(); }
    std::string ToString() const override { return toJson ? toJson() : "[AnonymousRequestData]"; }

private:
    std::function<Bytes()> getBody;
    std::function<HeaderMap()> getHeaders;
    std::function<std::string()> toJson;
};

// Derived HTTP data; the text form of a derived object is that of the data it wraps.
struct HttpData {
    static HttpDataPtr Create(std::function<Bytes()> getData, std::function<HeaderMap()> getHeaders,
                              std::function<std::string()> toString = {});
    static HttpDataPtr AddHeader(HttpDataPtr reqData, std::string key, std::string value);
    static HttpDataPtr Select(HttpDataPtr reqData, BodyConverter converter);
    static HttpDataPtr SelectAndAddHeader(HttpDataPtr reqData, BodyConverter converter, std::string key,
                                          std::string value);
    // Computes body and headers on first request and reuses them afterwards.
    static HttpDataPtr Share(HttpDataPtr reqData);
    // Hashes the body now (HMAC-SHA256 under the whole key) and adds it as header "hash".
    // A failing HMAC throws NetworkException(CreateHash).
    static HttpDataPtr AddHash(HttpDataPtr req, const std::string& sharedKey);
    static HttpDataPtr AddContentLength(HttpDataPtr reqData);
    // The response's raw body and its headers (a repeated name keeps the last value).
    static HttpDataPtr FromWWW(const Engine::Net::Response& response);
};

}  // namespace QK::Network
