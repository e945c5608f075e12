// The two hints that teach the one-finger control: the stop hint, shown once per run at the stop-
// tutorial point, fading out after 3 s or at the first tap on the road, and the move hint, shown
// while the taxi waits at a boarding stop. The game scene decides when each shows.
#pragma once
#include <memory>
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class Animator;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class StopTutorialEvent;

class StopTutorialUI : public Engine::Component, public IStopTutorialUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StopTutorialUI";
    const char* TypeName() const override { return TypeFullName; }
    // Animation state names.
    enum class AnimationType { Tap = 0, FadeOut = 1 };
    static const char* StateName(AnimationType type);
    // Game-time seconds of "Tap" before the hint fades out by itself.
    static constexpr double ShowSeconds = 3.0;

    void SetUi() override;
    // Cancels the timer and the touch watch and plays "FadeOut".
    void StopTutorial() override;
    bool IsPlaying() const override { return isPlaying_; }
    // A touch held on the road: the first touch is down and not over a canvas element (the
    // full-screen drive button, `playArea`, counts as the road).
    bool IsTouch() const;
    bool IsShown() const;
    Engine::Animator* GetAnimator() const { return animator; }

    void Awake() override;
    void OnDestroy() override;
    // "hint" (the animated panel, carrying the StopTutorialEvent), "animatorController"
    // (address), "playArea" (optional: the drive button under the whole screen).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::GameObject* hint = nullptr;
    Engine::GameObject* playArea = nullptr;
    std::string animatorController;

private:
    void SetUp();
    void OnFinishFadeOut();
    void Play(AnimationType type);
    bool setUp_ = false;
    bool isPlaying_ = false;
    Engine::Animator* animator = nullptr;
    std::shared_ptr<Engine::Rx::CompositeDisposable> disposable;
};

class MoveTutorialUI : public Engine::Component, public IMoveTutorialUI {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.MoveTutorialUI";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* StartState = "TapToMove_Start";

    // Shows the panel and plays "TapToMove_Start" from its start.
    void SetUi() override;
    void StopTutorial() override;
    bool IsShown() const;
    Engine::Animator* GetAnimator() const { return animator; }

    void Awake() override;
    // "tutorialUi" (the panel), "animatorController" (address).
    void ReadFields(Engine::TemplateFieldReader& r);
    Engine::GameObject* tutorialUi = nullptr;
    std::string animatorController;

private:
    void SetUp();
    bool setUp_ = false;
    Engine::Animator* animator = nullptr;
};

// Adds an animator with the controller at `address` to `target` and routes its Color tracks to
// the Image and Text components of the objects they name. Null (and logged) when the controller
// cannot be loaded.
Engine::Animator* AddUIAnimator(Engine::GameObject* target, const std::string& address, const char* owner);

}  // namespace Mirth::Game
