#include "Game/Scene/HeadlessRun.h"

#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Time.h"
#include "Engine/Input/Input.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"

namespace Mirth::Game {

using Phase = GameSceneEnums::Phase;

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Initial: return "Initial";
        case Phase::CountDown: return "CountDown";
        case Phase::Game: return "Game";
        case Phase::Pause: return "Pause";
        case Phase::Continue: return "Continue";
        case Phase::GotoGS: return "GotoGS";
        case Phase::ReturnFromRest: return "ReturnFromRest";
        case Phase::ReturnFromContinue: return "ReturnFromContinue";
        case Phase::GameEnd: return "GameEnd";
        case Phase::RunAddContinue: return "RunAddContinue";
        case Phase::RunAddRestTime: return "RunAddRestTime";
        case Phase::Max: return "Max";
    }
    return "Unknown";
}

namespace {

// Frames between two taps while the taxi waits at the boarding area.
constexpr int64_t kBotTapEvery = 15;

bool ResultShown(const GameSceneObjects& o) { return o.canvas && o.canvas->GameEndUI().IsShown(); }

}  // namespace

void RunBot::BeforeFrame(Engine::Runtime& runtime) { BeforeFrame(runtime, FindGameScene()); }

void RunBot::BeforeFrame(Engine::Runtime& runtime, const GameSceneObjects& o) {
    int64_t& nextTapFrame = nextTapFrame_;
    if (o.canvas && o.canvas->ContinueUI().IsShown()) {
        // A tap on the yes button, recorded like any other touch, so a replay accepts it too.
        int64_t frame = runtime.clock().frameCount + 1;
        std::optional<Engine::Vector2> yes = o.canvas->ContinueUI().YesScreenPoint();
        if (!yes) {
            o.canvas->ContinueUI().ClickYes();
        } else if (frame >= nextTapFrame) {
            runtime.GetService<Engine::InputSystem>().Script().Tap(frame, *yes, 2);
            nextTapFrame = frame + kBotTapEvery;
        }
        return;
    }
    // In auto-start mode the taxi drives itself; it only waits for a tap at the boarding stop.
    if (o.taxi && o.taxi->IsStopGetOnArea()) {
        int64_t frame = runtime.clock().frameCount + 1;
        if (frame >= nextTapFrame) {
            const Engine::ScreenState& screen = runtime.screen();
            Engine::Vector2 centre(screen.width * 0.5f, screen.height * 0.5f);
            runtime.GetService<Engine::InputSystem>().Script().Tap(frame, centre, 2);
            nextTapFrame = frame + kBotTapEvery;
        }
    }
}

HeadlessRunResult RunGameHeadless(Engine::Runtime& runtime, const HeadlessRunOptions& options) {
    HeadlessRunResult result;
    GameSceneOptions sceneOptions;
    sceneOptions.mapTemplate = options.mapTemplate;
    sceneOptions.parts = options.parts;
    RegisterGameScene(runtime.scenes(), [sceneOptions] { return sceneOptions; });
    runtime.scenes().LoadSceneNow(GameSceneName);
    GameSceneObjects o = FindGameScene();

    int64_t frameLimit = options.frames.value_or(-1);
    int64_t tickLimit = options.seconds ? Engine::SecondsToTicks(*options.seconds) : -1;
    if (frameLimit < 0 && tickLimit < 0) {
        if (options.bot) {
            tickLimit = Engine::SecondsToTicks(30.0 * 60.0);
        } else {
            frameLimit = 300;
        }
    }
    // Crashes, from the phase: only a crash leads from Game to Continue or to GameEnd.
    int crashes = 0;
    Phase lastPhase = GameSceneCommonInfo::Instance()->Phase().Value();
    Engine::Rx::Disposable crashCount =
        GameSceneCommonInfo::Instance()->Phase().Changes().Subscribe([&crashes, &lastPhase](const Phase& p) {
            if (lastPhase == Phase::Game && (p == Phase::Continue || p == Phase::GameEnd)) ++crashes;
            lastPhase = p;
        });
    const int64_t startTicks = runtime.clock().scaledTicks;
    const int64_t startUnscaled = runtime.clock().unscaledTicks;
    RunBot bot;
    while ((frameLimit < 0 || result.frames < frameLimit) &&
           (tickLimit < 0 || runtime.clock().scaledTicks - startTicks < tickLimit)) {
        if (ResultShown(o)) break;
        // A run paused forever would never reach a game-time limit.
        if (tickLimit >= 0 && frameLimit < 0 && runtime.clock().unscaledTicks - startUnscaled > 4 * tickLimit + 3000) break;
        if (options.bot) bot.BeforeFrame(runtime, o);
        runtime.RunFrame(Engine::FrameTicks30);
        ++result.frames;
    }

    crashCount->Dispose();
    auto& info = *GameSceneCommonInfo::Instance();
    auto& s = result.summary;
    s["phase"] = PhaseName(info.Phase().Value());
    s["score"] = info.PassengerCount().Value();
    s["coins"] = info.GetCoin().Value();
    s["stage_level"] = info.StageLevelID().Value();
    // The level rises once while the run is built, then once per change of the time of day.
    s["spans_of_time_passed"] = o.scene && o.scene->IsLoaded() ? std::max(0, info.StageLevelID().Value() - 2) : 0;
    s["continues_left"] = info.ContinuableCount();
    s["result_shown"] = ResultShown(o);
    // Cross traffic and how the run ended.
    s["crashes"] = crashes;
    s["final_phase"] = PhaseName(info.Phase().Value());
    if (o.taxi) o.taxi->AddRunSummary(s);
    if (o.passengers) o.passengers->AddRunSummary(s);
    return result;
}

}  // namespace Mirth::Game
