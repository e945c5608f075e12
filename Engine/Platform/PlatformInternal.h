// Shared between the platform layer's backends (not for other folders).
#pragma once
#include "Engine/Core/Math.h"

namespace Engine::Platform {

class App;

// The open app, as App::Active() reports it; set by the backend's Open and Close.
App*& ActiveAppSlot();

// The part of the play area (drawable pixels, origin bottom-left) clear of the screen's unsafe
// edges: insets in drawable pixels from the drawable's top, right, bottom and left. The bars
// around a letterboxed play area count towards the insets. In play-area pixels (origin its
// bottom-left); never of negative size.
Rect SafeAreaWithin(const Rect& playArea, int drawableW, int drawableH, float top, float right, float bottom,
                    float left);

}  // namespace Engine::Platform
