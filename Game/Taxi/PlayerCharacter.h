// The physical taxi: rigid body, colliders, the roof container of the passenger tower, wheels,
// lights and effects from its look. Turns trigger events into the game's streams (crash,
// boarding and drop-off areas, stop-tutorial point, wind zones), sways the tower, switches
// lights and effects, and throws itself around when it crashes.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/TrailRenderer.h"
#include "Engine/Rx/Rx.h"
#include "Game/Run/GameSceneEnums.h"
#include "Game/Taxi/TowerPassenger.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class PlayerView;
class TaxiViewSetting;
class PassengerCharacter;  // Game/Passengers; derives from TowerPassenger

class PlayerCharacter : public Engine::Component, public Engine::PhysicsListener {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerCharacter";
    const char* TypeName() const override { return TypeFullName; }

    using Unit = Engine::Rx::Unit;
    using Seats = std::array<Engine::Handle<TowerPassenger>, 4>;
    // Layers of seats made by Initialize (more than any run fills).
    static constexpr int SeatLayerCount = 60;

    // The body's resting height.
    static constexpr float DefaultPosY() { return 0.8f; }

    Engine::Rigidbody* Rb() const { return rb; }
    Engine::Transform* PassengerContainer() const { return passengerContainer; }
    // [layer][seat]; an empty seat holds a null handle.
    std::vector<Seats>& GetOnPassengers() { return getOnPassengers; }
    const std::vector<Seats>& GetOnPassengers() const { return getOnPassengers; }
    // The seated figure at [layer][seat] as the passenger side's type (null when empty).
    template <class T = PassengerCharacter>
    T* GetOnPassenger(int layer, int seat) const {
        if (layer < 0 || layer >= static_cast<int>(getOnPassengers.size()) || seat < 0 || seat >= 4) return nullptr;
        return static_cast<T*>(getOnPassengers[layer][seat].Get());
    }
    static const std::array<Engine::Vector3, 4>& ContainerPosList();
    bool IsRideArea() const { return isRideArea_; }
    bool IsGetOffArea() const { return isGetOffArea_; }
    bool IsWindArea() const { return isWindArea_; }
    Engine::BoxCollider* CrashTrigger() const { return isTriggerCollider; }
    // The solid box of the body (what a vehicle's own crash reaction is given).
    Engine::BoxCollider* BodyCollider() const;
    const std::vector<Engine::TrailRenderer*>& Trails() const { return trails; }
    const std::vector<Engine::GameObject*>& LightRoots() const { return lightRoots; }
    Engine::GameObject* Wheels() const { return wheels; }
    Engine::GameObject* GasParticle() const { return GasParticleRoot; }
    Engine::ParticleSystem* WindParticle() const { return windPrticle; }
    const std::vector<Engine::ParticleSystem*>& SparkParticles() const { return sparkPrticles; }

    // ---- set-up (the generator) ----
    // Takes the effects of the look, places the roof container and sizes the crash trigger from
    // the setting, collects the trails, makes the seat layers and starts listening to triggers.
    void Initialize(PlayerView& view, const TaxiViewSetting& setting);

    // ---- streams ----
    Engine::Rx::Observable<Engine::Collider*> OnPlayerObstacleCollisionAsObservable() const {
        return onCollisionObstacle.AsObservable();
    }
    Engine::Rx::Observable<Unit> OnSuddenBrakeAsObservable() const { return onSuddenBrake.AsObservable(); }
    Engine::Rx::EventStream<Unit>& OnSuddenBrake() { return onSuddenBrake; }
    Engine::Rx::Observable<Unit> OnEnterGetOnAreaObservable() const { return onEnterGetOnArea.AsObservable(); }
    Engine::Rx::Observable<Unit> OnExitGetOnAreaObservable() const { return onExitGetOnArea.AsObservable(); }
    Engine::Rx::Observable<Unit> OnEnterGetOffAreaObservable() const { return onEnterGetOffArea.AsObservable(); }
    Engine::Rx::Observable<Unit> OnEnterTutorialPoint() const { return onEnterTutorialPoint.AsObservable(); }

    // ---- driving state ----
    // Sways every occupied seat of layers 1 and up by sin(game time) * shakeCurve(layer).
    void Shake();
    // Wheels hidden, lights, wind particle and trails off, then the crash reaction against the
    // vehicle that owns `other`.
    void OnCollision(Engine::Collider& other);
    // After a continue: exhaust on, headlights at night only, wheels shown, velocity zero, the
    // running crash reaction stopped.
    void ReStart();
    void SetActiveGas(bool isShow);
    void SetActiveLight(bool isShow);
    void PlaySparcParticle();
    void SetActiveWindParticle(bool isActive);
    void SetActiveTrailEmitting(bool isActive);
    // Headlights on exactly at night; every brake trail takes the colour of the time of day.
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time);

    // ---- engine ----
    void Awake() override;
    void OnDestroy() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerExit(Engine::Collider& other) override;
    void ReadFields(Engine::TemplateFieldReader& r);
    // Crash-trigger enters (relayed from the trigger's own object).
    void OnCrashTriggerEnter(Engine::Collider& other);

    // ---- fields (template) ----
    Engine::Rigidbody* rb = nullptr;
    Engine::Transform* passengerContainer = nullptr;
    Engine::Curve shakeCurve;
    Engine::BoxCollider* isTriggerCollider = nullptr;
    Engine::GameObject* wheels = nullptr;
    std::vector<Engine::Color> brakeTrailColors;  // by SpanOfTime

    // ---- from the look ----
    Engine::GameObject* GasParticleRoot = nullptr;
    std::vector<Engine::GameObject*> lightRoots;
    std::vector<Engine::ParticleSystem*> sparkPrticles;
    Engine::ParticleSystem* windPrticle = nullptr;
    std::vector<Engine::TrailRenderer*> trails;

private:
    void CollisionReaction(Engine::Collider& other);

    std::vector<Seats> getOnPassengers;
    Engine::Rx::EventStream<Engine::Collider*> onCollisionObstacle;
    Engine::Rx::EventStream<Unit> onSuddenBrake;
    Engine::Rx::EventStream<Unit> onEnterGetOnArea;
    Engine::Rx::EventStream<Unit> onExitGetOnArea;
    Engine::Rx::EventStream<Unit> onEnterGetOffArea;
    Engine::Rx::EventStream<Unit> onEnterTutorialPoint;
    std::shared_ptr<Engine::Rx::CompositeDisposable> disposable = std::make_shared<Engine::Rx::CompositeDisposable>();
    bool isRideArea_ = false;
    bool isGetOffArea_ = false;
    bool isWindArea_ = false;
    bool listening_ = false;
};

}  // namespace Mirth::Game
