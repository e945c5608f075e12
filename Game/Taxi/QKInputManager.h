// The framework's static touch reader over the engine's per-frame touch sample.
#pragma once
#include "Engine/Core/Math.h"

namespace QK {

class InputManager {
public:
    // Exactly one touch.
    static bool IsSingleTap();
    // The first touch's screen position with exactly one touch down, else (0, 0).
    static Engine::Vector2 SinglePosition();
    // At least one touch and the first one is in its began / ended phase.
    static bool IsBeganSingleTap();
    static bool IsEndSingleTap();
    // Exactly two touches / more than one.
    static bool IsDoubleTap();
    static bool IsMultiTap();
    // With exactly two touches their screen distance, else 0.
    static float DoubleDistance();
};

}  // namespace QK
