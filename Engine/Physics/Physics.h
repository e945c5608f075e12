// Rigid bodies, box colliders, triggers and collision events for one runtime. Bullet 3 does the
// dynamics and contacts; trigger overlaps are our own deterministic oriented-box pass.
// Depends on Engine/Core; Bullet stays behind PhysicsWorld.cpp.
//
// Rules the game relies on:
//  - The rigid body of a collider is the nearest enabled Rigidbody at or above it; a collider
//    without one is static. Non-trigger boxes of a body form one compound shape.
//  - Each fixed step (Phase::Physics): transforms written since the last step (teleports,
//    LookAt, kinematic motion) go to Bullet, one stepSimulation(0.02, 0), dynamic poses are
//    written back, then the trigger pass, then trigger events (exits before enters, sorted by
//    collider ids), then collision enter/exit events.
//  - A trigger pair is an enabled trigger and an enabled collider that has a rigid body, or two
//    triggers of which at least one has a body; both sides on the same body never pair. The
//    layer matrix filters both contacts and triggers.
//  - A collider that is disabled, deactivated or destroyed (or marked for destruction) ends its
//    trigger pairs with one exit delivered to the other side only.
//  - Events go to the enabled PhysicsListener components of the collider's own object and of
//    the object of its rigid body (if different); of a pair, the side made first hears first.
//  - Collision enter/exit come from Bullet's contact manifolds, per collider pair with at least
//    one dynamic body; a collider that goes away ends its contacts without an exit.
//  - Forces and impulses are accumulated and applied at the next step: velocity() read right
//    after AddForce still shows the old value.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

class Collider;
class Rigidbody;
class PhysicsWorld;
namespace PhysicsDetail {
struct BodyRec;
struct ColliderRec;
}  // namespace PhysicsDetail

enum class ForceMode {
    Force,          // N, over the step: dv = F / m * dt
    Acceleration,   // m/s^2, over the step, independent of mass
    Impulse,        // N*s, at once: dv = J / m
    VelocityChange  // m/s, at once, independent of mass
};

// Axis locks in world axes.
enum RigidbodyConstraints : uint32_t {
    ConstraintsNone = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

struct ContactPoint {
    Vector3 point{0.0f};
    Vector3 normal{0.0f};   // from the other collider towards this one
    float separation = 0;   // negative while penetrating
};

// What a collider's side learns about a contact: everything refers to the other side.
struct Collision {
    Collider* collider = nullptr;     // the other collider
    Rigidbody* rigidbody = nullptr;   // its body, or null for a static collider
    Vector3 relativeVelocity{0.0f};   // this body's velocity minus the other's, after the step
    std::vector<ContactPoint> contacts;

    GameObject* gameObject() const;
    Transform* transform() const;
    const std::string& tag() const;
};

// Mix-in for components that want physics events.
class PhysicsListener {
public:
    virtual ~PhysicsListener() = default;
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
};

class Collider : public Component {
public:
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    // Friction and restitution of this collider; a contact uses the product of both sides, so
    // a frictionless ground (0) lets a body keep its speed.
    float friction() const { return friction_; }
    void SetFriction(float f);
    float restitution() const { return restitution_; }
    void SetRestitution(float r);
    int layer() const { return gameObject()->layer(); }

    // The nearest enabled rigid body at or above this collider, or null (static).
    Rigidbody* attachedRigidbody() const;

    // The world-space box: centre, rotation and half extents (local size x lossy scale).
    struct WorldBox {
        Vector3 center{0.0f};
        Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
        Vector3 halfExtents{0.0f};
    };
    virtual WorldBox GetWorldBox() const = 0;
    // Centre and half extents in this object's local space (before its scale).
    virtual Vector3 LocalCenter() const = 0;
    virtual Vector3 LocalSize() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;
    void Changed();

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;  // set while registered
    PhysicsDetail::ColliderRec* rec_ = nullptr;
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float restitution_ = 0.0f;
};

class BoxCollider : public Collider {
public:
    const Vector3& size() const { return size_; }
    void SetSize(const Vector3& s);
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& c);

