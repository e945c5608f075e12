/*
 * Drives the painter's animator between random idling and a paint run. PlayPaint stores the
 * caller's action in the mediator and starts a routine; the clip's event then runs the action
 * partway through, while the routine separately waits for the clip to end and returns to idling.
 */
#include "Title/TitleHumanCharacter.h"

#include "Engine/Animation/AnimatorController.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Random.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Title {

void AnimationEventMediator::Awake() {
    RegisterAnimationEvent("AnimationEventFunc", [this] { AnimationEventFunc(); });
}

void AnimationEventMediator::AnimationEventFunc() {
    if (action) {
        auto run = action;  // the action may replace itself
        run();
    }
}

const char* TitleHumanCharacter::ToString(Animation a) {
    switch (a) {
        case Animation::Wait1: return "Wait1";
        case Animation::Wait2: return "Wait2";
        case Animation::Paint1: return "Paint1";
    }
    // Reached only by a value outside the enum, which then idles.
    return "Wait1";
}

void TitleHumanCharacter::EnsureAnimator() {
    // The order of choice is the referenced animator, one among the children, then a new one. A
    // controller already on the animator wins over the address.
    if (!animator) animator = GetComponentInChildren<Engine::Animator>();
    if (!animator) animator = gameObject()->AddComponent<Engine::Animator>();
    if (!animator->controller() && !animatorController.empty()) {
        std::string error;
        auto controller = Engine::AnimatorController::Load(animatorController, &error);
        if (controller) {
            animator->SetController(controller);
        } else {
            Engine::Log::Error("TitleHumanCharacter: " + error);
        }
    }
}

void TitleHumanCharacter::Awake() {
    EnsureAnimator();
    PlayRandomWait();
}

void TitleHumanCharacter::Play(Animation animation) {
    EnsureAnimator();
    animator->Play(ToString(animation), 0, 0.0f);
}

void TitleHumanCharacter::PlayRandomWait() {
    // The idle choice is cosmetic: it never moves the gameplay random stream.
    Play(Engine::CosmeticRandom::Value() <= 0.5f ? Animation::Wait1 : Animation::Wait2);
}

void TitleHumanCharacter::PlayPaint(std::function<void()> paintAction) {
    // The action stays stored after it fires, and a second call before the event replaces it, so
    // the latest paint wins.
    if (eventMediator) eventMediator->action = std::move(paintAction);
    PlayPaint();
}

void TitleHumanCharacter::PlayPaint() {
    // Two routines alive at once would both see the clip end and each restart an idle state.
    if (paintRoutine_) StopRoutine(paintRoutine_);
    paintRoutine_ = StartRoutine(PaintRoutine());
}

Engine::Routine TitleHumanCharacter::PaintRoutine() {
    Play(Animation::Paint1);
    // A frame passes before normalizedTime is first read, so a time left over from the idle state,
    // possibly past 1, does not end the wait at once.
    co_await Engine::NextFrame{};
    while (animator && animator->GetCurrentStateInfo(0).normalizedTime < 1.0f) co_await Engine::NextFrame{};
    PlayRandomWait();
}

void TitleHumanCharacter::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("animator", animator);
    r.Optional("animatorController", animatorController);
    r.OptionalRef("eventMediator", eventMediator);
}

}  // namespace Mirth::Title
