// The crash reaction shared by the taxi and the traffic: an impulse torque (pitch for a hit
// from the front, roll for a hit from the side), an impulse away from and above the other car,
// and extra gravity while the car is at height 1 or above, until the disposable is disposed.
#pragma once
#include <array>

#include "Engine/Rx/Disposable.h"
#include "Game/Taxi/ObjectCalculator.h"

namespace Engine {
class Collider;
class Transform;
}  // namespace Engine

namespace Mirth::Game {

class CarCollisionReactionManager {
public:
    // |angle| up to this many degrees is a hit from the front.
    static constexpr float FrontAngle = 30.0f;
    // At or above this height the car gets the world gravity once more per physics step.
    static constexpr float ExtraGravityHeight = 1.0f;

    // forceTbl = {front torque, side torque, push force}. The rigid body is the nearest one at
    // or above target; without one only a warning is logged. The extra-gravity routine is added
    // to disposable (a disposed collection stops it at once).
    void CollisionReaction(Engine::Transform& target, const Engine::Transform& other,
                           const std::array<float, 3>& forceTbl, Engine::Rx::CompositeDisposable& disposable);
    // A hit whose collision angle is within FrontAngle either way (the boundary included).
    static bool IsFrontHit(float angleDegrees) { return angleDegrees <= FrontAngle && angleDegrees >= -FrontAngle; }
    // The impulse torque for a hit of target by other.
    Engine::Vector3 CalcTorque(const Engine::Transform& target, const Engine::Transform& other,
                               const std::array<float, 3>& forceTbl) const;

    ObjectCalculator calc;
};

}  // namespace Mirth::Game
