// Engine web requests: POST/GET with headers, time-outs and progress over libcurl's multi
// interface (WebRequest.cpp) or, in the browser, over fetch (WebRequestFetch.cpp). Nothing runs on another thread: Poll() drives the transfers once a frame and
// delivers every completion from inside that call, i.e. on the main thread. The transfers belong
// to the current runtime (Engine/Core/Services.h): Poll() drives only that runtime's.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine::Net {

using Bytes = std::vector<std::uint8_t>;

// Response headers in arrival order; names are compared case-insensitively (HTTP/2 lower-cases them).
class HeaderList {
public:
    void Add(std::string name, std::string value);
    std::optional<std::string> Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries; }
    bool Empty() const { return entries.empty(); }
    void Clear() { entries.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> entries;
};

enum class Method { Post, Get };

// Far above any answer of the game's API; keeps a misbehaving server from filling memory.
inline constexpr std::size_t kDefaultMaxResponseBytes = 32u << 20;

struct Request {
    Method method = Method::Post;
    std::string url;
    // Sent exactly as given, in order. No automatic Accept-Encoding and no decompression: the body
    // arrives as the bytes that travelled.
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    // Limit of the whole exchange; 0 = no limit.
    std::chrono::milliseconds timeout{0};
    // Largest response body accepted; a longer one ends the transfer as Outcome::Failed.
    std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
};

enum class Outcome {
    Completed,    // a response arrived (whatever its status)
    Timeout,      // the time limit ran out
    Failed,       // no usable response: refused, reset, empty reply, bad URL, ...
    Cancelled,
};

struct Response {
    Outcome outcome = Outcome::Failed;
    long status = 0;            // HTTP status, 0 when no status line arrived
    std::string errorText;      // empty on a 2xx response; transport message or the status line otherwise
    bool hasHeaders = false;    // at least the status line and its headers were received
    HeaderList headers;
    Bytes body;                 // raw body bytes, also for error statuses
};

struct Progress {
    std::uint64_t sent = 0, sendTotal = 0, received = 0, receiveTotal = 0;
};

using RequestId = std::uint64_t;
using CompletionFn = std::function<void(const Response&)>;
using ProgressFn = std::function<void(const Progress&)>;

// Starts a transfer; it makes progress only inside Poll(). Returns an id for Cancel().
RequestId Send(Request request, CompletionFn onComplete, ProgressFn onProgress = {});
inline RequestId Post(std::string url, std::vector<std::pair<std::string, std::string>> headers, Bytes body,
                      std::chrono::milliseconds timeout, CompletionFn onComplete) {
    return Send(Request{Method::Post, std::move(url), std::move(headers), std::move(body), timeout},
                std::move(onComplete));
}
inline RequestId Get(std::string url, std::chrono::milliseconds timeout, CompletionFn onComplete) {
    return Send(Request{Method::Get, std::move(url), {}, {}, timeout}, std::move(onComplete));
}

// Stops a transfer; its completion runs once with Outcome::Cancelled during this call.
void Cancel(RequestId id);

// Advances all transfers and runs the completions of finished ones. `wait` > 0 lets the call
// sleep until socket activity or the wait ends (tools and tests; the game loop passes 0).
void Poll(std::chrono::milliseconds wait = std::chrono::milliseconds{0});

// Number of transfers not yet completed.
std::size_t PendingCount();

// Polls until no transfer is pending or `limit` passes; returns true when all finished.
bool PollUntilIdle(std::chrono::milliseconds limit);

}  // namespace Engine::Net
