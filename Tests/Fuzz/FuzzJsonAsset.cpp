// The asset reader on arbitrary JSON text: the bounded parse, then the template builder that every
// map, panel and taxi look goes through.
#include "Engine/Assets/JsonReader.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Engine::Log::SetSink([](const Engine::LogLine&) {});
        return true;
    }();
    (void)quiet;
    static Engine::Runtime runtime;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto json = Engine::ParseJson(text, "Fuzz/Input", &error);
    if (!json) return 0;
    auto tpl = Engine::Templates::Parse(*json, "Fuzz/Input", &error);
    (void)tpl;
    return 0;
}
