// The enumerations of the game scene, nested in one holder (GameSceneEnums::Phase, ...), and
// the tag texts the physics triggers compare against.
#pragma once
#include <cstdint>
#include <string_view>

namespace Mirth::Game {

// Gives the run's states and kinds fixed numbers that other code casts to and from int, uses as
// indexes or steps through, so renumbering or inserting a member affects that code too.
struct GameSceneEnums {
    enum class Phase : std::int32_t {
        Initial = 0,
        CountDown = 1,
        Game = 2,
        Pause = 3,
        Continue = 4,
        GotoGS = 5,
        ReturnFromRest = 6,
        ReturnFromContinue = 7,
        GameEnd = 8,
        RunAddContinue = 9,
        // One past the last real phase, not a phase to enter.
        RunAddRestTime = 10,
        Max = 11,
    };
    // None is negative, so rule it out before using a value as an index.
    enum class PassengerType : std::int32_t { None = -1, Normal = 0, Big = 1 };
    // Tables indexed by obstacle type use index type - 1.
    enum class ObstacleType : std::int32_t { Normal = 1, Truck = 2, CargoTruck = 3, SuperCar = 4, MotorBike = 5, PoliceCar = 6 };
    enum class LightType : std::int32_t { Blue = 0, Yellow = 1, Red = 2 };
    enum class TutorialFlag : std::int32_t { Stop = 0 };
    // Raise this with each new TutorialFlag: GameSceneCommonInfo sizes its flag array from it, and
    // a flag numbered 1 would throw while the count is 1.
    static constexpr int TutorialFlagCount = 1;
    // StageTimeChanger adds 1 and wraps at its own count of 3, so keep these contiguous from 0 and
    // change both together.
    enum class SpanOfTime : std::int32_t { Noon = 0, Evening = 1, Night = 2 };
};

struct GameSceneTagList {
    static constexpr std::string_view Player = "Player";
    static constexpr std::string_view Obstacle = "Obstacle";
    static constexpr std::string_view InterSection = "InterSection";
    static constexpr std::string_view StopLine = "StopLine";
    static constexpr std::string_view GetOnArea = "GetOnArea";
    static constexpr std::string_view GetOffArea = "GetOffArea";
    static constexpr std::string_view PlayerCheckPointCollider = "PlayerCheckPointCollider";
    static constexpr std::string_view Button = "Button";
    static constexpr std::string_view StopTutorialPoint = "StopTutorialPoint";
    static constexpr std::string_view Debug = "Debug";
    static constexpr std::string_view Ground = "Ground";
    static constexpr std::string_view Wind = "Wind";
};

}  // namespace Mirth::Game
