// Rigidbody, Collider, BoxCollider, Collision and the Physics settings front.
#include <cmath>

#include "Engine/Core/Log.h"
#include "Engine/Physics/PhysicsInternal.h"

namespace Engine {
namespace {

// One NaN or infinite component fails the whole vector, so the setters below reject it outright
// and never store part of it.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Needs a current runtime, since the pointer is dereferenced at once. Components reach the world
// this way only to register; afterwards they go through their own world_.
PhysicsWorld& CurrentWorld() { return Runtime::Current()->GetService<PhysicsWorld>(); }

Vector3 ToGlm(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }

}  // namespace

// ---- Collision ----

GameObject* Collision::gameObject() const { return collider ? collider->gameObject() : nullptr; }
Transform* Collision::transform() const { return collider ? collider->transform() : nullptr; }
// Returns a reference, so the case without a collider needs a string that outlives the call; hence
// the static one.
const std::string& Collision::tag() const {
    static const std::string none;
    return collider ? collider->tag() : none;
}

// ---- Collider ----

void Collider::OnEnable() { CurrentWorld().AddCollider(this); }

// Removal goes to the world held in world_, not to the current runtime's, which may be a different
// one by now. A null world_ means there is nothing to leave.
void Collider::OnDisable() {
    if (world_) world_->RemoveCollider(this);
}

// Common last step of the setters: the field is already updated when the world is told. Outside a
// world only the field changes.
void Collider::Changed() {
    if (world_) world_->ColliderChanged(this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    Changed();
}

void Collider::SetFriction(float f) {
    // NaN < 0 is false, so the isfinite test is what stops a NaN here. Zero is accepted.
    if (!std::isfinite(f) || f < 0) {
        Log::Warning("Collider: friction must be a finite number >= 0, kept " + std::to_string(friction_));
        return;
    }
    friction_ = f;
    Changed();
}

void Collider::SetRestitution(float r) {
    if (!std::isfinite(r) || r < 0) {
        Log::Warning("Collider: restitution must be a finite number >= 0, kept " + std::to_string(restitution_));
        return;
    }
    restitution_ = r;
    Changed();
}

// Walks from the collider's own object up through its parents, and the nearest match wins. A
// Rigidbody whose rec_ is null is passed over, so a collider below such a body can still resolve
// to one higher up. Null when the chain has none.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = transform(); t; t = t->parent()) {
        for (auto& comp : t->gameObject()->components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb->rec_) return rb;
        }
    }
    return nullptr;
}

// ---- BoxCollider ----

void BoxCollider::SetSize(const Vector3& s) {
    if (!Finite(s)) {
        Log::Warning("BoxCollider: size must be finite; kept the old size on " + gameObject()->transform()->Path());
        return;
    }
    size_ = s;
    Changed();
}

void BoxCollider::SetCenter(const Vector3& c) {
    if (!Finite(c)) {
        Log::Warning("BoxCollider: centre must be finite; kept the old centre on " + gameObject()->transform()->Path());
        return;
    }
    center_ = c;
    Changed();
}

Collider::WorldBox BoxCollider::GetWorldBox() const {
    const Transform* t = transform();
    WorldBox b;
    b.center = t->TransformPoint(center_);
    b.rotation = t->rotation();
    // A mirrored object has a negative scale, and abs keeps the extents positive: size 2 with
    // scale -3 gives -6, then 6, then a half extent of 3.
    b.halfExtents = glm::abs(size_ * t->lossyScale()) * 0.5f;
    return b;
}

// ---- Rigidbody ----

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

void Rigidbody::OnEnable() { CurrentWorld().AddBody(this); }

void Rigidbody::OnDisable() {
    if (world_) world_->RemoveBody(this);
}

// One multiplier per axis, 0 for frozen and 1 for free: FreezePositionY alone gives (1, 0, 1).
Vector3 Rigidbody::LinearFactor() const {
    return Vector3((constraints_ & FreezePositionX) ? 0.0f : 1.0f, (constraints_ & FreezePositionY) ? 0.0f : 1.0f,
                   (constraints_ & FreezePositionZ) ? 0.0f : 1.0f);
}

Vector3 Rigidbody::AngularFactor() const {
    return Vector3((constraints_ & FreezeRotationX) ? 0.0f : 1.0f, (constraints_ & FreezeRotationY) ? 0.0f : 1.0f,
                   (constraints_ & FreezeRotationZ) ? 0.0f : 1.0f);
}

void Rigidbody::SetMass(float mass) {
    // Zero is refused as well as negative values, because Bullet treats a body of mass 0 as
    // static.
    if (!std::isfinite(mass) || mass <= 0) {
        Log::Warning("Rigidbody: mass must be > 0; kept " + std::to_string(mass_));
        return;
    }
    mass_ = mass;
    if (world_) world_->BodySettingsChanged(this);
}

