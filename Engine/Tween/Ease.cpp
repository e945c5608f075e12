/*
 * Maps linear tween progress to eased progress with closed-form curves. The input is not clamped,
 * so callers keep t within 0 to 1.
 */
#include "Engine/Tween/Ease.h"

#include <cmath>

namespace Engine {

float EaseValue(Ease ease, float t) {
    constexpr float pi = 3.14159265358979323846f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2.0f - t);
        // Both halves meet at t = 0.5, where 2 * 0.25 and -1 + 3 * 0.5 each give 0.5.
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4.0f * t * t * t;
            float u = 2.0f * t - 2.0f;
            return 0.5f * u * u * u + 1.0f;
        }
        case Ease::InSine: return 1.0f - std::cos(t * pi * 0.5f);
        case Ease::OutSine: return std::sin(t * pi * 0.5f);
        case Ease::InOutSine: return -0.5f * (std::cos(pi * t) - 1.0f);
        // Passes its target before settling: the peak is about 1.1 near t = 0.58, and t = 1 gives
        // exactly 1.
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f;
            constexpr float c3 = c1 + 1.0f;
            float u = t - 1.0f;
            return 1.0f + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

}  // namespace Engine
