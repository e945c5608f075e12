// Geometry of a crash: the side from which a car was hit and the horizontal push direction.
#pragma once
#include "Engine/Core/Math.h"

namespace Engine {
class Transform;
}

namespace Mirth::Game {

class ObjectCalculator {
public:
    // Signed angle (degrees) about world up from self's forward to
    // (other.x - self.x, self.y, other.z - self.z). The middle component is self's own height,
    // not a difference: the tables were tuned with it.
    float GetCollisionAngle(const Engine::Transform& self, const Engine::Transform& other) const;
    float GetCollisionAngle(const Engine::Vector3& selfPos, const Engine::Vector3& selfForward,
                            const Engine::Vector3& otherPos) const;
    // normalize(to.x - from.x, 0, to.z - from.z); zero when the two points share x and z.
    Engine::Vector3 GetHorizontalNormalizedVector(const Engine::Vector3& to, const Engine::Vector3& from) const;
    Engine::Vector3 GetHorizontalNormalizedVector(const Engine::Transform& to, const Engine::Transform& from) const;
};

}  // namespace Mirth::Game
