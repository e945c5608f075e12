// Size and centre of the taxi's crash trigger box (carried by each taxi look), and the fixed
// crash impulse tables indexed by obstacle type - 1.
#pragma once
#include <array>

#include "Engine/Assets/JsonReader.h"
#include "Engine/Core/Math.h"

namespace Mirth::Game {

struct ColliderSettings {
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float scaleZ = 0.0f;
    float posX = 0.0f;
    float posY = 0.0f;
    float posZ = 0.0f;
    Engine::Vector3 Scale() const { return {scaleX, scaleY, scaleZ}; }
    Engine::Vector3 Pos() const { return {posX, posY, posZ}; }
};

void ReadJson(Engine::JsonReader& r, ColliderSettings& out);

// Crash impulse strengths by obstacle type - 1 (Normal, Truck, CargoTruck, SuperCar, MotorBike,
// PoliceCar). The ...ToPlayer tables push the taxi, the ...ToObstacle tables the vehicle.
struct CollisionParamaters {
    using Table = std::array<float, 6>;
    static constexpr Table torqueFromFrontToPlayer{20000, 20000, 20000, 40000, 10000, 10000};
    static constexpr Table torqueFromSideToPlayer{10000, 10000, 10000, 20000, 4000, 4000};
    static constexpr Table addForceToPlayer{20000, 20000, 20000, 20000, 2500, 20000};
    static constexpr Table torqueFromFrontToObstacle{20000, 5000, 5000, 20000, 0, 0};
    static constexpr Table torqueFromSideToObstacle{10000, 2500, 2500, 10000, 0, 0};
    static constexpr Table addForceToObstacle{15000, 5000, 5000, 20000, 0, 0};
};

}  // namespace Mirth::Game
