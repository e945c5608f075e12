/*
 * Turns a hit between two cars into one torque impulse, one push impulse and a routine of extra
 * gravity on the target's rigid body. The collision angle chooses the torque axis, while the push
 * depends only on the two positions. The routine outlives the call and ends when the caller's
 * disposable is disposed or the body is gone.
 */
#include "Game/Taxi/CarCollisionReactionManager.h"

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Routine.h"
#include "Engine/Core/Transform.h"
#include "Engine/Physics/Physics.h"

namespace Mirth::Game {

namespace {

// While the car exists: gravity once more per physics step whenever it is at the threshold
// height or above; below it, polled once a frame.
Engine::Routine ExtraGravity(Engine::Handle<Engine::Rigidbody> rb) {
    // The first push comes whatever the height; only the later ones depend on it.
    if (auto* body = rb.Get()) body->AddForce(Engine::Physics::Gravity(), Engine::ForceMode::Acceleration);
    co_await Engine::NextFixedStep{};
    // The handle is asked again after every wait, since the body may be destroyed while the
    // routine is suspended.
    while (auto* body = rb.Get()) {
        if (body->transform()->position().y < CarCollisionReactionManager::ExtraGravityHeight) {
            co_await Engine::NextFrame{};
            continue;
        }
        body->AddForce(Engine::Physics::Gravity(), Engine::ForceMode::Acceleration);
        co_await Engine::NextFixedStep{};
    }
}

}  // namespace

Engine::Vector3 CarCollisionReactionManager::CalcTorque(const Engine::Transform& target, const Engine::Transform& other,
                                                        const std::array<float, 3>& forceTbl) const {
    float angle = calc.GetCollisionAngle(target, other);
    // With an angle of 20 the torque is -right * forceTbl[0]; with -90 it is -forward *
    // forceTbl[1].
    if (IsFrontHit(angle)) return -target.right() * forceTbl[0];
    float s = angle < 0.0f ? -1.0f : 1.0f;
    return s * target.forward() * forceTbl[1];
}

void CarCollisionReactionManager::CollisionReaction(Engine::Transform& target, const Engine::Transform& other,
                                                    const std::array<float, 3>& forceTbl,
                                                    Engine::Rx::CompositeDisposable& disposable) {
    auto* rb = target.gameObject()->GetComponentInParent<Engine::Rigidbody>();
    if (!rb) {
        Engine::Log::Warning("CarCollisionReactionManager: no rigid body at or above " + target.Path());
        return;
    }
    rb->AddTorque(CalcTorque(target, other, forceTbl), Engine::ForceMode::Impulse);
    // A horizontal unit vector from other to target plus up: 45 degrees upward and about 1.41 long
    // before forceTbl[2] scales it. With both cars at the same x and z only the upward part is
    // left.
    Engine::Vector3 push = calc.GetHorizontalNormalizedVector(target, other) + Engine::Vec3::up;
    rb->AddForce(push * forceTbl[2], Engine::ForceMode::Impulse);

    // A disposed collection stops the routine as soon as it is added.
    Engine::Handle<Engine::Rigidbody> handle(rb);
    Engine::RoutineId id = rb->StartRoutine(ExtraGravity(handle));
    if (id == 0) return;
    // Captures the handle, not the raw pointer, because the disposable may outlive the body.
    disposable.Add(Engine::Rx::MakeDisposable([handle, id] {
        if (auto* body = handle.Get()) body->StopRoutine(id);
    }));
}

}  // namespace Mirth::Game
