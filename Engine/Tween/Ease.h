// Easing curves for tweens: progress t in [0, 1] to eased progress (OutBack overshoots 1).
#pragma once

namespace Engine {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    OutBack,
};

float EaseValue(Ease ease, float t);

}  // namespace Engine
