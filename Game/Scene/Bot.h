// A player program for headless runs: it looks at the game scene like a player looking at the
// screen and acts only through scripted touches (the same input path as a finger, so a recording
// of its run replays without it). Careful brakes before a crossing with traffic coming, reckless
// never brakes, idle never touches; the first two tap on after boarding, accept the continue and,
// when asked, tap the result panel's retry button.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Engine/Core/Math.h"
#include "Game/Scene/GameSceneBuilder.h"

namespace Engine {
class Runtime;
}

namespace Mirth::Game {

enum class BotKind { Idle, Careful, Reckless };

const char* BotKindName(BotKind kind);
// "careful", "reckless", "idle"; none for any other text.
std::optional<BotKind> BotKindFromName(const std::string& name);

class Bot {
public:
    // Frames between two taps on the same thing (a button takes one click per 30 frames anyway).
    static constexpr int64_t TapEvery = 15;

    explicit Bot(BotKind kind) : kind_(kind) {}
    BotKind Kind() const { return kind_; }

    // Looks at the scene before a frame and scripts that frame's touches. allowRetry: tap the
    // result panel's retry button once it shows.
    void Step(Engine::Runtime& runtime, const GameSceneObjects& scene, bool allowRetry);
    // The same for whatever game scene is loaded now (none: the bot lets go), never retrying.
    void Step(Engine::Runtime& runtime);

    // Whether careful play sees cross traffic coming at a crossing ahead of the taxi.
    static bool TrafficAhead(const GameSceneObjects& scene);
    // Whether the bot holds the drive button down now.
    bool Holding() const { return holding_; }

private:
    void Press(Engine::Runtime& runtime, int64_t frame, Engine::Vector2 at);
    void Release(Engine::Runtime& runtime, int64_t frame);
    bool Tap(Engine::Runtime& runtime, int64_t frame, Engine::Vector2 at);

    BotKind kind_;
    bool holding_ = false;
    int64_t nextTapFrame_ = 0;
    int64_t brakeUntilFrame_ = 0;
};

}  // namespace Mirth::Game
