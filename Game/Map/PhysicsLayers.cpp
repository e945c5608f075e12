/*
 * Decides whether two layers collide and writes the answers into the physics engine's matrix.
 * Collide is a chain of tests in which the first match settles the pair, so their order matters;
 * Apply asks it about each pair that includes a game layer or Default.
 */
#include "Game/Map/PhysicsLayers.h"

#include "Engine/Physics/Physics.h"

namespace Mirth::Game {

namespace {
using L = PhysicsLayers;

bool IsGameLayer(int l) {
    switch (l) {
        case L::TaxiBody: case L::TaxiCheckPoint: case L::TaxiCrashTrigger: case L::Area:
        case L::CheckPoint: case L::Vehicle: case L::LaneTrigger: case L::Passenger: case L::Ground:
            return true;
        default:
            return false;
    }
}

bool Pair(int a, int b, int x, int y) { return (a == x && b == y) || (a == y && b == x); }
}  // namespace

bool PhysicsLayers::Collide(int a, int b) {
    // Unlisted layers count as Default: Collide(3, 9) is worked out as (0, 9) and gives false.
    if (!IsGameLayer(a)) a = Default;
    if (!IsGameLayer(b)) b = Default;
    // The trigger layers each see exactly one partner layer.
    if (a == TaxiCheckPoint || b == TaxiCheckPoint)
        return Pair(a, b, TaxiCheckPoint, Area) || Pair(a, b, TaxiCheckPoint, CheckPoint);
    // TaxiCheckPoint, the one partner of these two, was already handled above.
    if (a == Area || b == Area || a == CheckPoint || b == CheckPoint) return false;
    if (a == TaxiCrashTrigger || b == TaxiCrashTrigger) return Pair(a, b, TaxiCrashTrigger, Vehicle);
    if (a == LaneTrigger || b == LaneTrigger) return Pair(a, b, LaneTrigger, Vehicle);
    // Seated passengers ride on the taxi's roof: they must not push it.
    if (Pair(a, b, Passenger, TaxiBody)) return false;
    return true;
}

void PhysicsLayers::Apply() {
    for (int a = 0; a < Engine::Physics::LayerCount; ++a) {
        // Starting at a visits each unordered pair once.
        for (int b = a; b < Engine::Physics::LayerCount; ++b) {
            if (IsGameLayer(a) || IsGameLayer(b) || a == Default || b == Default)
                Engine::Physics::SetLayerCollision(a, b, Collide(a, b));
        }
    }
}

}  // namespace Mirth::Game
