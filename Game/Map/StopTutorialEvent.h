// On the stop tutorial's animated panel: its fade-out animation ends with the animation event
// "OnFinishFadeOut", which runs the action the tutorial set.
#pragma once
#include <functional>

#include "Engine/Animation/Animator.h"
#include "Engine/Core/Component.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class StopTutorialEvent : public Engine::Component, public Engine::AnimationEventReceiver {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StopTutorialEvent";
    const char* TypeName() const override { return TypeFullName; }

    std::function<void()> action;

    void Awake() override;
    // Runs action if set.
    void OnFinishFadeOut();
    void ReadFields(Engine::TemplateFieldReader& r);
};

}  // namespace Mirth::Game
