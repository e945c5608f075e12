// The game binary: windowed play, headless runs with a JSON summary, offscreen screenshots.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include "App/taxi/DemoScene.h"
#include "App/taxi/Options.h"
#include "Boot/App.h"
#include "Common/Ads/AdServices.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Core/FrameTimes.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Rx/Disposable.h"
#include "Engine/Tween/Tween.h"
#include "Engine/Input/Input.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Platform/Device.h"
#include "Engine/Platform/InputBridge.h"
#include "Engine/Platform/Platform.h"
#include "Engine/Storage/Prefs.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/UIRenderer.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/LogViewer.h"
#include "Framework/Core/PerformanceChecker.h"
#include "Framework/Core/QKDebug.h"
#include "Framework/Core/SaveStoreSettings.h"
#include "Framework/Network/NetworkManager.h"
#include "Game/Debug/DebugOptionsPanel.h"
#include "Game/Debug/SROptions.h"
#include "Game/Passengers/PlayerPassengerMediator.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Scene/HeadlessRun.h"
#include "Game/Scene/PlayerObstacleMediatorSide.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Settings/SettingsOverrides.h"
#include "Game/UI/DigitText.h"

namespace {

constexpr const char* BuildVersion = TAXI_VERSION;

std::string LimitText(const std::optional<int>& frames) { return frames ? std::to_string(*frames) : "none"; }
std::string LimitText(const std::optional<double>& seconds) {
    if (!seconds) return "none";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", *seconds);
    return text;
}

// What a recording names besides its touches: the build's version and everything that decides
// the run.
Engine::InputSystem::RecordingMeta RecordingMeta(const App::Options& o) {
    Engine::InputSystem::RecordingMeta meta = {{"version", BuildVersion},
            {"seed", std::to_string(o.seed)},
            {"bot", o.bot.empty() ? "none" : o.bot},
            {"runs", std::to_string(o.runs)},
            {"tap_mode", o.tapMode ? "1" : "0"},
            {"ads", o.ads.empty() ? "default" : o.ads},
            {"debug", o.debugMode ? "1" : "0"},
            {"frames", LimitText(o.frames)},
            {"seconds", LimitText(o.seconds)}};
    for (const std::string& setting : o.settings) meta.emplace_back("set", setting);
    return meta;
}

// A replay runs with what its recording names. False (with the reason) when the file is no
// recording, names no or another version, or a value that does not parse.
bool ApplyRecording(App::Options& o, std::string& error) {
    Engine::InputSystem::RecordingMeta meta;
    if (!Engine::InputSystem::ReadRecordingMeta(o.replay, meta, error)) return false;
    auto find = [&meta](const std::string& key) -> const std::string* {
        for (const auto& [k, v] : meta) {
            if (k == key) return &v;
        }
        return nullptr;
    };
    const std::string* version = find("version");
    if (!version) {
        error = o.replay + " names no version; this is version " + BuildVersion + " and replays only its own recordings";
        return false;
    }
    if (*version != BuildVersion) {
        error = o.replay + " was recorded by version " + *version + "; this is version " + BuildVersion +
                ", so it would not replay the same run";
        return false;
    }
    // The recorded values go back through the option parser, so they are checked alike.
    std::vector<std::string> args;
    if (const std::string* v = find("seed")) args.insert(args.end(), {"--seed", *v});
    if (const std::string* v = find("bot"); v && *v != "none") args.insert(args.end(), {"--bot", *v});
    if (const std::string* v = find("runs")) args.insert(args.end(), {"--runs", *v});
    if (const std::string* v = find("tap_mode"); v && *v == "1") args.push_back("--tap-mode");
    if (const std::string* v = find("ads"); v && *v != "default") args.insert(args.end(), {"--ads", *v});
    if (const std::string* v = find("debug"); v && *v == "1") args.push_back("--debug");
    if (const std::string* v = find("frames"); v && *v != "none") args.insert(args.end(), {"--frames", *v});
    if (const std::string* v = find("seconds"); v && *v != "none") args.insert(args.end(), {"--seconds", *v});
    for (const auto& [k, v] : meta) {
        if (k == "set") args.insert(args.end(), {"--set", v});
    }
    App::ParseResult recorded = App::ParseOptions(args);
    if (!recorded.error.empty()) {
        error = o.replay + ": " + recorded.error;
        return false;
    }
    o.seed = recorded.options.seed;
    o.bot = recorded.options.bot;
    o.runs = recorded.options.runs;
    o.tapMode = recorded.options.tapMode;
    o.ads = recorded.options.ads;
    o.debugMode = recorded.options.debugMode;
    o.frames = recorded.options.frames;
    o.seconds = recorded.options.seconds;
    o.settings = recorded.options.settings;
    return true;
}

// What every run does before its first frame: open the preference storage, start the API client
// (it creates and stores the device identifier; no request is sent) and configure the advertising
// and analytics services, which the boot scene starts (analytics.jsonl goes beside the preferences).
bool StartServices(const App::Options& o, Engine::Runtime& runtime, Mirth::AdsMode defaultAds) {
    // --set: the loaded settings change before anything reads them; a bad one stops the program.
    std::vector<Mirth::Game::SettingOverride> overrides;
    std::string settingError;
    for (const std::string& text : o.settings) {
        auto parsed = Mirth::Game::ParseSettingOverride(text, &settingError);
        if (!parsed) break;
        overrides.push_back(std::move(*parsed));
    }
    if (overrides.size() != o.settings.size() || !Mirth::Game::ApplySettingOverrides(overrides, &settingError)) {
        std::fprintf(stderr, "taxi: --set %s\n", settingError.c_str());
        return false;
    }
    // A replay that cannot be read stops the program before anything starts.
    auto& input = runtime.GetService<Engine::InputSystem>();
    if (!o.replay.empty() && !input.StartReplay(o.replay)) {
        Engine::Log::Error("taxi: cannot replay input from " + o.replay);
        return false;
    }
    if (!o.record.empty() && !input.StartRecording(o.record, RecordingMeta(o))) {
        Engine::Log::Error("taxi: cannot record input to " + o.record);
    }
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
    return true;
}

// The templates of the title and of the run (the city, the game canvas, the traffic and the
// passengers) are read while the app boots, with the textures and data they name (the asset
// cache keeps them), and so are the run's tuning and its number sheet, so the frames that build
// those scenes only instantiate them. Called after the boot registered the component types and
// the services applied the --set overrides; what cannot be read is reported when its scene is
// built.
void PreloadTemplates(const Mirth::Game::GameSceneOptions& options = {}) {
    Mirth::Game::GameSettings::LoadOrDefaults();
    if (Engine::Assets::Exists(Mirth::Game::DigitText::DefaultSheet))
        Engine::Assets::Load<Engine::UI::Sprite>(Mirth::Game::DigitText::DefaultSheet);
    for (const std::string& address :
         {std::string(Mirth::Boot::TitleSceneFile), options.mapTemplate, options.canvasTemplate,
          std::string(Mirth::Game::PlayerObstacleMediatorSide::DefaultTemplate),
          std::string(Mirth::Game::PlayerPassengerMediator::DefaultTemplate)}) {
        std::string error;
        if (address.empty() || !Engine::Assets::Resolve(address, &error)) continue;
        Engine::Templates::Load(address, &error);
    }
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
    PreloadTemplates();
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

// Live objects of the runtime, subscriptions alive in the process, playing tweens and the resident
// memory in KiB (0 where /proc is not there).
nlohmann::ordered_json ResourceCounts(Engine::Runtime& runtime) {
    long pages = 0, residentPages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
        std::fclose(statm);
    }
    nlohmann::ordered_json counts;
    counts["live_objects"] = runtime.AllObjects().size();
    counts["live_subscriptions"] = Engine::Rx::IDisposable::LiveCount();
    counts["tweens"] = runtime.GetService<Engine::TweenManager>().ActiveCount();
    counts["rss_kib"] = residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
    return counts;
}

int RunHeadless(const App::Options& o) {
    // No sound device is needed (or asked for) headless; the null backend keeps the same timing.
    Engine::Audio::UseNullBackend();
    std::ofstream summaryFile;
    if (!o.summary.empty() && o.summary != "-") {
        summaryFile.open(o.summary, std::ios::out | std::ios::trunc);
        if (!summaryFile) {
            std::fprintf(stderr, "taxi: cannot write the summary to %s\n", o.summary.c_str());
            return 1;
        }
    }
    std::ostream& out = summaryFile.is_open() ? static_cast<std::ostream&>(summaryFile) : std::cout;
    Engine::Runtime runtime(Engine::RuntimeSettings{.seed = o.seed});
    // No frame is shown: no UI draw list is built.
    runtime.GetService<Engine::UI::UIRenderer>().SetEnabled(false);
    if (!StartServices(o, runtime, Mirth::AdsMode::Instant)) return 2;
    // Frame times of each run (the frames between two runs count to the next one).
    auto frameTimes = std::make_unique<Engine::FrameTimes>(runtime);
    auto wallStart = std::chrono::steady_clock::now();
    Mirth::Game::HeadlessRunOptions run;
    if (o.frames) run.frames = *o.frames;
    run.seconds = o.seconds;
    run.bot = Mirth::Game::BotKindFromName(o.bot).value_or(Mirth::Game::BotKind::Idle);
    run.runs = o.runs;
    // The app from its boot scene; at the title the start button is tapped as a player would.
    run.start = [&runtime](const Mirth::Game::GameSceneOptions& options) {
        Mirth::Boot::StartApp(runtime, [options] { return options; });
        PreloadTemplates(options);
    };
    int64_t nextStartTap = 0;
    run.beforeFrame = [&runtime, &nextStartTap] {
        if (runtime.clock().frameCount < nextStartTap) return;
        if (Mirth::Boot::TapTitleStart(runtime)) nextStartTap = runtime.clock().frameCount + 30;
    };
    // A replay's touches stand in for the bot's; the bot only names itself in the summary.
    run.botActs = o.replay.empty();
    bool written = true;
    run.onRunEnd = [&](const Mirth::Game::HeadlessRunResult& game) {
        auto now = std::chrono::steady_clock::now();
        nlohmann::ordered_json summary;
        summary["frames"] = game.frames;
        summary["game_seconds"] = Engine::TicksToSeconds(game.gameTicks);
        summary["fixed_steps"] = game.fixedSteps;
        summary["wall_seconds"] = std::chrono::duration<double>(now - wallStart).count();
        wallStart = now;
        Engine::FrameTimeSummary ft = frameTimes->Summary();
        summary["frame_ms_median"] = ft.medianMs;
        summary["frame_ms_p99"] = ft.p99Ms;
        summary["frame_ms_max"] = ft.maxMs;
        summary["slowest_frame"] = ft.slowestFrame;
        // The frame that built the run's city, and the slowest of the frames after it.
        Engine::FrameTimeSummary after = frameTimes->SummaryAfter(game.buildFrame);
        double buildMs = 0.0;
        for (size_t i = 0; i < frameTimes->frameNumbers().size(); ++i) {
            if (frameTimes->frameNumbers()[i] == game.buildFrame) buildMs = frameTimes->millis()[i];
        }
        summary["build_frame"] = game.buildFrame;
        summary["build_frame_ms"] = buildMs;
        summary["frame_ms_max_after_build"] = after.maxMs;
        summary["slowest_frame_after_build"] = after.slowestFrame;
        frameTimes = std::make_unique<Engine::FrameTimes>(runtime);
        summary["seed"] = o.seed;
        for (auto& [key, value] : game.summary.items()) summary[key] = value;
        summary["state_hash"] = StateHash(runtime, game.summary);
        // The run over its driving time, outside the state hash (the balance report draws it).
        summary["survival_seconds"] = game.timeline.drivingSeconds;
        nlohmann::ordered_json levels = nlohmann::ordered_json::array();
        for (const auto& [seconds, level] : game.timeline.stageLevels) levels.push_back({seconds, level});
        summary["stage_levels"] = levels;
        nlohmann::ordered_json crashes = nlohmann::ordered_json::array();
        for (const auto& c : game.timeline.crashes) {
            crashes.push_back({{"seconds", c.drivingSeconds}, {"x", c.x}, {"z", c.z}});
        }
        summary["crash_points"] = crashes;
        // What the process holds at the end of each run, outside the state hash: a batch whose
        // counts grow run after run leaks.
        summary["resources"] = ResourceCounts(runtime);
        out << summary.dump() << std::endl;
        written = written && static_cast<bool>(out);
    };
    Mirth::Game::RunGameHeadless(runtime, run);
    StopServices();
    if (!written) {
        std::fprintf(stderr, "taxi: writing the summary failed\n");
        return 1;
    }
    return 0;
}

int RunScreenshot(const App::Options& o) {
    Engine::Audio::UseNullBackend();
    Engine::Runtime runtime(Engine::RuntimeSettings{.seed = o.seed, .screenWidth = 450, .screenHeight = 800});
    if (!StartServices(o, runtime, Mirth::AdsMode::Instant)) return 2;
    BuildFirstScene(runtime);
    int frames = o.frames ? *o.frames : 10;
    if (o.seconds) frames = static_cast<int>(*o.seconds * 30.0);
    // With a bot, the bot plays up to the screenshot's frame.
    Mirth::Game::Bot bot(Mirth::Game::BotKindFromName(o.bot).value_or(Mirth::Game::BotKind::Idle));
    std::function<void()> beforeFrame;
    int64_t nextStartTap = 0;
    if (!o.bot.empty() && o.replay.empty()) {
        // A player program starts the run from the title, as the headless runner does.
        beforeFrame = [&bot, &runtime, &nextStartTap] {
            if (runtime.clock().frameCount >= nextStartTap && Mirth::Boot::TapTitleStart(runtime)) {
                nextStartTap = runtime.clock().frameCount + 30;
            }
            bot.Step(runtime);
        };
    }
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
    if (!StartServices(o, runtime, Mirth::AdsMode::Normal)) return 2;
    QK::PerformanceChecker::SetGraphicsDeviceName(Engine::Device::graphicsDeviceName());
    QK::LogViewer::EnsureInstance();
    // A run ended by --frames or --seconds tells what it reached, as a headless run does.
    const bool limited = o.frames || o.seconds;
    app.callbacks.onQuit = [&runtime, limited, seed = o.seed] {
        if (limited) {
            nlohmann::ordered_json game = Mirth::Game::CurrentRunSummary(runtime);
            nlohmann::ordered_json summary;
            summary["frames"] = runtime.clock().frameCount;
            summary["game_seconds"] = Engine::TicksToSeconds(runtime.clock().scaledTicks);
            summary["seed"] = seed;
            for (auto& [key, value] : game.items()) summary[key] = value;
            summary["state_hash"] = StateHash(runtime, game);
            std::cout << summary.dump() << std::endl;
        }
        StopServices();
    };
    // Losing focus or going to the background pauses a run in progress; only the player resumes.
    app.callbacks.onFocusChanged = [](bool focused) {
        if (!focused && Mirth::Game::PauseGameSceneFromSystem()) Engine::Log::Info("taxi: the run is paused (focus lost)");
    };
    app.callbacks.onVisibilityChanged = [](bool visible) {
        if (!visible && Mirth::Game::PauseGameSceneFromSystem()) Engine::Log::Info("taxi: the run is paused (hidden)");
    };
    Mirth::Game::DebugOptionsPanel::ListenForKey(app);
    // The mouse is one finger; positions go through the letterboxed play area.
    Engine::Platform::ConnectTouchInput(app, runtime);
    // F12 saves what the window shows into the data folder.
    const std::filesystem::path shots = o.dataDir.empty() ? Engine::Prefs::DefaultFolder() : std::filesystem::path(o.dataDir);
    int shotCount = 0;
    app.AddEventListener([&app, &shots, &shotCount](const SDL_Event& e) {
        if (e.type != SDL_KEYDOWN || e.key.keysym.sym != SDLK_F12 || e.key.repeat) return;
        std::error_code ec;
        std::filesystem::create_directories(shots, ec);
        char name[64];
        std::snprintf(name, sizeof name, "screenshot-%lld-%d.png", static_cast<long long>(std::time(nullptr)), ++shotCount);
        app.RequestScreenshot((shots / name).string());
    });
    // --frames and --seconds end a windowed run too.
    if (o.frames || o.seconds) {
        const int64_t frameLimit = o.frames ? *o.frames : -1;
        const int64_t tickLimit = o.seconds ? Engine::SecondsToTicks(*o.seconds) : -1;
        runtime.AddHook(Engine::Phase::EndOfFrame, 1000, [&app, &runtime, frameLimit, tickLimit] {
            if ((frameLimit >= 0 && runtime.clock().frameCount >= frameLimit) ||
                (tickLimit >= 0 && runtime.clock().scaledTicks >= tickLimit)) {
                app.RequestQuit();
            }
        });
    }
    BuildFirstScene(runtime);
    return app.Run(runtime);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The boot reads large templates and the run makes and frees objects all along: freed memory
    // stays in the heap for the next allocation instead of going back to the system (unmapped or
    // trimmed) and being faulted in again.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    App::ParseResult parsed = App::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "taxi: %s\n%s", parsed.error.c_str(), App::UsageText().c_str());
        return 2;
    }
    App::Options& o = parsed.options;
    if (o.help) {
        std::cout << App::UsageText();
        return 0;
    }
    if (!o.replay.empty()) {
        std::string error;
        if (!ApplyRecording(o, error)) {
            std::fprintf(stderr, "taxi: cannot replay: %s\n", error.c_str());
            return 2;
        }
    }
    if (!o.screenshot.empty()) return RunScreenshot(o);
    if (o.headless) return RunHeadless(o);
    return RunWindowed(o);
}