    WorldBox GetWorldBox() const override;
    Vector3 LocalCenter() const override { return center_; }
    Vector3 LocalSize() const override { return size_; }
    const char* TypeName() const override { return "BoxCollider"; }

private:
    Vector3 size_{1.0f};
    Vector3 center_{0.0f};
};

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float mass);
    // Linear velocity (m/s) and angular velocity (rad/s, world axes); set writes Bullet at once.
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    // A kinematic body follows its transform; toggling keeps trigger pairs and zeroes velocity.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    // Damping fractions per second (Bullet's), clamped to [0, 1]; 0 by default.
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    uint32_t constraints() const { return constraints_; }
    void SetConstraints(uint32_t c);

    // Accumulated; applied at the next physics step. Ignored while kinematic.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);

    // The body's pose as the simulation sees it (the transform between steps).
    Vector3 position() const;
    Quaternion rotation() const;
    // Principal moments of inertia in the body's frame (from its solid boxes).
    Vector3 inertiaTensor() const;

    const char* TypeName() const override { return "Rigidbody"; }
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class Collider;
    struct Pending {
        Vector3 force{0.0f}, acceleration{0.0f}, impulse{0.0f}, velocityChange{0.0f};
        Vector3 torque{0.0f}, angularAcceleration{0.0f}, torqueImpulse{0.0f}, angularVelocityChange{0.0f};
    };
    Vector3 LinearFactor() const;
    Vector3 AngularFactor() const;

    PhysicsWorld* world_ = nullptr;  // set while registered
    PhysicsDetail::BodyRec* rec_ = nullptr;
    float mass_ = 1.0f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    float drag_ = 0.0f;
    float angularDrag_ = 0.0f;
    uint32_t constraints_ = ConstraintsNone;
    Vector3 velocity_{0.0f};         // used while not in the simulation
    Vector3 angularVelocity_{0.0f};
    Pending pending_;
};

// World-wide settings of the current runtime's physics.
class Physics {
public:
    static constexpr int LayerCount = 32;
    static Vector3 Gravity();
    static void SetGravity(const Vector3& g);
    // Whether colliders on layers a and b touch and trigger each other (all pairs by default).
    static void SetLayerCollision(int a, int b, bool collide);
    static bool GetLayerCollision(int a, int b);
    static void IgnoreLayerCollision(int a, int b, bool ignore = true) { SetLayerCollision(a, b, !ignore); }
};

// The per-runtime physics service (Runtime::GetService<PhysicsWorld>()); it runs itself from
// Phase::Physics and builds a fresh Bullet world after every scene load.
class PhysicsWorld : public Service {
public:
    explicit PhysicsWorld(Runtime& runtime);
    ~PhysicsWorld() override;

    // One fixed step (the hook calls it), in stages: push transforms, step Bullet, pull poses,
    // contacts, trigger pass, deliver events.
    void Step();

    Vector3 gravity() const { return gravity_; }
    void SetGravity(const Vector3& g);
    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;

    // FNV-1a over every simulated body's pose and velocities in registration order.
    uint64_t StateHash() const;
    size_t BodyCount() const;
    size_t ColliderCount() const;
    // Current trigger pairs as (lower id, higher id) collider instance ids.
    std::vector<std::pair<uint64_t, uint64_t>> TriggerPairs() const;
    // How many times a Bullet world was built (a fresh one per scene load).
    int WorldGeneration() const { return generation_; }
    // Contact manifolds and collision algorithms Bullet keeps in pools made with each world
    // (what is built outside the engine to compare with it uses the same).
    static constexpr int CollisionPoolSize = 256;

    struct Impl;

private:
    friend class Collider;
    friend class Rigidbody;
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void ColliderChanged(Collider* c);
    void BodySettingsChanged(Rigidbody* rb);
    void KinematicChanged(Rigidbody* rb);
    void WriteVelocity(Rigidbody* rb, const Vector3* linear, const Vector3* angular);
    void DeliverQueued(size_t index);

    // The stages of Step, in order.
    void PrepareWorld();
    void PushTransforms();
    void ResolveColliders();
    void SyncBodies();
    void RebuildBody(PhysicsDetail::BodyRec& body);
    void SyncStatics();
    void StepBullet();
    void PullPoses();
    void CollectContacts();
    void RunTriggerPass();
    void DeliverEvents();

    Runtime& runtime_;
    std::unique_ptr<Impl> impl_;
    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    uint32_t layerMasks_[Physics::LayerCount];
    Runtime::HookId hook_ = 0;
    uint64_t sceneCallback_ = 0;
    int generation_ = 0;
};

}  // namespace Engine
