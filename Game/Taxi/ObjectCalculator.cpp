/*
 * Works out the hit angle and the push direction from positions and the forward vector alone; the
 * Transform overloads only fetch these and pass them on.
 */
#include "Game/Taxi/ObjectCalculator.h"

#include "Engine/Core/Transform.h"

namespace Mirth::Game {

float ObjectCalculator::GetCollisionAngle(const Engine::Vector3& selfPos, const Engine::Vector3& selfForward,
                                          const Engine::Vector3& otherPos) const {
    // For self at (0, 2, 0) and other at (3, 9, 3) this is (3, 2, 3): the other car's height never
    // enters.
    Engine::Vector3 to{otherPos.x - selfPos.x, selfPos.y, otherPos.z - selfPos.z};
    return Engine::SignedAngle(selfForward, to, Engine::Vec3::up);
}

float ObjectCalculator::GetCollisionAngle(const Engine::Transform& self, const Engine::Transform& other) const {
    return GetCollisionAngle(self.position(), self.forward(), other.position());
}

Engine::Vector3 ObjectCalculator::GetHorizontalNormalizedVector(const Engine::Vector3& to,
                                                                const Engine::Vector3& from) const {
    // For to (3, 1, 4) and from (0, 5, 0) the difference is (3, 0, 4), giving (0.6, 0, 0.8).
    return Engine::Normalized(Engine::Vector3{to.x - from.x, 0.0f, to.z - from.z});
}

Engine::Vector3 ObjectCalculator::GetHorizontalNormalizedVector(const Engine::Transform& to,
                                                                const Engine::Transform& from) const {
    return GetHorizontalNormalizedVector(to.position(), from.position());
}

}  // namespace Mirth::Game
