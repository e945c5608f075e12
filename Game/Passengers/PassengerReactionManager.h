// The physics of passengers leaving the roof the hard way: a sudden brake flings one forward and
// up, a crash throws one away from the vehicle hit (higher riders further), and both fall under
// extra gravity (PassengerSettings.Gravity times the world's) until they are destroyed.
#pragma once
#include <array>
#include <functional>

#include "Engine/Core/Math.h"

namespace Engine {
class Transform;
}

namespace Mirth::Game {

class IReadOnlyPassengerSettings;
class PassengerCharacter;

class PassengerReactionManager {
public:
    // Tuning read instead of the current game settings (tests).
    explicit PassengerReactionManager(const IReadOnlyPassengerSettings* settings = nullptr) : settings_(settings) {}

    // Detaches target, makes it dynamic and gives it the forward-and-up impulse; then action.
    void OnSuddenBraking(Engine::Transform* player, PassengerCharacter* target, const std::function<void()>& action);
    // Horizontal unit direction from `from` to `to`, plus collisionUpForce upwards.
    Engine::Vector3 CalcCollisionForce(const Engine::Transform& to, const Engine::Transform& from) const;
    // Detaches p, makes it dynamic and throws it along vec turned by a random angle in
    // [-futtobiAngle / 2, futtobiAngle / 2] about the up axis, scaled by CollisionFactor(idx).
    void OnCollision(PassengerCharacter* p, const Engine::Vector3& vec, int idx);
    // The impulse factor of a rider in tower layer idx: collisionForce + collisionAdditionalForce
    // * idx + 1.
    float CollisionFactor(int idx) const { return collisionForce + collisionAdditionalForce * static_cast<float>(idx) + 1.0f; }

    float futtobiAngle = 60.0f;
    float collisionUpForce = 2.0f;
    float collisionForce = 10.0f;
    float collisionAdditionalForce = 1.0f;
    float brakeForce = 25.0f;
    std::array<float, 2> brakeUpForceRange{20.0f, 30.0f};

private:
    void Detach(PassengerCharacter* p) const;
    void AddGravity(PassengerCharacter* p) const;
    float GravityFactor() const;

    const IReadOnlyPassengerSettings* settings_ = nullptr;
};

}  // namespace Mirth::Game
