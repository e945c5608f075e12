/*
 * Turns a seated passenger into a loose physics body. Both public reactions follow the same path:
 * free the figure from the taxi, give it one impulse, then start a routine on the passenger that
 * pulls it down harder. The freeing has to come first, because a kinematic body does not respond
 * to forces. A passenger without a rigidbody is still detached but is neither pushed nor pulled.
 */
#include "Game/Passengers/PassengerReactionManager.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Routine.h"
#include "Engine/Core/Transform.h"
#include "Engine/Physics/Physics.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

namespace {

// One push per physics step, for as long as the passenger exists (the routine is its own).
Engine::Routine ExtraGravity(Engine::Rigidbody* rb, float factor) {
    while (true) {
        // Acceleration mode leaves mass out, so heavy and light passengers gain the same extra
        // speed.
        rb->AddForce(Engine::Physics::Gravity() * factor, Engine::ForceMode::Acceleration);
        co_await Engine::NextFixedStep{};
    }
}

}  // namespace

float PassengerReactionManager::GravityFactor() const {
    return settings_ ? settings_->Gravity() : TaxiSettings::Current().PassengerSettings().Gravity();
}

void PassengerReactionManager::Detach(PassengerCharacter* p) const {
    p->transform()->SetParent(nullptr, true);
    if (auto* rb = p->Rb()) rb->SetIsKinematic(false);
}

void PassengerReactionManager::AddGravity(PassengerCharacter* p) const {
    if (auto* rb = p->Rb()) p->StartRoutine(ExtraGravity(rb, GravityFactor()));
}

void PassengerReactionManager::OnSuddenBraking(Engine::Transform* player, PassengerCharacter* target,
                                               const std::function<void()>& action) {
    if (!target) return;
    Detach(target);
    Engine::Vector3 forward = player ? player->forward() : Engine::Vec3::forward;
    float up = Engine::Random::Range(brakeUpForceRange[0], brakeUpForceRange[1]);
    // The vehicle's own pitch is ignored: heading (0, 0, 1) gives z = 25 and a y between 20 and 30
    // with the default tuning.
    if (auto* rb = target->Rb()) rb->AddForce({forward.x * brakeForce, up, forward.z * brakeForce}, Engine::ForceMode::Impulse);
    AddGravity(target);
    if (action) action();
}

Engine::Vector3 PassengerReactionManager::CalcCollisionForce(const Engine::Transform& to, const Engine::Transform& from) const {
    Engine::Vector3 d = to.position() - from.position();
    d.y = 0.0f;
    return Engine::Normalized(d) + Engine::Vector3(0.0f, collisionUpForce, 0.0f);
}

void PassengerReactionManager::OnCollision(PassengerCharacter* p, const Engine::Vector3& vec, int idx) {
    if (!p) return;
    Detach(p);
    float a = Engine::Random::Range(0.0f, futtobiAngle) - futtobiAngle / 2.0f;
    Engine::Vector3 turned = Engine::AngleAxis(a, Engine::Vec3::up) * vec;
    // The turn is about the up axis, so it leaves y alone, but the factor scales y too. With the
    // defaults, (0.6, 2, 0.8) unturned in layer 2 has factor 10 + 2 + 1 = 13 and becomes (7.8, 26,
    // 10.4).
    if (auto* rb = p->Rb()) rb->AddForce(turned * CollisionFactor(idx), Engine::ForceMode::Impulse);
    AddGravity(p);
}

}  // namespace Mirth::Game
