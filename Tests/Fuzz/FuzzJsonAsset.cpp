// The asset reader on arbitrary JSON text: the bounded parse, then the template builder that every
// map, panel and taxi look goes through, and the template reader that takes the text itself,
// which must build the same template (or report the same error) as the builder on the document.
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
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string textError;
    auto fromText = Engine::Templates::ParseText(text, "Fuzz/Input", &textError);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string error;
    auto json = Engine::ParseJson(text, "Fuzz/Input", &error);
    auto tpl = json ? Engine::Templates::Parse(*json, "Fuzz/Input", &error) : nullptr;
    if (!tpl != !fromText) __builtin_trap();
    if (!tpl) {
        if (error != textError) __builtin_trap();
        return 0;
    }
    if (tpl->nodes().size() != fromText->nodes().size() || tpl->multiRoot() != fromText->multiRoot()) __builtin_trap();
    for (std::size_t i = 0; i < tpl->nodes().size(); ++i) {
        const auto& a = tpl->nodes()[i];
        const auto& b = fromText->nodes()[i];
        if (a.name != b.name || a.tag != b.tag || a.active != b.active || a.layer != b.layer || a.parent != b.parent ||
            a.path != b.path || a.children != b.children || a.components.size() != b.components.size() ||
            !(a.position == b.position) || !(a.scale == b.scale) || !(a.rotation == b.rotation))
            __builtin_trap();
    }
    return 0;
}
