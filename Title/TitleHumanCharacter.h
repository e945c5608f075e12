// The painter beside the title's taxi: idles in one of two wait animations and, when the player
// sets another skin, plays the paint animation, whose clip event (AnimationEventFunc) changes the
// taxi's look at the brush's moment.
#pragma once
#include <functional>
#include <string>

#include "Engine/Animation/Animator.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Routine.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Title {

// Calls its action when an animation clip's event "AnimationEventFunc" fires on its object.
class AnimationEventMediator : public Engine::Component, public Engine::AnimationEventReceiver {
public:
    static constexpr const char* TypeFullName = "Mirth.Common.AnimationEventMediator";
    const char* TypeName() const override { return TypeFullName; }

    void Awake() override;
    void AnimationEventFunc();
    void ReadFields(Engine::TemplateFieldReader&) {}

    std::function<void()> action;
};

class TitleHumanCharacter : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.TitleHumanCharacter";
    const char* TypeName() const override { return TypeFullName; }

    enum class Animation { Wait1 = 0, Wait2 = 1, Paint1 = 2 };
    static const char* ToString(Animation a);

    void Play(Animation animation);
    void PlayPaint(std::function<void()> paintAction);
    // Stops a paint still running, plays "Paint1" from its start and, when it has played once,
    // a random wait state.
    void PlayPaint();
    bool IsPainting() const { return paintRoutine_ != 0 && IsRoutineRunning(paintRoutine_); }

    void Awake() override;
    // "animator" (Animator reference, optional: one is added), "animatorController" (address of
    // the clips), "eventMediator" (AnimationEventMediator reference).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Animator* animator = nullptr;
    AnimationEventMediator* eventMediator = nullptr;
    std::string animatorController;

private:
    void PlayRandomWait();
    void EnsureAnimator();
    Engine::Routine PaintRoutine();
    Engine::RoutineId paintRoutine_ = 0;
};

}  // namespace Mirth::Title
