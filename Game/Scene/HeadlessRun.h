// A whole run of the game scene without a window: loads "Game" straight away, steps fixed
// 1/30-s frames until a limit or the result panel, optionally with a simple bot, and reports the
// run state's values for the runner's JSON summary.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Game/Scene/GameSceneBuilder.h"

namespace Engine {
class Runtime;
}

namespace Mirth::Game {

struct HeadlessRunOptions {
    std::optional<int64_t> frames;
    std::optional<double> seconds;  // of game time
    // Taps through the boarding stops and accepts the continue offer.
    bool bot = false;
    std::string mapTemplate = GameSceneOptions::DefaultMapTemplate;
    // The scene's collaborators (empty: the game's own), as GameSceneOptions::parts.
    GameSceneFactories parts;
};

struct HeadlessRunResult {
    int64_t frames = 0;
    // "phase", "score", "coins", "stage_level", "spans_of_time_passed", "continues_left",
    // "result_shown", "crashes" (runs from Game into Continue or GameEnd), "final_phase" (the
    // phase the run stopped in), then what the taxi and the passengers add
    // (ITaxiSide::AddRunSummary, IPassengerMediator::AddRunSummary: a "passengers" group).
    nlohmann::ordered_json summary;
};

// The bot's input for the coming frame: accepts a continue offer and taps through the boarding
// stops. Call it before each frame of a game scene run.
class RunBot {
public:
    void BeforeFrame(Engine::Runtime& runtime, const GameSceneObjects& objects);
    // Looks the game scene up each time (the scene may have been loaded again).
    void BeforeFrame(Engine::Runtime& runtime);

private:
    int64_t nextTapFrame_ = 0;
};

// Without a limit: a bot run ends at the result (at most 30 minutes of game time), any other
// run after 300 frames. Every run also ends once the result panel shows.
HeadlessRunResult RunGameHeadless(Engine::Runtime& runtime, const HeadlessRunOptions& options);

const char* PhaseName(GameSceneEnums::Phase phase);

}  // namespace Mirth::Game
