// Browser backend of Engine::Net over emscripten's Fetch API (XMLHttpRequest underneath). The
// browser runs the transfers on its own; its callbacks only record what happened, and Poll()
// delivers the completions, so every completion runs inside Poll() as with libcurl. A runtime's
// pending transfers end with it, without completions.
#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "Engine/Core/Log.h"
#include "Engine/Core/Services.h"
#include "Engine/Net/WebRequest.h"

namespace Engine::Net {
namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
    RequestId id = 0;
    std::uint64_t key = 0;  // names the transfer to the browser's callbacks
    emscripten_fetch_t* fetch = nullptr;
    Request request;
    Response response;
    CompletionFn onComplete;
    ProgressFn onProgress;
    std::vector<std::string> headerStrings;
    std::vector<const char*> headerPointers;
    Clock::time_point started;
    bool finished = false;
    bool tooLarge = false;
};

// The browser's callbacks carry a key, never a pointer: a transfer cancelled or ended with its
// runtime may still see a late callback.
std::map<std::uint64_t, Transfer*>& LiveTransfers() {
    static std::map<std::uint64_t, Transfer*> live;
    return live;
}
std::uint64_t g_nextKey = 1;

Transfer* FromFetch(emscripten_fetch_t* f) {
    auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f->userData));
    auto it = LiveTransfers().find(key);
    return it == LiveTransfers().end() ? nullptr : it->second;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

void Close(Transfer& t) {
    LiveTransfers().erase(t.key);
    if (t.fetch) emscripten_fetch_close(t.fetch);
    t.fetch = nullptr;
}

// The answer as the browser has it: status, headers ("name: value" lines) and body.
void TakeResponse(Transfer& t, emscripten_fetch_t* f) {
    Response& r = t.response;
    r.status = f->status;
    if (size_t n = emscripten_fetch_get_response_headers_length(f); n > 0) {
        std::string raw(n + 1, '\0');
        emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
        raw.resize(n);
        size_t start = 0;
        while (start < raw.size()) {
            size_t end = raw.find('\n', start);
            if (end == std::string::npos) end = raw.size();
            std::string_view line(raw.data() + start, end - start);
            if (auto colon = line.find(':'); colon != std::string_view::npos) {
                r.headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
            }
            start = end + 1;
        }
    }
    r.hasHeaders = f->status != 0;
    if (f->numBytes > t.request.maxResponseBytes) {
        t.tooLarge = true;
        return;
    }
    if (f->data && f->numBytes > 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(f->data);
        r.body.assign(bytes, bytes + f->numBytes);
    }
}

void Finish(Transfer& t) {
    Response& r = t.response;
    if (t.tooLarge) {
        r.outcome = Outcome::Failed;
        r.errorText = "the response body is larger than " + std::to_string(t.request.maxResponseBytes) + " bytes";
        r.body.clear();
    } else if (r.status != 0) {
        r.outcome = Outcome::Completed;
        if (r.status < 200 || r.status >= 300) {
            const char* text = t.fetch ? t.fetch->statusText : "";
            r.errorText = "HTTP " + std::to_string(r.status) + (text && *text ? std::string(" ") + text : "");
        }
    } else {
        const bool timedOut = t.request.timeout.count() > 0 && Clock::now() - t.started >= t.request.timeout;
        r.outcome = timedOut ? Outcome::Timeout : Outcome::Failed;
        r.errorText = timedOut ? "the request to " + t.request.url + " timed out"
                               : "no answer from " + t.request.url + " (refused, blocked or offline)";
    }
    t.finished = true;
}

void OnDone(emscripten_fetch_t* f) {
    Transfer* t = FromFetch(f);
    if (!t || t->finished) return;
    TakeResponse(*t, f);
    Finish(*t);
}

void OnProgress(emscripten_fetch_t* f) {
    Transfer* t = FromFetch(f);
    if (!t || t->finished) return;
    if (f->totalBytes > t->request.maxResponseBytes || f->dataOffset + f->numBytes > t->request.maxResponseBytes) {
        // An announced (or arrived) length over the limit ends the transfer before the rest is read.
        t->tooLarge = true;
        Finish(*t);
        return;
    }
    if (t->onProgress) {
        t->onProgress(Progress{t->request.body.size(), t->request.body.size(), f->dataOffset + f->numBytes, f->totalBytes});
    }
}

struct State final : Service {
    RequestId nextId = 1;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers;

    State() = default;
    explicit State(Runtime&) {}
    ~State() override {
        for (auto& [id, t] : transfers) Close(*t);
    }
};

State& GetState() { return CurrentService<State>(); }

}  // namespace

RequestId Send(Request request, CompletionFn onComplete, ProgressFn onProgress) {
    State& s = GetState();
    auto t = std::make_unique<Transfer>();
    t->id = s.nextId++;
    t->key = g_nextKey++;
    t->request = std::move(request);
    t->onComplete = std::move(onComplete);
    t->onProgress = std::move(onProgress);
    t->started = Clock::now();
    const Request& rq = t->request;

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, rq.method == Method::Post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(t->key));
    attr.onsuccess = &OnDone;
    attr.onerror = &OnDone;
    attr.onprogress = &OnProgress;
    if (rq.timeout.count() > 0) attr.timeoutMSecs = static_cast<unsigned long>(rq.timeout.count());
    // Name, value, name, value, ..., null: sent as given (the browser adds what it must).
    for (const auto& [k, v] : rq.headers) {
        t->headerStrings.push_back(k);
        t->headerStrings.push_back(v);
    }
    for (const auto& h : t->headerStrings) t->headerPointers.push_back(h.c_str());
    t->headerPointers.push_back(nullptr);
    attr.requestHeaders = t->headerPointers.data();
    if (rq.method == Method::Post) {
        attr.requestData = reinterpret_cast<const char*>(rq.body.data());
        attr.requestDataSize = rq.body.size();
    }
    const RequestId id = t->id;
    LiveTransfers()[t->key] = t.get();
    Transfer* raw = t.get();
    s.transfers.emplace(id, std::move(t));
    raw->fetch = emscripten_fetch(&attr, raw->request.url.c_str());
    if (!raw->fetch) {
        Log::Error("Engine::Net: could not start a transfer to " + raw->request.url);
        Finish(*raw);
    }
    return id;
}

void Cancel(RequestId id) {
    State& s = GetState();
    auto it = s.transfers.find(id);
    if (it == s.transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    s.transfers.erase(it);
    Close(*t);
    t->response.outcome = Outcome::Cancelled;
    t->response.errorText = "cancelled";
    if (t->onComplete) t->onComplete(t->response);
}

void Poll(std::chrono::milliseconds) {
    // The browser moves the transfers between frames; a wait here would only block its event loop.
    State& s = GetState();
    std::vector<std::unique_ptr<Transfer>> done;
    for (auto it = s.transfers.begin(); it != s.transfers.end();) {
        if (it->second->finished) {
            done.push_back(std::move(it->second));
            it = s.transfers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : done) Close(*t);
    for (auto& t : done) {
        if (t->onComplete) t->onComplete(t->response);
    }
}

std::size_t PendingCount() { return GetState().transfers.size(); }

bool PollUntilIdle(std::chrono::milliseconds limit) {
    // Nothing finishes while this call holds the browser's only thread: one Poll, then the answer.
    Poll(limit);
    return PendingCount() == 0;
}

}  // namespace Engine::Net
