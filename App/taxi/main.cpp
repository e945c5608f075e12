// The game binary: windowed play, headless runs with a JSON summary, offscreen screenshots.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "App/taxi/DemoScene.h"
#include "App/taxi/Options.h"
#include "Boot/App.h"
#include "Common/Ads/AdServices.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/FrameTimes.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Input/Input.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Platform/Device.h"
#include "Engine/Platform/InputBridge.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Storage/Prefs.h"
#include "Engine/UI/UIRenderer.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/LogViewer.h"
#include "Framework/Core/PerformanceChecker.h"
#include "Framework/Core/QKDebug.h"
#include "Framework/Core/SaveStoreSettings.h"
#include "Framework/Network/NetworkManager.h"
#include "Game/Debug/DebugOptionsPanel.h"
#include "Game/Debug/SROptions.h"
#include "Game/Scene/HeadlessRun.h"
#include "Game/Settings/GameSettings.h"

namespace {

// What every run does before its first frame: open the preference storage, start the API client
// (it creates and stores the device identifier; no request is sent) and configure the advertising
// and analytics services, which the boot scene starts (analytics.jsonl goes beside the preferences).
void StartServices(const App::Options& o, Engine::Runtime& runtime, Mirth::AdsMode defaultAds) {
    // --debug: the configuration as stored, with its debug mode on for this process.
    if (o.debugMode && !QK::BasicConfig::Instance().IsDebugMode()) {
        auto config = std::make_shared<QK::BasicConfig>(QK::BasicConfig::Instance());
        config->isDebugMode = true;
        QK::BasicConfig::Override(config);
    }
    // The save store's key text is the basic configuration's setting.
    QK::SaveStoreSettings::SetEncryptHashKeyProvider([] { return QK::BasicConfig::Instance().EncryptHashKey(); });
    if (QK::BasicConfig::Instance().IsDebugMode()) QK::QKDebug::InstallEngineLogSink();
    if (!o.dataDir.empty()) {
        if (!Engine::Prefs::Instance().Open(o.dataDir)) {
            Engine::Log::Warning("taxi: the stored preferences in " + o.dataDir + " could not be read; see above");
        }
    }
    QK::Network::NetworkManager::OnInitializeLoad();
    Mirth::AdServicesSettings ads;
    ads.dataFolder = o.dataDir;
    ads.adMediation.mode = Mirth::ParseAdsMode(o.ads).value_or(defaultAds);
    // The boot scene starts them.
    Mirth::AdServices::Configure(ads);
    // The control mode is a tuning value; the option flips it for this process.
    if (o.tapMode) Mirth::Game::GameSettings::LoadOrDefaults()->playerSettings->SetIsMode01(true);
    auto& input = runtime.GetService<Engine::InputSystem>();
    if (!o.record.empty() && !input.StartRecording(o.record)) {
        Engine::Log::Error("taxi: cannot record input to " + o.record);
    }
    if (!o.replay.empty() && !input.StartReplay(o.replay)) {
        Engine::Log::Error("taxi: cannot replay input from " + o.replay);
    }
    runtime.AddHook(Engine::Phase::FrameStreams, -100, [] { QK::Network::NetworkManager::Update(); });
    // The debug options panel (debug mode only; F1 in the window).
    SROptions::OnStartup();
    // The log viewer opens with a swipe of the primary finger (the mouse).
    QK::LogViewer::SetPointerSource([&runtime] {
        QK::LogViewer::PointerSample sample;
        for (const auto& t : runtime.GetService<Engine::InputSystem>().Touches()) {
            if (t.fingerId != 0) continue;
            sample.x = t.position.x;
            sample.held = t.phase != Engine::TouchPhase::Ended;
            sample.releasedThisFrame = t.phase == Engine::TouchPhase::Ended;
        }
        return sample;
    });
}

// The app from its boot scene, as a player meets it (TAXI_SCENE=Demo shows the engine's demo
// canvas instead).
void BuildFirstScene(Engine::Runtime& runtime) {
    const char* requested = std::getenv("TAXI_SCENE");
    if (requested && std::string(requested) == "Demo") {
        runtime.scenes().RegisterScene("Demo", [] { App::BuildDemoScene(); });
        runtime.scenes().LoadSceneNow("Demo");
        return;
    }
    Mirth::Boot::StartApp(runtime);
}

void StopServices() {
    if (auto* rt = Engine::Runtime::Current()) {
        if (auto* input = rt->FindService<Engine::InputSystem>()) input->StopRecording();
    }
    if (!Engine::Prefs::Instance().Save()) Engine::Log::Error("taxi: the preferences could not be written");
}

// One number for the whole state at the end of a run: every body's pose and velocity and the
// run state's values. The same build, seed and input give the same hash.
std::string StateHash(Engine::Runtime& runtime, const nlohmann::ordered_json& runState) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    if (auto* world = runtime.FindService<Engine::PhysicsWorld>()) mix(world->StateHash());
    for (char c : runState.dump()) mix(static_cast<unsigned char>(c));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

int RunHeadless(const App::Options& o) {
    // No sound device is needed (or asked for) headless; the null backend keeps the same timing.
    Engine::Audio::UseNullBackend();
    Engine::Runtime runtime(Engine::RuntimeSettings{.seed = o.seed});
    // No frame is shown: no UI draw list is built.
    runtime.GetService<Engine::UI::UIRenderer>().SetEnabled(false);
    StartServices(o, runtime, Mirth::AdsMode::Instant);
    Engine::FrameTimes frameTimes(runtime);
    auto wallStart = std::chrono::steady_clock::now();
    int64_t fixedAtStart = runtime.clock().fixedStepCount;
    // The app from its boot scene; at the title the start button is tapped as a player would, and
    // the run is played to the limit (or to the result).
    Mirth::Game::HeadlessRunOptions run;
    if (o.frames) run.frames = *o.frames;
    run.seconds = o.seconds;
    run.bot = o.bot;
    run.start = [&runtime](const Mirth::Game::GameSceneOptions& options) {
        Mirth::Boot::StartApp(runtime, [options] { return options; });
    };
    int64_t nextStartTap = 0;
    run.beforeFrame = [&runtime, &nextStartTap] {
        if (runtime.clock().frameCount < nextStartTap) return;
        if (Mirth::Boot::TapTitleStart(runtime)) nextStartTap = runtime.clock().frameCount + 30;
    };
    Mirth::Game::HeadlessRunResult game = Mirth::Game::RunGameHeadless(runtime, run);
    int64_t frames = game.frames;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json summary;
    summary["frames"] = frames;
    summary["game_seconds"] = Engine::TicksToSeconds(runtime.clock().scaledTicks);
    summary["fixed_steps"] = runtime.clock().fixedStepCount - fixedAtStart;
    summary["wall_seconds"] = wall;
    Engine::FrameTimeSummary ft = frameTimes.Summary();
    summary["frame_ms_median"] = ft.medianMs;
    summary["frame_ms_p99"] = ft.p99Ms;
    summary["frame_ms_max"] = ft.maxMs;
    summary["slowest_frame"] = ft.slowestFrame;
    summary["seed"] = o.seed;
    for (auto& [key, value] : game.summary.items()) summary[key] = value;
    summary["state_hash"] = StateHash(runtime, game.summary);
    std::cout << summary.dump() << std::endl;
    StopServices();
    return 0;
}

int RunScreenshot(const App::Options& o) {
    Engine::Audio::UseNullBackend();
    Engine::Runtime runtime(Engine::RuntimeSettings{.seed = o.seed, .screenWidth = 450, .screenHeight = 800});
    StartServices(o, runtime, Mirth::AdsMode::Instant);
    BuildFirstScene(runtime);
    int frames = o.frames ? *o.frames : 10;
    if (o.seconds) frames = static_cast<int>(*o.seconds * 30.0);
    Mirth::Game::RunBot bot;
    std::function<void()> beforeFrame;
    if (o.bot) beforeFrame = [&bot, &runtime] { bot.BeforeFrame(runtime); };
    bool ok = Engine::Platform::RunOffscreen(runtime, 450, 800, std::max(frames, 1), o.screenshot, beforeFrame);
    StopServices();
    if (!ok) {
        std::fprintf(stderr, "taxi: could not render the screenshot %s\n", o.screenshot.c_str());
        return 1;
    }
    std::printf("taxi: wrote %s\n", o.screenshot.c_str());
    return 0;
}

int RunWindowed(const App::Options& o) {
    Engine::Runtime runtime(Engine::RuntimeSettings{.seed = o.seed, .screenWidth = 450, .screenHeight = 800});
    Engine::Platform::App app;
    if (!app.Open()) {
        std::fprintf(stderr, "taxi: no window could be opened; use --headless\n");
        return 1;
    }
    StartServices(o, runtime, Mirth::AdsMode::Normal);
    QK::PerformanceChecker::SetGraphicsDeviceName(Engine::Device::graphicsDeviceName());
    QK::LogViewer::EnsureInstance();
    app.callbacks.onQuit = [] { StopServices(); };
    // Losing focus or going to the background pauses a run in progress; only the player resumes.
    app.callbacks.onFocusChanged = [](bool focused) {
        if (!focused) Mirth::Game::PauseGameSceneFromSystem();
    };
    app.callbacks.onVisibilityChanged = [](bool visible) {
        if (!visible) Mirth::Game::PauseGameSceneFromSystem();
    };
    Mirth::Game::DebugOptionsPanel::ListenForKey(app);
    // The mouse is one finger; positions go through the letterboxed play area.
    Engine::Platform::ConnectTouchInput(app, runtime);
    BuildFirstScene(runtime);
    return app.Run(runtime);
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
    if (!o.screenshot.empty()) return RunScreenshot(o);
    if (o.headless) return RunHeadless(o);
    return RunWindowed(o);
}
