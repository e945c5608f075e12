/*
 * Answers touch questions straight from the engine's current sample and keeps no state, so a
 * result holds for that sample. Touches are read after a count check that proves their index
 * exists.
 */
#include "Game/Taxi/QKInputManager.h"

#include "Engine/Input/Input.h"

namespace QK {

bool InputManager::IsSingleTap() { return Engine::Input::touchCount() == 1; }

// A touch at the screen's origin also reads (0, 0); IsSingleTap tells the two cases apart.
Engine::Vector2 InputManager::SinglePosition() {
    if (Engine::Input::touchCount() != 1) return {0.0f, 0.0f};
    return Engine::Input::GetTouch(0).position;
}

bool InputManager::IsBeganSingleTap() {
    return Engine::Input::touchCount() > 0 && Engine::Input::GetTouch(0).phase == Engine::TouchPhase::Began;
}

bool InputManager::IsEndSingleTap() {
    return Engine::Input::touchCount() > 0 && Engine::Input::GetTouch(0).phase == Engine::TouchPhase::Ended;
}

bool InputManager::IsDoubleTap() { return Engine::Input::touchCount() == 2; }

bool InputManager::IsMultiTap() { return Engine::Input::touchCount() > 1; }

float InputManager::DoubleDistance() {
    if (Engine::Input::touchCount() != 2) return 0.0f;
    return glm::length(Engine::Input::GetTouch(0).position - Engine::Input::GetTouch(1).position);
}

}  // namespace QK
