/*
 * Rates a graphics device by matching its name against a table of patterns and model numbers and
 * keeping the best class granted. The name lives in one function-local static string that GetSpec
 * reads on every call, so it has to be set before GetSpec can give a real rating. CheckGpu gets
 * name and table as arguments, yet still needs a configuration to be present.
 */
#include "Framework/Core/PerformanceChecker.h"

#include <charconv>
#include <regex>

#include "Engine/Core/CharConv.h"
#include "Engine/Core/Log.h"

namespace QK {
namespace {
std::string& DeviceName() {
    static std::string name;
    return name;
}
}  // namespace

void PerformanceChecker::SetGraphicsDeviceName(std::string name) { DeviceName() = std::move(name); }
const std::string& PerformanceChecker::GraphicsDeviceName() { return DeviceName(); }

Spec PerformanceChecker::GetSpec() {
    auto config = BasicConfig::Find();
    if (!config) return Spec::Low;
    return CheckGpu(DeviceName(), config->AndroidGpuList());
}

Spec PerformanceChecker::CheckGpu(std::string_view deviceName, const std::vector<GpuData>& gpuList) {
    if (!BasicConfig::Find()) return Spec::Low;
    const std::string name(deviceName);
    Spec result = Spec::Low;
    for (const GpuData& entry : gpuList) {
        bool matches = false;
        try {
            // The caret binds only to the first branch of a pattern such as A|B; match_continuous
            // holds the other branches to the start of the name too.
            matches = std::regex_search(name, std::regex("^" + entry.gpuName), std::regex_constants::match_continuous);
        } catch (const std::regex_error& e) {
            // A broken pattern in the table must not take the check down: that entry just never matches.
            Engine::Log::Warning("PerformanceChecker: GPU pattern \"" + entry.gpuName + "\" is not a valid expression (" +
                                 e.what() + ")");
            continue;
        }
        if (!matches) continue;
        static const std::regex digits("[0-9]+");
        std::smatch run;
        // Only the first digit run counts: "Gpu 640 v2" gives 640, which reaches a modelNumber of
        // 600 but not 650. A run too large for int32 fails the parse below and also ends in Low.
        if (!std::regex_search(name, run, digits)) return Spec::Low;
        std::int32_t number = 0;
        const std::string text = run.str();
        auto res = Engine::FromChars(text.data(), text.data() + text.size(), number);
        if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return Spec::Low;
        // Compares the numeric values of Spec, so they must rise with performance.
        if (number >= entry.modelNumber && static_cast<int>(entry.spec) > static_cast<int>(result)) result = entry.spec;
    }
    return result;
}

}  // namespace QK
