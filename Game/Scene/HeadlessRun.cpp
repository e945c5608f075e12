/*
 * Plays the game scene at a fixed frame step, for one run or a batch, and reports each run as a
 * summary and a timeline. RunGameHeadless drives everything: each frame it finds the scene's parts
 * again if they died, lets the bot act, and brackets the runtime's frame with the timeline
 * recorder. The summary is filled once the run stops, because it reads final values from the
 * shared run state, the scene's tally and the parts. The next run of a batch begins only when the
 * old scene has been replaced.
 */
#include "Game/Scene/HeadlessRun.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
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
    // Reached only by a value outside the enumerators above, such as a cast integer.
    return "Unknown";
}

namespace {

bool ResultShown(const GameSceneObjects& o) { return o.canvas && o.canvas->GameEndUI().IsShown(); }

// A missing group, a missing key or a non-integer value such as 3.0 gives 0. The contains test
// must come first, since a const json object may not be indexed by an absent key.
int IntAt(const nlohmann::ordered_json& group, const char* key) {
    return group.is_object() && group.contains(key) && group[key].is_number_integer() ? group[key].get<int>() : 0;
}

// The run's values at its end, from the run state, the scene controller's tally and the parts.
void FillSummary(Engine::Runtime& runtime, const GameSceneObjects& o, const HeadlessRunOptions& options,
                 HeadlessRunResult& result) {
    auto& info = *GameSceneCommonInfo::Instance();
    auto& s = result.summary;
    s["bot"] = BotKindName(options.bot);
    s["run"] = result.run;
    s["runs"] = options.runs;
    s["phase"] = PhaseName(info.Phase().Value());
    s["score"] = info.PassengerCount().Value();
    s["coins"] = info.GetCoin().Value();
    // Level 5 gives 3; levels 0 to 2 give 0.
    s["stage_level"] = info.StageLevelID().Value();
    // The level rises once while the run is built, then once per change of the time of day.
    s["spans_of_time_passed"] = o.scene && o.scene->IsLoaded() ? std::max(0, info.StageLevelID().Value() - 2) : 0;
    s["continues_left"] = info.ContinuableCount();
    s["result_shown"] = ResultShown(o);
    const GameScene::RunTally tally = o.scene ? o.scene->Tally() : GameScene::RunTally{};
    s["crashes"] = tally.crashes;
    s["final_phase"] = PhaseName(info.Phase().Value());
    s["scene"] = runtime.scenes().ActiveSceneName();
    // The parts add their own entries first, because the boarded, fallen and tower figures below
    // are read back from the "passengers" group.
    if (o.taxi) o.taxi->AddRunSummary(s);
    if (o.passengers) o.passengers->AddRunSummary(s);
    // A copy, not a reference: ordered_json keeps its entries in a vector, so the keys added below
    // could move the group.
    const nlohmann::ordered_json passengers = s.contains("passengers") ? s["passengers"] : nlohmann::ordered_json();
    s["deliveries"] = info.PassengerCount().Value();
    s["boardings"] = IntAt(passengers, "boarded");
    s["continues_used"] = tally.continuesUsed;
    s["falls"] = IntAt(passengers, "fallen");
    s["penalties"] = tally.penalties;
    // The stage level never falls within a run.
    s["max_stage_level"] = info.StageLevelID().Value();
    s["spans_changed"] = tally.spansChanged;
    s["max_tower_layers"] = IntAt(passengers, "largest_tower");
}

// Reads the run's driving clock, stage level and crashes between frames (it only reads, so the
// run plays the same with or without it).
class TimelineRecorder {
public:
    explicit TimelineRecorder(HeadlessRunResult::Timeline& t) : t_(t) {}

    // Before a frame: what phase the coming frame's time belongs to.
    void BeforeFrame(Engine::Runtime& runtime, const GameSceneObjects& o) {
        // Observing comes before the phase is sampled, so news from the last frame is stamped with
        // the driving time up to that frame's end.
        Observe(o);
        ticksBefore_ = runtime.clock().scaledTicks;
        driving_ = o.scene && GameSceneCommonInfo::Instance()->Phase().Value() == Phase::Game;
    }
    void AfterFrame(Engine::Runtime& runtime) {
        // The whole frame counts by the phase it began in: one that starts in Game and crashes
        // midway counts fully, one that enters Game midway adds nothing.
        if (driving_) drivingTicks_ += runtime.clock().scaledTicks - ticksBefore_;
        driving_ = false;
        t_.drivingSeconds = Engine::TicksToSeconds(drivingTicks_);
    }
    // At the run's end (and before each frame): a crash or level change not seen yet.
    void Observe(const GameSceneObjects& o) {
        if (!o.scene) return;
        auto& info = *GameSceneCommonInfo::Instance();
        const double now = Engine::TicksToSeconds(drivingTicks_);
        // Latches at the first sight of Game, so levels passed while the run is built are left out
        // and the first entry is at 0 driving seconds.
        if (!started_ && info.Phase().Value() == Phase::Game) started_ = true;
        const int level = info.StageLevelID().Value();
        if (started_ && (t_.stageLevels.empty() || t_.stageLevels.back().second != level)) t_.stageLevels.emplace_back(now, level);
        const int crashes = o.scene->Tally().crashes;
        // The tally is a running total. If it goes from 0 to 2 between two looks, two crashes are
        // stored with the same time and taxi position; a repeated look adds none.
        for (; seenCrashes_ < crashes; ++seenCrashes_) {
            HeadlessRunResult::Crash c;
            c.drivingSeconds = now;
            if (Engine::Transform* taxi = o.taxi ? o.taxi->CharacterTransform() : nullptr) {
                const Engine::Vector3 p = taxi->position();
                c.x = p.x;
                c.z = p.z;
            }
            t_.crashes.push_back(c);
        }
    }

private:
    HeadlessRunResult::Timeline& t_;
    // Summed in ticks and converted afterwards, so rounding does not build up over the frames.
    int64_t drivingTicks_ = 0;
    int64_t ticksBefore_ = 0;
    bool driving_ = false;
    bool started_ = false;
    int seenCrashes_ = 0;
};

}  // namespace

