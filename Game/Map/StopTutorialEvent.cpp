/*
 * Runs the stored action when the "OnFinishFadeOut" animation event, registered in Awake, arrives;
 * an empty action is skipped.
 */
#include "Game/Map/StopTutorialEvent.h"

#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

void StopTutorialEvent::Awake() {
    RegisterAnimationEvent("OnFinishFadeOut", [this] { OnFinishFadeOut(); });
}

void StopTutorialEvent::OnFinishFadeOut() {
    if (action) action();
}

void StopTutorialEvent::ReadFields(Engine::TemplateFieldReader&) {}

}  // namespace Mirth::Game
