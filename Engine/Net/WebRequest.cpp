// libcurl multi backend of Engine::Net. One multi handle per runtime (a service; the detached one
// with no runtime live); transfers advance only inside Poll(), so every callback (data, header,
// progress, completion) runs on the polling thread. A runtime's pending transfers end with it,
// without completions. libcurl's global set-up is per process.
#include "Engine/Net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "Engine/Core/Log.h"
#include "Engine/Core/Services.h"

namespace Engine::Net {
namespace {

// Runs HTTP requests without blocking the caller. Send builds a Transfer, hands curl raw pointers
// to it and parks it in the State's table; Poll drives curl, whose callbacks fill the Response
// piece by piece. When curl reports an end, Finish turns its result into an outcome, Release frees
// the curl handles, and only then does the completion run. Cancel takes the same way out early. A
// request that curl could not be set up for waits in a second list, so its failure also arrives
// through Poll.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Returns an owned copy, because curl's header buffer is only valid during the callback. A line of
// nothing but blanks gives an empty string, which OnHeader reads as the end of a header block.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// Everything one request needs until it ends. Curl keeps pointers to the error buffer, the header
// list, the request body and the Transfer itself, so the object must stay at one address until its
// easy handle is cleaned up; that is why it is held by unique_ptr.
struct Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    Request request;
    Response response;
    std::string statusLine;
    CompletionFn onComplete;
    ProgressFn onProgress;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Set by OnBody so that Finish can tell a refused body from other write errors.
    bool tooLarge = false;
};

struct State final : Service {
    // Ids count up separately in each State, so two runtimes can hand out the same id.
    RequestId nextId = 1;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers;
    // Requests that could not start (no libcurl); the next Poll completes them as failed.
    std::vector<std::unique_ptr<Transfer>> unstarted;

    State() = default;
    explicit State(Runtime&) {}
    // Each easy handle leaves the multi handle before it is cleaned up, and the multi handle goes
    // last. An entry in the table implies that multi_ was created.
    ~State() override {
        for (auto& [id, t] : transfers) {
            curl_multi_remove_handle(multi_, t->easy);
            curl_easy_cleanup(t->easy);
            curl_slist_free_all(t->headerList);
        }
        if (multi_) curl_multi_cleanup(multi_);
    }
    // libcurl is opened and initialised with the first request, not before.
    CURLM* Multi() {
        if (multi_) return multi_;
        // Runs once per process, and a failure is remembered: later calls return null without
        // trying again.
        static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!curlReady) return nullptr;
        multi_ = curl_multi_init();
        return multi_;
    }
    CURLM* multi() const { return multi_; }

private:
    CURLM* multi_ = nullptr;
};

State& GetState() { return CurrentService<State>(); }

// Returning fewer bytes than were offered makes curl abort.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Compares with the room left, so a sum cannot overflow. With a limit of 100 and 90 bytes
    // held, a chunk of 20 is over the 10 left and is refused whole; a chunk of 10 still fits.
    if (n > t->request.maxResponseBytes - t->response.body.size()) {
        t->tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    t->response.body.insert(t->response.body.end(), reinterpret_cast<std::uint8_t*>(data),
                            reinterpret_cast<std::uint8_t*>(data) + n);
    return n;
}

// Gets one header line per call. "Content-Type: text/html" with its line break is stored as
// "Content-Type" and "text/html"; a line without a colon is skipped. The full length must be
// returned even then, or curl ends the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line starts a new header block (100 Continue, or a proxy's answer).
        t->response.headers.Clear();
        t->response.hasHeaders = false;
        t->statusLine = Trim(line);
    } else if (Trim(line).empty()) {
        t->response.hasHeaders = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        t->response.headers.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->onProgress) {
        t->onProgress(Progress{static_cast<std::uint64_t>(ulNow), static_cast<std::uint64_t>(ulTotal),
                               static_cast<std::uint64_t>(dlNow), static_cast<std::uint64_t>(dlTotal)});
    }
    // Zero lets the transfer go on; another value would normally abort it.
    return 0;
}

// The header list is freed after the easy handle that points to it. Finish must run before this,
// as it still queries the handle.
void Release(State& s, Transfer& t) {
    curl_multi_remove_handle(s.multi(), t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headerList);
    t.easy = nullptr;
    t.headerList = nullptr;
}

// Fills in the outcome while the easy handle is alive. Completed means that an HTTP exchange took
// place, not that it succeeded: a 404 is Completed with the status line as its error text. On a
// timeout or other failure the part of the body received so far stays in the response.
void Finish(Transfer& t, CURLcode code) {
    Response& r = t.response;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    // Tested first, because a body refused by OnBody reaches here as a plain write error. The two
    // conditions cover a length found too large while reading and one announced up front.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.outcome = Outcome::Failed;
        r.errorText = "the response body is larger than " + std::to_string(t.request.maxResponseBytes) + " bytes";
        r.body.clear();
    } else if (code == CURLE_OK) {
        r.outcome = Outcome::Completed;
        r.hasHeaders = r.hasHeaders || status != 0;
        if (status < 200 || status >= 300) r.errorText = t.statusLine.empty() ? "HTTP " + std::to_string(status) : t.statusLine;
    } else {
        r.outcome = code == CURLE_OPERATION_TIMEDOUT ? Outcome::Timeout : Outcome::Failed;
        // Curl's buffer has the more specific message but can be empty, so the general text for
        // the code stands in.
        r.errorText = t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
    }
}

}  // namespace

