// What the taxi's crash needs of the vehicle it hit: the vehicle's obstacle type (which row of
// the crash tables applies) and its own crash reaction. Traffic vehicles implement this.
#pragma once
#include "Game/Run/GameSceneEnums.h"

namespace Engine {
class Collider;
}

namespace Mirth::Game {

class ICrashObstacle {
public:
    virtual ~ICrashObstacle() = default;
    virtual GameSceneEnums::ObstacleType CrashObstacleType() const = 0;
    // The vehicle's own reaction to hitting the taxi, given the taxi body's box collider.
    virtual void OnCollision(Engine::Collider& playerCollider) = 0;
};

}  // namespace Mirth::Game
