// Bookkeeping shared by the physics sources: what the world keeps per body and per collider.
// Internal to Engine/Physics (it exposes Bullet types).
#pragma once
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Engine/Physics/Obb.h"
#include "Engine/Physics/Physics.h"

namespace Engine {
namespace PhysicsDetail {

// Carried by every child box shape; read by Bullet's global callbacks, which therefore need no
// state of their own (several runtimes may exist at once).
struct ChildInfo {
    const uint32_t* masks = nullptr;
    int layer = 0;
    float friction = 0.6f;
    float restitution = 0.0f;
    Collider* collider = nullptr;
};

// The box of a collider in its body's frame (or in world space for a static collider).
struct BoxGeometry {
    Vector3 center{0.0f};
    Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 half{0.0f};
    int layer = 0;
    float friction = 0.6f;
    float restitution = 0.0f;
    bool solid = false;
    bool operator==(const BoxGeometry& o) const {
        return center == o.center && rotation == o.rotation && half == o.half && layer == o.layer &&
               friction == o.friction && restitution == o.restitution && solid == o.solid;
    }
};

enum class ObjectKind : int { Body = 1, Static = 2 };

struct ColliderRec {
    Collider* collider = nullptr;
    Handle<Collider> handle;
    Rigidbody* body = nullptr;  // attachment seen by the last sync
    bool attachmentKnown = false;
    BoxGeometry geometry;
    bool geometryKnown = false;
    uint64_t geometryVersion = ~0ull;  // the transform's Version() the geometry was computed at
    // World box of the trigger pass, kept while the transform and the hierarchy stand still.
    Obb worldBox;
    Vector3 worldLo{0.0f}, worldHi{0.0f};
    uint64_t worldBoxVersion = ~0ull;
    uint64_t worldBoxHierarchy = ~0ull;
    bool worldBoxKnown = false;
    // Place in the candidates of trigger pass sweepPass.
    size_t sweepSlot = 0;
    uint64_t sweepPass = 0;
    // A solid collider without a body is a static Bullet object of its own.
    std::unique_ptr<btRigidBody> staticObject;
    std::unique_ptr<btCompoundShape> staticShape;
    std::unique_ptr<btBoxShape> staticBox;
    Vector3 staticHalf{-1.0f};
    ChildInfo staticInfo;
    bool staticDirty = true;
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::vector<std::unique_ptr<ChildInfo>> infos;
    std::vector<Collider*> children;  // compound child index -> collider
    Vector3 unitInertia{0.0f};  // per unit mass
    Vector3 inertia{0.0f};
    int group = 0, mask = 0;
    bool shapeDirty = true;
    bool inWorld = false;
    uint64_t syncedVersion = ~0ull;
};

}  // namespace PhysicsDetail

}  // namespace Engine