nlohmann::ordered_json CurrentRunSummary(Engine::Runtime& runtime) {
    HeadlessRunResult result;
    FillSummary(runtime, FindGameScene(), HeadlessRunOptions{}, result);
    // These three would only echo default options, as no batch is being played.
    for (const char* batchKey : {"bot", "run", "runs"}) result.summary.erase(batchKey);
    return result.summary;
}

// Returns the last run played; earlier results of a batch reach the caller only through onRunEnd.
HeadlessRunResult RunGameHeadless(Engine::Runtime& runtime, const HeadlessRunOptions& options) {
    GameSceneOptions sceneOptions;
    sceneOptions.mapTemplate = options.mapTemplate;
    sceneOptions.parts = options.parts;
    if (options.start) {
        options.start(sceneOptions);
    } else {
        // Captured by copy because the scene manager asks for the options again at every load,
        // retries included.
        RegisterGameScene(runtime.scenes(), [sceneOptions] { return sceneOptions; });
        runtime.scenes().LoadSceneNow(GameSceneName);
    }

    // Negative means no limit. With neither limit given, a playing bot gets 1800 seconds of game
    // time and an idle one 300 frames.
    int64_t frameLimit = options.frames.value_or(-1);
    int64_t tickLimit = options.seconds ? Engine::SecondsToTicks(*options.seconds) : -1;
    if (frameLimit < 0 && tickLimit < 0) {
        if (options.bot != BotKind::Idle) {
            tickLimit = Engine::SecondsToTicks(30.0 * 60.0);
        } else {
            frameLimit = 300;
        }
    }
    Bot bot(options.bot);
    const int runs = std::max(1, options.runs);
    HeadlessRunResult result;
    for (int run = 1; run <= runs; ++run) {
        result = HeadlessRunResult{};
        result.run = run;
        GameSceneObjects o = FindGameScene();
        Engine::Handle<GameScene> current(o.scene);
        // The scene's parts die with it (a reload by a panel's button): look again.
        auto refresh = [&] {
            if (current.Get()) return;
            o = FindGameScene();
            current = o.scene;
        };
        // The clock runs on across the batch, so each run is measured as a difference from its own
        // start.
        const int64_t startTicks = runtime.clock().scaledTicks;
        const int64_t startUnscaled = runtime.clock().unscaledTicks;
        const int64_t startFixed = runtime.clock().fixedStepCount;
        TimelineRecorder timeline(result.timeline);
        bool built = o.scene && o.scene->IsLoaded();
        // Whichever limit is met first ends the run. Under a tick limit alone, unscaled time is
        // capped too: a limit of 1000 ticks stops after more than 7000 unscaled ones.
        while ((frameLimit < 0 || result.frames < frameLimit) &&
               (tickLimit < 0 || runtime.clock().scaledTicks - startTicks < tickLimit)) {
            refresh();
            if (ResultShown(o)) break;
            // A run paused forever would never reach a game-time limit.
            if (tickLimit >= 0 && frameLimit < 0 && runtime.clock().unscaledTicks - startUnscaled > 4 * tickLimit + 3000) break;
            if (options.beforeFrame) options.beforeFrame();
            if (options.botActs) bot.Step(runtime, o, false);
            // Placed after the bot, so a phase change it makes already counts for this frame.
            timeline.BeforeFrame(runtime, o);
            runtime.RunFrame(Engine::FrameTicks30);
            timeline.AfterFrame(runtime);
            ++result.frames;
            if (!built) {
                // The scene may appear or finish loading during the frame, so the parts are looked
                // up again before the test.
                refresh();
                built = o.scene && o.scene->IsLoaded();
                if (built) result.buildFrame = runtime.clock().frameCount;
            }
        }
        refresh();
        // Catches a crash or level change from the last frame when a limit ended the loop, since
        // no further BeforeFrame follows.
        timeline.Observe(o);
        result.gameTicks = runtime.clock().scaledTicks - startTicks;
        result.fixedSteps = runtime.clock().fixedStepCount - startFixed;
        FillSummary(runtime, o, options, result);
        if (options.onRunEnd) options.onRunEnd(result);
        // Without a result panel there is no retry button to press, so a run cut off by a limit
        // also ends the batch.
        if (run == runs || !ResultShown(o) || options.bot == BotKind::Idle) break;
        // Retry as a player would: the result panel's retry button reloads the scene.
        Engine::Handle<GameScene> finished(o.scene);
        bool reloaded = false;
        // Waits at most 900 frames for the reload.
        for (int frame = 0; frame < 30 * 30 && !reloaded; ++frame) {
            if (options.beforeFrame) options.beforeFrame();
            if (options.botActs) bot.Step(runtime, o, true);
            runtime.RunFrame(Engine::FrameTicks30);
            o = FindGameScene();
            // The old scene must be gone as well; testing for a scene alone would succeed at once
            // on the finished one.
            reloaded = o.scene && !finished.Get();
        }
        if (!reloaded) {
            Engine::Log::Warning("headless run: the retry button did not start a new run; the batch ends");
            break;
        }
    }
    return result;
}

}  // namespace Mirth::Game
