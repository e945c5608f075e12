/*
 * Turns a traffic obstacle from a driving body into a crashed one. A hit first switches off its
 * wheels and lights; then, for the types that react, the body is stopped and passed to
 * CarCollisionReactionManager with a force table. The bike also throws its rider, which becomes a
 * separate object and needs its own cleanup. Trigger callbacks track stop lines and intersections.
 */
#include "Game/Traffic/ObstacleCharacter.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Templates/Templates.h"
#include "Game/Settings/ColliderSettings.h"
#include "Game/Taxi/CarCollisionReactionManager.h"

namespace Mirth::Game {

// ---- base ----

void ObstacleChracterBase::SetParam(ObstacleType t, int lane, float speed) {
    // Clearing isCollision lets the object start over as uncrashed; wheels and lights that
    // OnCollision switched off are not turned back on here.
    type = t;
    laneIdx = lane;
    currentSpeed = speed;
    isCollision = false;
}

void ObstacleChracterBase::SetActiveLight(bool isShow) {
    if (lightRoot) lightRoot->SetActive(isShow);
}

Engine::BoxCollider* ObstacleChracterBase::Collider() const {
    if (!collider) collider = GetComponent<Engine::BoxCollider>();
    return collider;
}

float ObstacleChracterBase::BodyLength() const {
    Engine::BoxCollider* box = Collider();
    return box ? box->size().z : 0.0f;
}

void ObstacleChracterBase::OnCollision(Engine::Collider&) {
    if (wheels) wheels->SetActive(false);
    SetActiveLight(false);
}

void ObstacleChracterBase::CollisionReaction(Engine::Collider& other, const ForceTable& forceTbl) {
    isCollision = true;
    // Drops the driving speed first, so that the crash push starts from rest.
    if (rb) rb->SetVelocity(Engine::Vec3::zero);
    CarCollisionReactionManager manager;
    manager.CollisionReaction(*transform(), *other.transform(), forceTbl, *disposable);
}

void ObstacleChracterBase::OnTriggerEnter(Engine::Collider& other) {
    if (other.tag() == GameSceneTagList::StopLine) isStopLine = true;
    if (other.tag() == GameSceneTagList::InterSection) isInterSection = true;
}

void ObstacleChracterBase::OnTriggerExit(Engine::Collider& other) {
    if (other.tag() == GameSceneTagList::StopLine) isStopLine = false;
}

void ObstacleChracterBase::OnDestroy() { OnDestroyFunc(); }

void ObstacleChracterBase::OnDestroyFunc() { disposable->Dispose(); }

void ObstacleChracterBase::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("rb", rb);
    r.Ref("renderer", renderer);
    r.OptionalRef("wheels", wheels);
    r.OptionalRef("lightRoot", lightRoot);
}

// ---- cars and trucks ----

ObstacleChracterBase::ForceTable ObstacleCharacter::ForceTableOf(ObstacleType t) {
    // Type value 3 reads row 2, while 0 gives -1 and falls back to row 0. The range check uses the
    // first table's size, so the other two need at least as many rows.
    int row = static_cast<int>(t) - 1;
    if (row < 0 || row >= static_cast<int>(CollisionParamaters::torqueFromFrontToObstacle.size())) {
        Engine::Log::Warning("ObstacleCharacter: no crash forces for obstacle type " + std::to_string(static_cast<int>(t)) +
                             "; using the normal car's");
        row = 0;
    }
    const auto i = static_cast<std::size_t>(row);
    return {CollisionParamaters::torqueFromFrontToObstacle[i], CollisionParamaters::torqueFromSideToObstacle[i],
            CollisionParamaters::addForceToObstacle[i]};
}

void ObstacleCharacter::OnCollision(Engine::Collider& other) {
    ObstacleChracterBase::OnCollision(other);
    // These two lose their wheels and lights but get no push, and isCollision is not set here.
    if (type == ObstacleType::SuperCar || type == ObstacleType::PoliceCar) return;
    CollisionReaction(other, ForceTableOf(type));
}

// ---- motor bike ----

void ObstacleCharacterBike::OnCollision(Engine::Collider& other) {
    ObstacleChracterBase::OnCollision(other);
    CollisionReaction(other, BikeForceTable);
    if (riderModels[1]) riderModels[1]->SetActive(false);
    if (riderModels[0]) riderModels[0]->SetActive(true);
    if (Engine::GameObject* rider = riderRoot.Get()) {
        // Detached with its world pose kept, so the rider flies on its own instead of following
        // the bike.
        rider->transform()->SetParent(nullptr, true);
        if (auto* body = rider->GetComponent<Engine::Rigidbody>()) {
            // A kinematic body ignores forces, so this has to come before the impulses.
            body->SetIsKinematic(false);
            CarCollisionReactionManager manager;
            // Adding up to a horizontal (1, 0, 0) gives (1, 1, 0): a 45 degree launch with about
            // 1.41 times RiderImpulse.
            Engine::Vector3 away =
                manager.calc.GetHorizontalNormalizedVector(*transform(), *other.transform()) + Engine::Vec3::up;
            body->AddForce(away * RiderImpulse, Engine::ForceMode::Impulse);
            body->AddTorque(manager.CalcTorque(*transform(), *other.transform(), BikeForceTable),
                            Engine::ForceMode::Impulse);
        } else {
            Engine::Log::Warning("ObstacleCharacterBike: the rider has no rigid body; it stays where it is");
        }
    }
    if (Engine::BoxCollider* box = Collider()) {
        Engine::Vector3 size = box->size();
        box->SetSize({HitColliderWidth, size.y, size.z});
    }
}

// Both figures get the texture, so the swap from seated to thrown in OnCollision keeps the rider's
// look.
void ObstacleCharacterBike::SetRiderTexture(const Engine::TexturePtr& tex) {
    for (auto* model : riderModels) {
        if (!model) continue;
        if (auto* r = model->GetComponent<Engine::Renderer>()) r->material()->SetMainTexture(tex);
    }
}

// A rider still parented to the bike is left alone, as it is destroyed along with the bike's
// hierarchy.
void ObstacleCharacterBike::OnDestroyFunc() {
    ObstacleChracterBase::OnDestroyFunc();
    // Once thrown the rider is no longer a child of the bike and would outlive it.
    if (Engine::GameObject* rider = riderRoot.Get(); rider && rider->transform()->parent() != transform() &&
                                                       !rider->IsMarkedForDestroy()) {
        Engine::Destroy(rider);
    }
}

void ObstacleCharacterBike::ReadFields(Engine::TemplateFieldReader& r) {
    ObstacleChracterBase::ReadFields(r);
    std::vector<Engine::GameObject*> models;
    if (r.RefList("riderModels", models)) {
        // Order matters: OnCollision shows index 0 and hides index 1. With another count
        // riderModels keeps its previous content.
        if (models.size() != 2) {
            r.Fail("riderModels: needs two entries (thrown, seated)");
        } else {
            riderModels = {models[0], models[1]};
        }
    }
    r.Ref("riderRoot", riderRoot);
}

}  // namespace Mirth::Game
