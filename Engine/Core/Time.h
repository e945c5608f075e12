// Game time on an integer tick clock (1 tick = 1/3000 s): a 1/30-s frame is 100 ticks and the
// 0.02-s fixed step 60, so frames carry 1, 2, 2 fixed steps without floating drift.
// Inside a fixed step, time() and deltaTime() read that step's values.
#pragma once
#include <cstdint>

namespace Engine {

inline constexpr int64_t TicksPerSecond = 3000;
inline constexpr int64_t FixedStepTicks = 60;   // 0.02 s
inline constexpr int64_t FrameTicks30 = 100;    // 1/30 s
// A stalled window frame never releases more than this much catch-up time.
inline constexpr int64_t MaxFrameTicks = TicksPerSecond / 4;

inline constexpr double TicksToSeconds(int64_t ticks) { return static_cast<double>(ticks) / TicksPerSecond; }
inline constexpr int64_t SecondsToTicks(double s) {
    return static_cast<int64_t>(s * TicksPerSecond + (s >= 0 ? 0.5 : -0.5));
}

// The clock state of one runtime.
struct Clock {
    float timeScale = 1.0f;
    int64_t frameCount = 0;
    int64_t unscaledTicks = 0;       // total
    int64_t scaledTicks = 0;         // total scaled game time
    int64_t fixedTicks = 0;          // total time of the fixed steps run so far
    int64_t fixedStepCount = 0;
    int64_t frameUnscaledTicks = 0;  // this frame
    int64_t frameScaledTicks = 0;    // this frame
    int64_t fixedAccumulator = 0;
    double scaleRemainder = 0.0;
    bool inFixedStep = false;
};

// Reads the clock of the current runtime.
class Time {
public:
    static float deltaTime();          // scaled; the fixed step inside FixedUpdate
    static float time();               // scaled seconds since start; step time inside FixedUpdate
    static float unscaledDeltaTime();
    static float unscaledTime();
    static float fixedDeltaTime() { return static_cast<float>(TicksToSeconds(FixedStepTicks)); }
    static float fixedTime();
    static int64_t frameCount();
    static float timeScale();
    // Takes effect from the next frame; 0 stops fixed steps and scaled time.
    static void SetTimeScale(float scale);
    static int64_t scaledTicks();
    static int64_t unscaledTicks();
    static bool inFixedStep();
};

}  // namespace Engine
