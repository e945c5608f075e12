// The game binary: windowed play, headless runs with a JSON summary, offscreen screenshots.
#include <chrono>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "App/taxi/Options.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Network/NetworkManager.h"

namespace {

// What every run does before its first frame: open the preference storage and start the
// API client (it creates and stores the device identifier; no request is sent).
void StartServices(const App::Options& o, Engine::Runtime& runtime) {
    if (!o.dataDir.empty()) {
        if (!Engine::Prefs::Instance().Open(o.dataDir)) {
            Engine::Log::Warning("taxi: the stored preferences in " + o.dataDir + " could not be read; see above");
        }
    }
    QK::Network::NetworkManager::OnInitializeLoad();
    runtime.AddHook(Engine::Phase::FrameStreams, -100, [] { QK::Network::NetworkManager::Update(); });
}

void StopServices() {
    if (!Engine::Prefs::Instance().Save()) Engine::Log::Error("taxi: the preferences could not be written");
}

int RunHeadless(const App::Options& o) {
    Engine::Runtime runtime(Engine::RuntimeSettings{.seed = o.seed});
    StartServices(o, runtime);
    auto wallStart = std::chrono::steady_clock::now();
    int64_t fixedAtStart = runtime.clock().fixedStepCount;
    int64_t frameLimit = o.frames ? *o.frames : -1;
    int64_t tickLimit = o.seconds ? Engine::SecondsToTicks(*o.seconds) : -1;
    if (frameLimit < 0 && tickLimit < 0) frameLimit = 300;
    int64_t frames = 0;
    while ((frameLimit < 0 || frames < frameLimit) && (tickLimit < 0 || runtime.clock().scaledTicks < tickLimit)) {
        runtime.RunFrame(Engine::FrameTicks30);
        ++frames;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json summary;
    summary["frames"] = frames;
    summary["game_seconds"] = Engine::TicksToSeconds(runtime.clock().scaledTicks);
    summary["fixed_steps"] = runtime.clock().fixedStepCount - fixedAtStart;
    summary["wall_seconds"] = wall;
    summary["seed"] = o.seed;
    std::cout << summary.dump() << std::endl;
    StopServices();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    App::ParseResult parsed = App::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "taxi: %s\n%s", parsed.error.c_str(), App::UsageText().c_str());
        return 2;
    }
    const App::Options& o = parsed.options;
    if (o.help) {
        std::cout << App::UsageText();
        return 0;
    }
    if (!o.headless) {
        std::fprintf(stderr, "taxi: this build has no window yet; running headless\n");
    }
    return RunHeadless(o);
}