void HeaderList::Add(std::string name, std::string value) { entries.emplace_back(std::move(name), std::move(value)); }

std::optional<std::string> HeaderList::Find(std::string_view name) const {
    for (const auto& [k, v] : entries) {
        if (EqualsNoCase(k, name)) return v;
    }
    return std::nullopt;
}

// Only queues the request; the network is first touched in Poll. An id comes back even if curl
// cannot be set up, and the failure is then delivered by completion, so callbacks never run inside
// Send.
RequestId Send(Request request, CompletionFn onComplete, ProgressFn onProgress) {
    State& s = GetState();
    auto t = std::make_unique<Transfer>();
    t->id = s.nextId++;
    t->request = std::move(request);
    t->onComplete = std::move(onComplete);
    t->onProgress = std::move(onProgress);
    CURLM* multi = s.Multi();
    CURL* e = multi ? curl_easy_init() : nullptr;
    if (!e) {
        t->response.outcome = Outcome::Failed;
        t->response.errorText = "libcurl could not be initialised, so no request can be sent";
        Log::Error("Engine::Net: " + t->response.errorText + " (" + t->request.url + ")");
        const RequestId id = t->id;
        s.unstarted.push_back(std::move(t));
        return id;
    }
    t->easy = e;
    const Request& rq = t->request;
    curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
    // Keeps curl from using signals, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Requests to the local machine go direct even when the environment names a proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    if (rq.method == Method::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        static const char kEmpty[] = "";
        // Curl does not copy the body, so it must stay in the Transfer. An empty vector may give a
        // null pointer, which would make curl ask a read callback for the data instead.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, rq.body.empty() ? kEmpty : reinterpret_cast<const char*>(rq.body.data()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    for (const auto& [k, v] : rq.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        std::string line = v.empty() ? k + ";" : k + ": " + v;
        t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    // A name without a value removes curl's own header, so a larger POST does not pause for a 100
    // Continue answer.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // Zero or less leaves curl's default, which is no overall time limit.
    if (rq.timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.timeout.count()));
    // An announced length over the limit fails before any of the body is read.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rq.maxResponseBytes));
    // Lets Poll get from a finished easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    const RequestId id = t->id;
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        Log::Error("Engine::Net: could not start a transfer to " + rq.url);
    }
    s.transfers.emplace(id, std::move(t));
    return id;
}

// Runs the completion before returning, with outcome Cancelled and whatever body had arrived. An
// id that is unknown or already finished does nothing. The entry leaves its table before the
// callback, so the callback may itself send or cancel.
void Cancel(RequestId id) {
    State& s = GetState();
    for (auto u = s.unstarted.begin(); u != s.unstarted.end(); ++u) {
        if ((*u)->id != id) continue;
        std::unique_ptr<Transfer> t = std::move(*u);
        s.unstarted.erase(u);
        t->response.outcome = Outcome::Cancelled;
        t->response.errorText = "cancelled";
        if (t->onComplete) t->onComplete(t->response);
        return;
    }
    auto it = s.transfers.find(id);
    if (it == s.transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    s.transfers.erase(it);
    Release(s, *t);
    t->response.outcome = Outcome::Cancelled;
    t->response.errorText = "cancelled";
    if (t->onComplete) t->onComplete(t->response);
}

// With a wait of zero this is one non-blocking step; otherwise it sleeps until a socket is active
// or the wait runs out, then steps again.
void Poll(std::chrono::milliseconds wait) {
    State& s = GetState();
    if (!s.unstarted.empty()) {
        // The batch is moved out first, so a request that fails to start inside one of these
        // completions waits for the next Poll instead of growing the list being walked.
        std::vector<std::unique_ptr<Transfer>> failed = std::move(s.unstarted);
        s.unstarted.clear();
        for (auto& t : failed) {
            if (t->onComplete) t->onComplete(t->response);
        }
    }
    if (s.transfers.empty()) return;
    int running = 0;
    curl_multi_perform(s.multi(), &running);
    if (wait.count() > 0 && running > 0) {
        curl_multi_poll(s.multi(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        curl_multi_perform(s.multi(), &running);
    }
    // Collect first: a completion may start or cancel other transfers.
    std::vector<std::unique_ptr<Transfer>> done;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(s.multi(), &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
        // The result is read here because the message is no longer valid once the handle is
        // removed from the multi handle.
        Finish(*raw, m->data.result);
        auto it = s.transfers.find(raw->id);
        if (it == s.transfers.end()) continue;
        done.push_back(std::move(it->second));
        s.transfers.erase(it);
    }
    // All handles are freed and all entries gone before the first completion runs. A completion
    // therefore cannot cancel another transfer of the same batch, and PendingCount no longer
    // includes them.
    for (auto& t : done) Release(s, *t);
    for (auto& t : done) {
        if (t->onComplete) t->onComplete(t->response);
    }
}

std::size_t PendingCount() {
    State& s = GetState();
    return s.transfers.size() + s.unstarted.size();
}

// Also waits for requests that completions start along the way. The limit is checked between polls
// of up to 10 ms, so the call can overrun slightly; on false the remaining transfers stay pending.
// If nothing is pending it returns true even with a limit of zero.
bool PollUntilIdle(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (PendingCount() > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Poll(std::chrono::milliseconds{10});
    }
    return true;
}

}  // namespace Engine::Net
