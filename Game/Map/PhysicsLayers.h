// Collision layers of the game's colliders and the layer matrix between them. Areas and check
// points see only the taxi's check-point collider, so the taxi body hears one enter and one exit
// per area; the crash trigger sees only vehicles.
#pragma once

namespace Mirth::Game {

struct PhysicsLayers {
    // Scenery, buildings and anything not listed below.
    static constexpr int Default = 0;
    // The taxi's solid body collider(s) on the body's rigid body: ground and vehicles.
    static constexpr int TaxiBody = 8;
    // The taxi's trigger tagged "PlayerCheckPointCollider": the one collider that route check
    // points, the camera's turning point, boarding/drop-off areas, wind zones and the
    // stop-tutorial point see.
    static constexpr int TaxiCheckPoint = 9;
    // The taxi's crash trigger (PlayerCharacter.isTriggerCollider): vehicles only.
    static constexpr int TaxiCrashTrigger = 10;
    // Boarding and drop-off areas, wind zones, the stop-tutorial point, the stop area.
    static constexpr int Area = 11;
    // Route check points and the camera's turning point.
    static constexpr int CheckPoint = 12;
    // Cross-traffic vehicles (solid box tagged "Obstacle").
    static constexpr int Vehicle = 13;
    // Lane edge points, stop lines and intersection volumes: vehicles only.
    static constexpr int LaneTrigger = 14;
    // Passenger figures (seated ones must not push the taxi).
    static constexpr int Passenger = 15;
    // Road and pavement colliders tagged "Ground".
    static constexpr int Ground = 16;

    // Writes the matrix into the current runtime's physics (Engine::Physics::SetLayerCollision).
    // Pairs that are not listed here keep the engine's default (they collide). Call once per
    // runtime before the run is built; the matrix survives scene loads.
    static void Apply();
    // Whether the matrix lets layers a and b meet (for checks and tests; no runtime needed).
    static bool Collide(int a, int b);
};

}  // namespace Mirth::Game