Vector3 Rigidbody::velocity() const {
    // While a Bullet body exists its value is the current one; velocity_ only answers when there
    // is none.
    if (rec_ && rec_->body) return ToGlm(rec_->body->getLinearVelocity());
    return velocity_;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (!Finite(v)) {
        Log::Warning("Rigidbody: ignored a non-finite velocity on " + transform()->Path());
        return;
    }
    if (world_) {
        // The null argument stands for the angular velocity, which this call does not set.
        world_->WriteVelocity(this, &v, nullptr);
    } else {
        velocity_ = v;
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (rec_ && rec_->body) return ToGlm(rec_->body->getAngularVelocity());
    return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!Finite(w)) {
        Log::Warning("Rigidbody: ignored a non-finite angular velocity on " + transform()->Path());
        return;
    }
    if (world_) {
        world_->WriteVelocity(this, nullptr, &w);
    } else {
        angularVelocity_ = w;
    }
}

// Outside a world, a switch in either direction drops the stored velocities and all forces
// gathered so far. Setting the value it already has returns early and keeps them.
void Rigidbody::SetIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    if (world_) {
        world_->KinematicChanged(this);
    } else {
        velocity_ = Vector3(0.0f);
        angularVelocity_ = Vector3(0.0f);
        pending_ = {};
    }
}

void Rigidbody::SetUseGravity(bool use) {
    if (useGravity_ == use) return;
    useGravity_ = use;
    if (world_) world_->BodySettingsChanged(this);
}

void Rigidbody::SetDrag(float d) {
    // Unlike mass, a bad value is replaced rather than refused: 2.5 becomes 1, -1 becomes 0, and
    // NaN or infinity becomes 0. The isfinite test has to come first, since clamp would let NaN
    // through.
    drag_ = std::isfinite(d) ? std::clamp(d, 0.0f, 1.0f) : 0.0f;
    if (world_) world_->BodySettingsChanged(this);
}

void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = std::isfinite(d) ? std::clamp(d, 0.0f, 1.0f) : 0.0f;
    if (world_) world_->BodySettingsChanged(this);
}

void Rigidbody::SetConstraints(uint32_t c) {
    // Bits outside FreezeAll are dropped, so constraints_ only ever holds known flags.
    constraints_ = c & FreezeAll;
    if (world_) {
        world_->BodySettingsChanged(this);
        // Motion along a frozen axis stops at once.
        Vector3 v = velocity(), w = angularVelocity();
        // Both velocities are read back and written again, after constraints_ and the body
        // settings have changed, so the write happens under the new constraints.
        world_->WriteVelocity(this, &v, &w);
    }
}

// Applies nothing itself, only adds to pending_. Calls add up: two of (0, 5, 0) in the same mode
// leave (0, 10, 0). Each mode has its own sum because their units differ. A kinematic body ignores
// the call without a warning.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic_) return;
    if (!Finite(force)) {
        Log::Warning("Rigidbody: ignored a non-finite force on " + transform()->Path());
        return;
    }
    switch (mode) {
        case ForceMode::Force: pending_.force += force; break;
        case ForceMode::Acceleration: pending_.acceleration += force; break;
        case ForceMode::Impulse: pending_.impulse += force; break;
        case ForceMode::VelocityChange: pending_.velocityChange += force; break;
    }
}

// Angular counterpart of AddForce, with separate sums in the same pending_ record.
void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (isKinematic_) return;
    if (!Finite(torque)) {
        Log::Warning("Rigidbody: ignored a non-finite torque on " + transform()->Path());
        return;
    }
    switch (mode) {
        case ForceMode::Force: pending_.torque += torque; break;
        case ForceMode::Acceleration: pending_.angularAcceleration += torque; break;
        case ForceMode::Impulse: pending_.torqueImpulse += torque; break;
        case ForceMode::VelocityChange: pending_.angularVelocityChange += torque; break;
    }
}

Vector3 Rigidbody::position() const {
    // The body's own pose comes first; the transform answers only while there is no body, so the
    // two sources can differ.
    if (rec_ && rec_->body) return ToGlm(rec_->body->getWorldTransform().getOrigin());
    return transform()->position();
}

Quaternion Rigidbody::rotation() const {
    if (rec_ && rec_->body) {
        btQuaternion q = rec_->body->getWorldTransform().getRotation();
        // Quaternion takes w first, whereas Bullet's own constructor takes it last, so the order
        // here matters.
        return Quaternion(q.w(), q.x(), q.y(), q.z());
    }
    return transform()->rotation();
}

// A zero vector means that the body has no record, not that its inertia is zero.
Vector3 Rigidbody::inertiaTensor() const { return rec_ ? rec_->inertia : Vector3(0.0f); }

// ---- Physics ----

Vector3 Physics::Gravity() { return CurrentWorld().gravity(); }
void Physics::SetGravity(const Vector3& g) { CurrentWorld().SetGravity(g); }
void Physics::SetLayerCollision(int a, int b, bool collide) { CurrentWorld().SetLayerCollision(a, b, collide); }
bool Physics::GetLayerCollision(int a, int b) { return CurrentWorld().GetLayerCollision(a, b); }

}  // namespace Engine
