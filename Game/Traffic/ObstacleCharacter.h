// A cross-traffic vehicle: the physics body the spawner drives along its lane, the zones it is in
// (stop line, intersection), and what happens when the taxi hits it. Cars and trucks are
// ObstacleCharacter; the motor bike (ObstacleCharacterBike) also throws its rider.
#pragma once
#include <array>
#include <memory>

#include "Engine/Core/Component.h"
#include "Engine/Core/Object.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Render/Texture.h"
#include "Engine/Rx/Disposable.h"
#include "Game/Run/GameSceneEnums.h"
#include "Game/Taxi/CrashObstacle.h"

namespace Engine {
class Renderer;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class ObstacleChracterBase : public Engine::Component, public Engine::PhysicsListener, public ICrashObstacle {
public:
    using ObstacleType = GameSceneEnums::ObstacleType;
    using ForceTable = std::array<float, 3>;

    ObstacleChracterBase() : disposable(std::make_shared<Engine::Rx::CompositeDisposable>()) {}

    void SetParam(ObstacleType type, int laneIdx, float currentSpeed);
    // Head lights on or off.
    void SetActiveLight(bool isShow);
    // The taxi hit this vehicle; other is the taxi's body box. The base hides the wheels and
    // switches the lights off.
    void OnCollision(Engine::Collider& other) override;
    ObstacleType CrashObstacleType() const override { return type; }

    Engine::Rigidbody* Rb() const { return rb; }
    Engine::Renderer* Renderer() const { return renderer; }
    ObstacleType Type() const { return type; }
    int LaneIdx() const { return laneIdx; }
    bool IsInterSection() const { return isInterSection; }
    bool IsStopLine() const { return isStopLine; }
    bool IsCollision() const { return isCollision; }
    float CurrentSpeed() const { return currentSpeed; }
    void SetCurrentSpeed(float v) { currentSpeed = v; }
    // The z size of the vehicle's own box collider (0 without one).
    float BodyLength() const;
    Engine::BoxCollider* Collider() const;
    // The lights' object (null when the model has none).
    Engine::GameObject* LightRoot() const { return lightRoot; }
    Engine::GameObject* Wheels() const { return wheels; }

    // "StopLine" zones set isStopLine while inside; an "InterSection" zone sets isInterSection
    // for good.
    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerExit(Engine::Collider& other) override;
    void OnDestroy() override;

    // "rb", "renderer", "wheels", "lightRoot" (references).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Rigidbody* rb = nullptr;
    Engine::Renderer* renderer = nullptr;
    Engine::GameObject* wheels = nullptr;
    Engine::GameObject* lightRoot = nullptr;

protected:
    // Stops driving, halts the body and knocks it away with forceTbl (front torque, side torque,
    // push) from other's position.
    void CollisionReaction(Engine::Collider& other, const ForceTable& forceTbl);
    void SetIsCollision(bool v) { isCollision = v; }
    virtual void OnDestroyFunc();

    ObstacleType type = ObstacleType::Normal;
    int laneIdx = 0;
    bool isInterSection = false;
    bool isStopLine = false;
    std::shared_ptr<Engine::Rx::CompositeDisposable> disposable;

private:
    mutable Engine::BoxCollider* collider = nullptr;
    float currentSpeed = 0.0f;
    bool isCollision = false;
};

// Cars and trucks. A super car or police car loses its wheels and lights when hit but drives on.
class ObstacleCharacter : public ObstacleChracterBase {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ObstacleCharacter";
    const char* TypeName() const override { return TypeFullName; }

    void OnCollision(Engine::Collider& other) override;
    // Front torque, side torque and push of a type from the crash tables (row type - 1).
    static ForceTable ForceTableOf(ObstacleType type);
};

// The motor bike with its rider, who is thrown off when the taxi hits the bike.
class ObstacleCharacterBike : public ObstacleChracterBase {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ObstacleCharacterBike";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr ForceTable BikeForceTable{20000.0f, 8000.0f, 8000.0f};
    static constexpr float RiderImpulse = 5000.0f;
    static constexpr float HitColliderWidth = 0.5f;

    void OnCollision(Engine::Collider& other) override;
    // Every rider model wears tex.
    void SetRiderTexture(const Engine::TexturePtr& tex);
    Engine::GameObject* RiderRoot() const { return riderRoot.Get(); }

    // ObstacleChracterBase's fields plus "riderModels" (two references: thrown, seated) and
    // "riderRoot" (the rider's object with its own kinematic rigid body).
    void ReadFields(Engine::TemplateFieldReader& r);

    std::array<Engine::GameObject*, 2> riderModels{nullptr, nullptr};
    Engine::Handle<Engine::GameObject> riderRoot;

protected:
    void OnDestroyFunc() override;
};

}  // namespace Mirth::Game
