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
};

struct HeadlessRunResult {
    int64_t frames = 0;
    // "phase", "score", "coins", "stage_level", "spans_of_time_passed", "continues_left",
    // "result_shown", then what the taxi and the passengers add (ITaxiSide::AddRunSummary,
    // IPassengerMediator::AddRunSummary: a "passengers" group).
    nlohmann::ordered_json summary;
};

// Without a limit: a bot run ends at the result (at most 30 minutes of game time), any other
// run after 300 frames. Every run also ends once the result panel shows.
HeadlessRunResult RunGameHeadless(Engine::Runtime& runtime, const HeadlessRunOptions& options);

const char* PhaseName(GameSceneEnums::Phase phase);

}  // namespace Mirth::Game
