// A passenger figure: its kind, the texture it wears, its waiting and walking animations, the
// step-by-step walk that waits for the walk animation's event, and the landing event of a fall.
// The figure has a standing view (animated) and a seated view, a kinematic rigid body and a box
// collider; falls and throws make the body dynamic. Also: the animation-event flag on the
// standing figure, and the decorative figure that dresses itself once.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Animation/Animator.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Routine.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Render/Texture.h"
#include "Engine/Rx/Rx.h"
#include "Game/Run/GameSceneEnums.h"
#include "Game/Taxi/TowerPassenger.h"

namespace Engine {
class GameObject;
class Renderer;
class Tween;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class PassengerTextures;

// Sits on the standing figure beside its animator; the walk animation raises the flag at the
// moment a step should move the body.
class PassengerAnimationEvent : public Engine::Component, public Engine::AnimationEventReceiver {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PassengerAnimationEvent";
    const char* TypeName() const override { return TypeFullName; }

    bool IsAnimationEvent() const { return isAnimationEvent_; }
    void SetIsAnimationEvent(bool v) { isAnimationEvent_ = v; }
    void ActivateMoveMotion() { isAnimationEvent_ = true; }
    void InActivateMoveMotion() { isAnimationEvent_ = false; }

    void Awake() override;
    void ReadFields(Engine::TemplateFieldReader&) {}

private:
    bool isAnimationEvent_ = false;
};

class PassengerCharacter : public TowerPassenger, public Engine::PhysicsListener {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PassengerCharacter";
    const char* TypeName() const override { return TypeFullName; }

    enum class Animation { Idle = 0, Wait1 = 1, Wait2 = 2, Walk1 = 3 };
    static const char* AnimationName(Animation a);
    // Seconds one 3-unit step of a looping walk takes, by kind.
    static constexpr float NormalStepTime = 0.4666667f;
    static constexpr float BigStepTime = 0.3166667f;
    static constexpr float StepLength = 3.0f;
    static float StepTime(GameSceneEnums::PassengerType type);

    // ---- set-up (the waiting line) ----
    void SetParam(GameSceneEnums::PassengerType type);
    // Every renderer of `renderers` wears tex as its main texture (its own material copy).
    void SetTexture(const Engine::TexturePtr& tex);
    // A waiting animation at a random point of its cycle, so a line does not move in step.
    void PlayWait();
    void PlayAnimation(Animation animation, int layer, float startTime);
    void Stand();
    void Sit();

    // ---- movement ----
    // Faces `to` and moves there in a straight line at constant speed; then runs action.
    void MoveTween(const Engine::Vector3& to, std::function<void()> action, float animationTime);
    // One animated step from `from` to `to`, started on the walk animation's event; a routine for
    // the caller to run (StartRoutine or co_await). Without a time it takes GetOnInterval.
    Engine::Routine Move(Engine::Vector3 from, Engine::Vector3 to, std::function<void()> action);
    Engine::Routine Move(Engine::Vector3 from, Engine::Vector3 to, std::function<void()> action, float animationTime);
    // Steps of StepLength towards `dir` (fixed at the start) while animationTime has not passed
    // since the start, then runs action.
    Engine::Routine MoveLoop(Engine::Vector3 dir, std::function<void()> action, float animationTime);

    // The first later collision with "Ground" or an untagged object; each call makes a new
    // one-shot subscription (ended with the passenger).
    Engine::Rx::Observable<Engine::Rx::Unit> OnGroundedObservable();

    Engine::Animator* StandAnimator() const { return animators.empty() ? nullptr : animators[0]; }
    PassengerAnimationEvent* AnimationEvent() const;
    Engine::Rigidbody* Rb() const;
    GameSceneEnums::PassengerType Type() const { return type_; }
    // The passenger's own subscriptions; released when it boards and when it is destroyed.
    Engine::Rx::CompositeDisposable& Disposable() { return *disposable; }
    bool IsStanding() const;
    int StepsTaken() const { return stepsTaken_; }

    // ---- engine ----
    void OnCollisionEnter(const Engine::Collision& collision) override;
    void OnDestroy() override;
    // "views" [stand, sit], "renderers", "animators", "rb" (optional, default: own).
    void ReadFields(Engine::TemplateFieldReader& r);

    std::vector<Engine::GameObject*> views;
    std::vector<Engine::Renderer*> renderers;
    std::vector<Engine::Animator*> animators;
    Engine::Rigidbody* rb = nullptr;

private:
    void FaceTowards(const Engine::Vector3& target);

    GameSceneEnums::PassengerType type_ = GameSceneEnums::PassengerType::None;
    Engine::Rx::EventStream<Engine::Rx::Unit> onGrounded;
    Engine::Rx::EventStream<std::string> onCollisionTag;
    std::shared_ptr<Engine::Rx::CompositeDisposable> disposable = std::make_shared<Engine::Rx::CompositeDisposable>();
    std::shared_ptr<Engine::Tween> moveTween_;
    int stepsTaken_ = 0;
};

// A passer-by that is only scenery: when made it draws one of its textures and a waiting
// animation, then removes this component.
class RandomPassenger : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.RandomPassenger";
    const char* TypeName() const override { return TypeFullName; }
    enum class AnimationType { Random = 0, Wait1 = 1, Wait2 = 2 };

    void Awake() override;
    // "textures" (PassengerTextures asset address, optional), "renderer", "animator" (optional),
    // "animationType" ("Random" | "Wait1" | "Wait2").
    void ReadFields(Engine::TemplateFieldReader& r);

    std::shared_ptr<PassengerTextures> textures;
    Engine::Renderer* renderer = nullptr;
    Engine::Animator* animator = nullptr;
    AnimationType animationType = AnimationType::Random;
};

}  // namespace Mirth::Game
