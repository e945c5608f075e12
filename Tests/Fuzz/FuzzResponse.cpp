// The API client's judgement of an answer on arbitrary headers and body. The input is headers
// ("Name: value" lines), an empty line, then the body bytes; the status is 200.
#include "Engine/Core/Log.h"
#include "Framework/Network/Commands.h"
#include "Framework/Network/NetworkActivity.h"
#include "Framework/Network/NetworkResponse.h"
#include "Framework/Network/ResponseDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Turns one fuzz input into a completed HTTP answer and lets NetworkResponse judge it for a
// GateOpen command. The text before the first empty line becomes headers and the rest becomes the
// body. The activity and the decoder that is built from it are static, so they are made once and
// shared by later inputs. The exception the judgement reports is read and dropped, because a
// rejected answer is a normal result here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace QK::Network;
    static const bool quiet = [] {
        Engine::Log::SetSink([](const Engine::LogLine&) {});
        return true;
    }();
    (void)quiet;
    static NetworkActivity activity("fuzz-shared-key-0123456789abcdef");
    static const ResponseDecoderPtr decoder = std::make_shared<ResponseDecoderWithActivity>(
        activity, std::make_shared<JsonDecoder>(), &ResponseDecoderWithActivity::WireDecompresser);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    Engine::Net::Response response;
    response.outcome = Engine::Net::Outcome::Completed;
    response.status = 200;
    response.hasHeaders = true;
    // Without an empty line the whole input is headers and the body stays empty; "A: b\n\nxy"
    // gives the head "A: b" and the body "xy".
    const std::size_t split = input.find("\n\n");
    std::string_view head = input.substr(0, split == std::string_view::npos ? input.size() : split);
    std::string_view body = split == std::string_view::npos ? std::string_view() : input.substr(split + 2);
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        // The last line has no newline, so end is npos; npos + 1 wraps to 0 and would hand back
        // the same head for ever.
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        response.headers.Add(std::string(line.substr(0, colon)), std::string(value));
    }
    response.body.assign(body.begin(), body.end());
    auto command = std::make_shared<GateOpen>();
    NetworkResponse judged(response, command, decoder, [] {});
    (void)judged.Exception();
    return 0;
}
