// Engine::Net's browser backend against the local server of Web/test/fetch-test.mjs: each case
// is sent at once, the page polls once a frame, and every completion is printed as one JSON line
// ("fetch-case {...}") for the test to check; "fetch-done" follows the last.
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "Engine/Net/WebRequest.h"

namespace {

using namespace std::chrono_literals;
using Engine::Net::Method;
using Engine::Net::Outcome;
using Engine::Net::Request;
using Engine::Net::Response;

const char* OutcomeName(Outcome o) {
    switch (o) {
        case Outcome::Completed: return "completed";
        case Outcome::Timeout: return "timeout";
        case Outcome::Failed: return "failed";
        case Outcome::Cancelled: return "cancelled";
    }
    return "?";
}

int g_pending = 0;

void Report(const std::string& name, const Response& r) {
    nlohmann::ordered_json j;
    j["case"] = name;
    j["outcome"] = OutcomeName(r.outcome);
    j["status"] = r.status;
    j["error"] = r.errorText;
    j["body"] = std::string(r.body.begin(), r.body.end());
    j["echo_header"] = r.headers.Find("x-echo").value_or("");
    j["has_headers"] = r.hasHeaders;
    std::printf("fetch-case %s\n", j.dump().c_str());
    if (--g_pending == 0) std::printf("fetch-done\n");
    std::fflush(stdout);
}

void Start(const std::string& name, Request request) {
    ++g_pending;
    Engine::Net::Send(std::move(request), [name](const Response& r) { Report(name, r); });
}

void Frame() { Engine::Net::Poll(); }

}  // namespace

int main() {
    const std::string body = "ping \xe3\x81\x82";  // bytes pass as they are
    Start("post-echo", Request{Method::Post, "/echo", {{"X-Echo", "yes"}, {"Content-Type", "text/plain"}},
                               Engine::Net::Bytes(body.begin(), body.end()), 5000ms});
    Start("get-404", Request{Method::Get, "/status/404", {}, {}, 5000ms});
    Start("slow-timeout", Request{Method::Get, "/slow", {}, {}, 300ms});
    Request big{Method::Get, "/big", {}, {}, 5000ms};
    big.maxResponseBytes = 1000;
    Start("too-large", big);
    Start("refused", Request{Method::Get, "http://127.0.0.1:9/", {}, {}, 5000ms});
    // Cancelled before the browser could answer: the completion runs inside Cancel.
    ++g_pending;
    Engine::Net::RequestId id = Engine::Net::Send(Request{Method::Get, "/slow", {}, {}, 5000ms},
                                                  [](const Response& r) { Report("cancelled", r); });
    Engine::Net::Cancel(id);
    emscripten_set_main_loop(&Frame, 0, 1);
    return 0;
}
