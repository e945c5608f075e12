// Whole runs of the game scene without a window: loads "Game" straight away, steps fixed
// 1/30-s frames until a limit or the result panel, optionally played by a bot (Bot.h) that
// retries from the result panel for a batch of runs, and reports each run's values for the
// runner's JSON summary.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Scene/Bot.h"
#include "Game/Scene/GameSceneBuilder.h"

namespace Engine {
class Runtime;
}

namespace Mirth::Game {

struct HeadlessRunOptions {
    // Limits of each run.
    std::optional<int64_t> frames;
    std::optional<double> seconds;  // of game time
    BotKind bot = BotKind::Idle;
    // False: the bot names itself in the summary but touches nothing (a replay's touches play).
    bool botActs = true;
    // Runs in the batch; after each result but the last the bot taps the retry button.
    int runs = 1;
    std::string mapTemplate = GameSceneOptions::DefaultMapTemplate;
    // The scene's collaborators (empty: the game's own), as GameSceneOptions::parts.
    GameSceneFactories parts;
    // Loads the first scene; empty: "Game" is registered with these options and loaded at once.
    std::function<void(const GameSceneOptions&)> start;
    // Runs before every frame, bot or not (the app's runner taps the title's start button here).
    std::function<void()> beforeFrame;
    // Told about each run as it ends, before the next one starts.
    std::function<void(const struct HeadlessRunResult&)> onRunEnd;
};

struct HeadlessRunResult {
    int run = 1;               // 1-based, within the batch
    int64_t frames = 0;        // frames of this run
    int64_t gameTicks = 0;     // scaled game time of this run
    int64_t fixedSteps = 0;    // physics steps of this run
    int64_t buildFrame = 0;    // the runtime's frame that built the run's scene (0: built before the run)
    // "bot", "run", "runs", "phase", "score", "coins", "stage_level", "spans_of_time_passed",
    // "continues_left", "result_shown", "crashes", "final_phase", "scene", "deliveries"
    // (passengers delivered), "boardings" (passengers boarded), "continues_used", "falls",
    // "penalties", "max_stage_level", "spans_changed", "max_tower_layers", then what the taxi
    // and the passengers add (ITaxiSide::AddRunSummary, IPassengerMediator::AddRunSummary: a
    // "passengers" group). Every value is read from the run's own state at its end.
    nlohmann::ordered_json summary;

    // The run over time, on its driving clock: scaled game time spent in the Game phase (no
    // count-down, pause, continue offer or rest). Kept apart from `summary`, outside the state hash.
    struct Crash {
        double drivingSeconds = 0.0;
        float x = 0.0f, z = 0.0f;  // the taxi's world position in the frame of the crash
    };
    struct Timeline {
        // Driving time up to the run's end: the crash that ends it, or the run's limit.
        double drivingSeconds = 0.0;
        // (driving seconds, stage level): the level when driving starts, then each change.
        std::vector<std::pair<double, int>> stageLevels;
        std::vector<Crash> crashes;
    } timeline;
};

// Without a limit: a bot run ends at the result (at most 30 minutes of game time), any other
// run after 300 frames. Every run also ends once the result panel shows; a batch stops early
// when a run ends without its result (nothing to retry from). Returns the last run.
HeadlessRunResult RunGameHeadless(Engine::Runtime& runtime, const HeadlessRunOptions& options);

// The values of the run loaded now, as a headless run reports them at its end (without the
// batch's "bot", "run" and "runs"); a windowed run ended by a limit prints them.
nlohmann::ordered_json CurrentRunSummary(Engine::Runtime& runtime);

const char* PhaseName(GameSceneEnums::Phase phase);

}  // namespace Mirth::Game
