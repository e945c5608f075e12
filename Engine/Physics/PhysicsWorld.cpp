// The physics service: mirrors registered bodies and colliders into a Bullet world, steps it,
// writes dynamic poses back, runs the trigger pass and delivers events.
#include "Engine/Physics/PhysicsInternal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/Log.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Physics/Obb.h"

namespace Engine {

using namespace PhysicsDetail;

namespace {

btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 ToGlm(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
// Bullet takes w last while Quaternion takes it first, so the components are passed by name in
// both directions; copying them in storage order would scramble rotations.
btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quaternion ToGlm(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

const ChildInfo* InfoOf(const btCollisionShape* s) {
    return s ? static_cast<const ChildInfo*>(s->getUserPointer()) : nullptr;
}

// Exact layer filter between two child boxes, run by Bullet after its broadphase has let the two
// objects through on their combined masks. A shape without a ChildInfo is let through.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    const ChildInfo* a = InfoOf(s0);
    const ChildInfo* b = InfoOf(s1);
    if (!a || !b || !a->masks) return true;
    // One row is enough because SetLayerCollision keeps the matrix symmetric. Both layers went
    // through ClampLayer, so the shift stays within 0 to 31.
    return ((a->masks[a->layer] >> b->layer) & 1u) != 0;
}

// Replaces the friction and restitution Bullet combined from the two objects with the product of
// the two child boxes' values. Bullet calls it for objects flagged CF_CUSTOM_MATERIAL_CALLBACK,
// which both RebuildBody and SyncStatics set. Friction 0.6 against 0.5 gives 0.3, and 0 on either
// side gives 0.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                  int, int) {
    const ChildInfo* a = InfoOf(w0->getCollisionShape());
    const ChildInfo* b = InfoOf(w1->getCollisionShape());
    if (a && b) {
        cp.m_combinedFriction = a->friction * b->friction;
        cp.m_combinedRestitution = a->restitution * b->restitution;
    }
    return true;
}

// A layer outside the matrix counts as layer 0, so that it can index layerMasks_ and be used as a
// shift.
int ClampLayer(int layer) {
    if (layer < 0 || layer >= Physics::LayerCount) return 0;
    return layer;
}

// The collider's box relative to `frame` (a body's transform, or null for world space),
// composed from local poses so that a body moving never changes the result's bits.
BoxGeometry ComputeGeometry(const Collider* c, const Transform* frame) {
    BoxGeometry g;
    Vector3 p = c->LocalCenter();
    Quaternion r = IdentityRotation();
    Vector3 scale{1.0f};
    // Climbs from the collider towards the frame, applying scale, then rotation, then translation
    // at each level. A centre of (0.5, 0, 0) under local scale 2 and local position (1, 0, 0)
    // becomes (2, 0, 0). With a null frame the climb goes on to the root and the result is in
    // world space.
    for (const Transform* t = c->transform(); t && t != frame; t = t->parent()) {
        p = t->localRotation() * (t->localScale() * p) + t->localPosition();
        r = t->localRotation() * r;
        scale *= t->localScale();
    }
    // The frame's rotation and position are left out because the Bullet body carries them. Its
    // scale has no place in a rigid pose, so it is baked into the box here.
    if (frame) {
        Vector3 fs = frame->lossyScale();
        p *= fs;
        scale *= fs;
    }
    g.center = p;
    g.rotation = r;
    // The absolute value keeps a mirrored scale from giving a negative extent: size 1 under scale
    // -2 gives a half extent of 1.
    g.half = glm::abs(c->LocalSize() * scale) * 0.5f;
    g.layer = ClampLayer(c->layer());
    g.friction = c->friction();
    g.restitution = c->restitution();
    g.solid = !c->isTrigger();
    return g;
}

// The caller owns the result. Only the shape gets the clamped size; BoxGeometry and staticHalf
// keep the unclamped one, so comparisons between them still match.
btBoxShape* MakeBox(const Vector3& half) {
    // Bullet cannot hold a flat box; a sliver keeps a zero-thickness collider usable.
    Vector3 h = glm::max(half, Vector3(1e-4f));
    return new btBoxShape(ToBt(h));
}

// A Bullet pose has no scale; that part is already in the boxes from ComputeGeometry.
btTransform PoseOf(const Transform* t) {
    return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

int Depth(const Transform* t) {
    int d = 0;
    for (const Transform* p = t->parent(); p; p = p->parent()) ++d;
    return d;
}

// Folds the bytes in one at a time, xor before multiply, so the result depends on their order and
// exact bits: 0.0 and -0.0 hash differently although they compare equal.
void HashBytes(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
}
// Copies the three components out because a btVector3 also holds a fourth value that is no part of
// the state.
void HashVec(uint64_t& h, const btVector3& v) {
    float f[3] = {v.x(), v.y(), v.z()};
    HashBytes(h, f, sizeof f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct PhysicsWorld::Impl {
    // ida is the lower instance id and a is its collider. Ordering and equality look at the ids
    // alone, which makes the sorted order the same from run to run, unlike an order by pointer.
    struct TriggerPair {
        uint64_t ida, idb;
        Collider* a;
        Collider* b;
        bool operator<(const TriggerPair& o) const { return ida != o.ida ? ida < o.ida : idb < o.idb; }
        bool operator==(const TriggerPair& o) const { return ida == o.ida && idb == o.idb; }
    };
    struct CollisionPair {
        uint64_t ida, idb;
        Collider* a;
        Collider* b;
        std::vector<ContactPoint> contacts;  // normals point from b towards a
        bool operator<(const CollisionPair& o) const { return ida != o.ida ? ida < o.ida : idb < o.idb; }
    };
    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
    // One queued notification for a pair. The handles are made from the pointers at construction,
    // while both colliders are still live objects, and later tell whether the pointers may be
    // followed.
    struct Event {
        Event(EventKind k, uint64_t a_, uint64_t b_, Collider* ca, Collider* cb)
            : kind(k), ida(a_), idb(b_), a(ca), b(cb), ha(ca), hb(cb) {}
        EventKind kind;
        uint64_t ida, idb;
        Collider* a;  // compared by value; dereferenced only while its handle is alive
        Collider* b;
        Handle<Collider> ha, hb;
        // Which sides still get the event. RemoveCollider clears the side of a collider that goes
        // away.
        bool toA = true, toB = true;
        // Set on a trigger enter whose pair ended before it was delivered; DeliverQueued then
        // skips it.
        bool cancelled = false;
        std::vector<ContactPoint> contacts;
    };

    // Each of these is used by the ones declared after it. Members are destroyed in reverse, so
    // the world goes before the solver, broadphase and dispatcher it points to; DestroyWorld
    // resets them in the same order.
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    // Records are held by pointer so that their addresses survive growth of the vector: the
    // components' rec_ and Bullet's user pointers refer to them directly.
    std::vector<std::unique_ptr<ColliderRec>> colliders;  // registration order
    std::vector<std::unique_ptr<BodyRec>> bodies;         // registration order
    std::vector<TriggerPair> triggerPairs;                // sorted
    std::vector<CollisionPair> collisionPairs;            // sorted

    // A collider seen by the trigger pass, with its cached world box.
    struct Candidate {
        Vector3 lo{0.0f}, hi{0.0f};
        uint64_t id = 0;
        Collider* c = nullptr;
        Rigidbody* body = nullptr;
        ColliderRec* rec = nullptr;
        const Obb* box = nullptr;
        int layer = 0;
        bool trigger = false;
    };

    // Scratch of one step, kept to spare the allocations.
    std::vector<CollisionPair> touching;
    std::vector<std::vector<ContactPoint>> contactPool;  // emptied lists, capacity kept
    std::vector<TriggerPair> overlapping;
    std::vector<Candidate> candidates;  // in the order of the last trigger pass
    std::vector<Candidate> newcomers;
    uint64_t sweepPass = 1;  // trigger passes run, plus one
    size_t sweepCount = 0;   // candidates of the last pass
    std::vector<BodyRec*> dynamicScratch;
    std::vector<int> depthScratch;

    // Attachments are looked up again when a body comes or goes or a parent changes.
    uint64_t bodyEpoch = 0;
    // The all-ones start values match no real counter, so the first step looks up the attachment
    // of every collider.
    uint64_t resolvedBodyEpoch = ~0ull;
    uint64_t resolvedHierarchy = ~0ull;

    // Events waiting for delivery. While dispatching is set, entries up to dispatchIndex are done
    // or in progress, and anything appended is reached by the loop already running.
    std::vector<Event> queue;
    size_t dispatchIndex = 0;
    bool dispatching = false;
    // The layer matrix changed. SyncBodies and SyncStatics both act on it in the next step, and
    // the latter clears it.
    bool filtersDirty = false;
    bool rebuildWorld = false;

    void CreateWorld(const Vector3& gravity) {
        // Bullet writes through its pools when it makes them (by default 4096 manifolds, some
        // 4 MB, for every world); a run holds a few dozen at once, and when a pool runs out
        // Bullet takes more from the heap, with the same results.
        btDefaultCollisionConstructionInfo pools;
        pools.m_defaultMaxPersistentManifoldPoolSize = CollisionPoolSize;
        pools.m_defaultMaxCollisionAlgorithmPoolSize = CollisionPoolSize;
        config = std::make_unique<btDefaultCollisionConfiguration>(pools);
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
        world->setGravity(ToBt(gravity));
        btContactSolverInfo& info = world->getSolverInfo();
        info.m_numIterations = 10;
        // A random constraint order would make the same scene settle differently from run to run.
        info.m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
        // Refreshes the bounds of objects Bullet regards as inactive too. SyncStatics moves a
        // static object by writing its pose without adding it again, and relies on this for the
        // broadphase to notice.
        world->setForceUpdateAllAabbs(true);
    }

    // Removes every Bullet object and the world; the next sync rebuilds from the registry.
    void DestroyWorld(bool keepVelocities) {
        for (auto& b : bodies) {
            if (b->body) {
                // Saved in the component, from where RebuildBody reads them when it creates the
                // new Bullet body. Without this, objects kept across a scene load would stop dead.
                if (keepVelocities) {
                    b->rb->velocity_ = ToGlm(b->body->getLinearVelocity());
                    b->rb->angularVelocity_ = ToGlm(b->body->getAngularVelocity());
                }
                if (b->inWorld) world->removeRigidBody(b->body.get());
            }
            b->inWorld = false;
            // The body goes before its shape, the shape before its boxes and the boxes before the
            // infos they point to, so nothing is freed while still referred to.
            b->body.reset();
            b->shape.reset();
            b->boxes.clear();
            b->infos.clear();
            b->children.clear();
            b->shapeDirty = true;
            b->syncedVersion = ~0ull;
        }
        for (auto& c : colliders) DropStatic(*c);
        // Contacts that persist into the new world are therefore reported as fresh enters. Trigger
        // pairs are left alone, as they do not come from Bullet, so an ongoing overlap raises no
        // second enter.
        collisionPairs.clear();
        world.reset();
        solver.reset();
        broadphase.reset();
        dispatcher.reset();
        config.reset();
    }

    // Takes the object out of the world before freeing it, then frees the compound before the box
    // inside it. Does no harm when there is no static object, and leaves the record marked for a
    // rebuild.
    void DropStatic(ColliderRec& c) {
        if (c.staticObject && world) world->removeRigidBody(c.staticObject.get());
        c.staticObject.reset();
        c.staticShape.reset();
        c.staticBox.reset();
        c.staticDirty = true;
    }

    ColliderRec* RecOf(const Collider* c) const { return c ? c->rec_ : nullptr; }
    BodyRec* RecOf(const Rigidbody* rb) const { return rb ? rb->rec_ : nullptr; }

    // Starts at the collider's own object and climbs, so the nearest body wins. A set rec_ means
    // the body is registered; one that is not is passed over in favour of an ancestor's.
    static Rigidbody* FindBody(const Collider* c) {
        for (const Transform* t = c->transform(); t; t = t->parent()) {
            for (auto& comp : t->gameObject()->components()) {
                auto* rb = dynamic_cast<Rigidbody*>(comp.get());
                if (rb && rb->rec_) return rb;
            }
        }
        return nullptr;
    }

    // A collider that still takes part: registered and not on its way out.
    static bool Present(const Collider* c) {
        return c && c->rec_ && !c->IsMarkedForDestroy() && !c->gameObject()->IsMarkedForDestroy();
    }
    // The handle is tested first because c may point to a destroyed collider, and Present would
    // read through it.
    static bool Alive(const Collider* c, const Handle<Collider>& h) { return h.Alive() && Present(c); }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Runtime& runtime) : runtime_(runtime), impl_(std::make_unique<Impl>()) {
    for (auto& m : layerMasks_) m = 0xFFFFFFFFu;
    // These are process-wide Bullet pointers that each new PhysicsWorld sets to the same
    // functions. That works for several runtimes because the functions take what they need from
    // the ChildInfo of the shapes.
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
    gContactAddedCallback = &ContactAdded;
    impl_->CreateWorld(gravity_);
    generation_ = 1;
    hook_ = runtime_.AddHook(Phase::Physics, 0, [this] { Step(); });
    // Every scene load starts from a fresh Bullet world; objects kept across the load are
    // added again in registration order.
    sceneCallback_ = runtime_.scenes().OnSceneLoaded([this](const std::string&) { impl_->rebuildWorld = true; });
}

// Unhooks first so that neither a step nor a scene callback can arrive during teardown, then
// clears the back pointers so that components outliving the service hold nothing into it.
// Velocities are not saved, so DestroyWorld does not touch the Rigidbody components.
PhysicsWorld::~PhysicsWorld() {
    runtime_.RemoveHook(hook_);
    runtime_.scenes().Unsubscribe(sceneCallback_);
    for (auto& c : impl_->colliders) {
        c->collider->rec_ = nullptr;
        c->collider->world_ = nullptr;
    }
    for (auto& b : impl_->bodies) {
        b->rb->rec_ = nullptr;
        b->rb->world_ = nullptr;
    }
    impl_->DestroyWorld(false);
}

// Counts registrations, not Bullet objects: a body enabled since the last step is included
// although its Bullet body is not built until the next one.
size_t PhysicsWorld::BodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::ColliderCount() const { return impl_->colliders.size(); }

void PhysicsWorld::SetGravity(const Vector3& g) {
    gravity_ = g;
    if (impl_->world) impl_->world->setGravity(ToBt(g));
    // Bodies are created with BT_DISABLE_WORLD_GRAVITY, so the world's setting does not reach
    // them. Each carries its own gravity, which is how useGravity works per body.
    for (auto& b : impl_->bodies) {
        if (b->body) b->body->setGravity(b->rb->useGravity() ? ToBt(g) : btVector3(0, 0, 0));
    }
}

// Writes both halves of the matrix, which ChildPairAllowed and the trigger pass depend on.
// Disabling 3 and 5 clears bit 5 of row 3 and bit 3 of row 5; with a equal to b the same bit is
// written twice.
void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= Physics::LayerCount || b < 0 || b >= Physics::LayerCount) {
        Log::Error("Physics: layer out of range in SetLayerCollision: " + std::to_string(a) + ", " + std::to_string(b));
        return;
    }
    if (collide) {
        layerMasks_[a] |= 1u << b;
        layerMasks_[b] |= 1u << a;
    } else {
        layerMasks_[a] &= ~(1u << b);
        layerMasks_[b] &= ~(1u << a);
    }
    // Bullet was given each object's group and mask when it was inserted, so they have to be
    // inserted again. The trigger pass reads the matrix directly and needs no flag.
    impl_->filtersDirty = true;
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (a < 0 || a >= Physics::LayerCount || b < 0 || b >= Physics::LayerCount) return false;
    return ((layerMasks_[a] >> b) & 1u) != 0;
}

std::vector<std::pair<uint64_t, uint64_t>> PhysicsWorld::TriggerPairs() const {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (auto& p : impl_->triggerPairs) out.emplace_back(p.ida, p.idb);
    return out;
}

// Two runs compare equal only if their bodies were registered in the same order, since the hash
// depends on sequence. Bodies without a Bullet body yet are skipped.
uint64_t PhysicsWorld::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    for (auto& b : impl_->bodies) {
        if (!b->body) continue;
        const btTransform& t = b->body->getWorldTransform();
        HashVec(h, t.getOrigin());
        btQuaternion q = t.getRotation();
        float qf[4] = {q.x(), q.y(), q.z(), q.w()};
        HashBytes(h, qf, sizeof qf);
        HashVec(h, b->body->getLinearVelocity());
        HashVec(h, b->body->getAngularVelocity());
    }
    return h;
}

// ---- registration ----

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->rec_) return;
    auto rec = std::make_unique<ColliderRec>();
    rec->collider = c;
    rec->handle = Handle<Collider>(c);
    c->rec_ = rec.get();
    c->world_ = this;
    impl_->colliders.push_back(std::move(rec));
}

// Ends everything that involves the collider: its place in a body's compound, its static object,
// its contacts and its trigger pairs. It can run inside an event handler, and it can itself call
// handlers, so the record is taken off the list last and by a fresh search.
void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderRec* rec = c->rec_;
    if (!rec) return;
    Impl& im = *impl_;
    if (rec->body) {
        if (BodyRec* b = im.RecOf(rec->body)) b->shapeDirty = true;
    }
    // Null the back pointers Bullet might still hold until the body's shape is rebuilt.
    for (auto& b : im.bodies) {
        for (auto& info : b->infos) {
            if (info->collider == c) info->collider = nullptr;
        }
        for (auto& child : b->children) {
            if (child == c) child = nullptr;
        }
    }
    im.DropStatic(*rec);
    // Cleared before any handler runs: Present() is then false, so the collider hears nothing
    // more, and a nested removal of it returns at once.
    c->rec_ = nullptr;
    c->world_ = nullptr;

    // Collision pairs end silently; trigger pairs end with an exit to the other side.
    im.collisionPairs.erase(std::remove_if(im.collisionPairs.begin(), im.collisionPairs.end(),
                                           [c](const Impl::CollisionPair& p) { return p.a == c || p.b == c; }),
                            im.collisionPairs.end());
    // While the runtime is being torn down the pairs are still dropped, but no exits are queued.
    bool quiet = runtime_.IsTearingDown();
    std::vector<Impl::TriggerPair> ended;
    for (auto& p : im.triggerPairs) {
        if (p.a == c || p.b == c) ended.push_back(p);
    }
    im.triggerPairs.erase(std::remove_if(im.triggerPairs.begin(), im.triggerPairs.end(),
                                         [c](const Impl::TriggerPair& p) { return p.a == c || p.b == c; }),
                          im.triggerPairs.end());
    for (auto& p : ended) {
        if (quiet) continue;
        // An enter that nobody has seen yet is dropped together with its exit.
        bool cancelledEnter = false;
        // During a delivery the entry at dispatchIndex has already been taken, so its enter must
        // still be matched by an exit. With dispatchIndex at 2 the search starts at 3; outside a
        // delivery it covers the whole queue.
        for (size_t i = im.dispatching ? im.dispatchIndex + 1 : 0; i < im.queue.size(); ++i) {
            Impl::Event& e = im.queue[i];
            if (e.kind == Impl::EventKind::TriggerEnter && e.ida == p.ida && e.idb == p.idb && !e.cancelled) {
                e.cancelled = true;
                cancelledEnter = true;
            }
        }
        if (cancelledEnter) continue;
        Impl::Event e{Impl::EventKind::TriggerExit, p.ida, p.idb, p.a, p.b};
        // Only the other side hears the exit; the collider going away does not.
        e.toA = p.a != c;
        e.toB = p.b != c;
        im.queue.push_back(std::move(e));
    }
    for (auto& e : im.queue) {
        // Pending events name this collider: it gets nothing more.
        if (e.a == c) e.toA = false;
        if (e.b == c) e.toB = false;
    }
    // If a delivery is already running, its loop reaches the appended exits, because it reads the
    // queue's size again on each turn.
    if (!im.dispatching && !im.queue.empty()) {
        // Delivered at once: the collider is still a live object during OnDisable.
        im.dispatching = true;
        for (im.dispatchIndex = 0; im.dispatchIndex < im.queue.size(); ++im.dispatchIndex) {
            // Deliver reads the queue by index: handlers may append to it.
            DeliverQueued(im.dispatchIndex);
        }
        im.queue.clear();
        im.dispatching = false;
    }
    // From the back: a scene is torn down in reverse creation order.
    auto& list = im.colliders;
    // Searched now and not earlier, as the handlers above may have added or removed other
    // colliders and shifted the list.
    auto it = std::find_if(list.rbegin(), list.rend(), [rec](auto& r) { return r.get() == rec; });
    // The base of a reverse iterator is the element after the one it names, so it is advanced by
    // one first. Erasing keeps the rest in registration order, which sets the child order in
    // compounds.
    if (it != list.rend()) list.erase(std::next(it).base());
}

// The Bullet body is made in the next step. The new epoch makes ResolveColliders look up every
// attachment again, since colliders below this object may now belong to it.
void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->rec_) return;
    auto rec = std::make_unique<BodyRec>();
    rec->rb = rb;
    rb->rec_ = rec.get();
    rb->world_ = this;
    impl_->bodies.push_back(std::move(rec));
    ++impl_->bodyEpoch;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BodyRec* rec = rb->rec_;
    if (!rec) return;
    Impl& im = *impl_;
    // The world holds a raw pointer to the body, so it must let go before the record is freed at
    // the end.
    if (rec->body && rec->inWorld) im.world->removeRigidBody(rec->body.get());
    // These colliders find their next owner in the coming step: a body further up, or none, in
    // which case a solid one becomes a static object.
    for (auto& c : im.colliders) {
        if (c->body == rb) {
            c->body = nullptr;
            c->attachmentKnown = false;
        }
    }
    // Contacts end without an exit, and a collider that still touches something in the next step
    // starts over with an enter. Trigger pairs stay in place; the next pass decides whether they
    // still hold.
    im.collisionPairs.erase(std::remove_if(im.collisionPairs.begin(), im.collisionPairs.end(),
                                           [&](const Impl::CollisionPair& p) {
                                               return std::find(rec->children.begin(), rec->children.end(), p.a) !=
                                                          rec->children.end() ||
                                                      std::find(rec->children.begin(), rec->children.end(), p.b) !=
                                                          rec->children.end();
                                           }),
                            im.collisionPairs.end());
    rb->rec_ = nullptr;
    rb->world_ = nullptr;
    ++im.bodyEpoch;
    // Deactivation resets the motion.
    rb->velocity_ = Vector3(0.0f);
    rb->angularVelocity_ = Vector3(0.0f);
    rb->pending_ = {};
    auto& list = im.bodies;
    auto it = std::find_if(list.rbegin(), list.rend(), [rec](auto& r) { return r.get() == rec; });
    if (it != list.rend()) list.erase(std::next(it).base());
}

// Two caches depend on the collider's own settings: the box used for Bullet's shapes and the world
// box of the trigger pass. Neither transform version shows such a change, so both are dropped
// here.
void PhysicsWorld::ColliderChanged(Collider* c) {
    if (ColliderRec* rec = c->rec_) {
        rec->geometryKnown = false;
        rec->worldBoxKnown = false;
    }
}

// Copies the component's settings into the live Bullet body without rebuilding the shape. With no
// Bullet body yet there is nothing to do, since RebuildBody reads the same fields.
void PhysicsWorld::BodySettingsChanged(Rigidbody* rb) {
    BodyRec* rec = rb->rec_;
    if (!rec || !rec->body) return;
    btRigidBody* body = rec->body.get();
    body->setDamping(rb->drag_, rb->angularDrag_);
    body->setGravity(rb->useGravity_ ? ToBt(gravity_) : btVector3(0, 0, 0));
    body->setLinearFactor(ToBt(rb->LinearFactor()));
    body->setAngularFactor(ToBt(rb->AngularFactor()));
    // Scales the stored inertia for mass 1, so unit moments of 1/6 with mass 3 give 0.5. It is
    // kept up to date for kinematic bodies too, because KinematicChanged needs it when the body
    // turns dynamic again.
    rec->inertia = rec->unitInertia * rb->mass_;
    if (!rb->isKinematic_) {
        body->setMassProps(rb->mass_, ToBt(rec->inertia));
        body->updateInertiaTensor();
    }
}

// Switches a live body between dynamic and kinematic while its shape, group and mask stay as they
// are. Pending forces and velocity are dropped in both directions.
void PhysicsWorld::KinematicChanged(Rigidbody* rb) {
    BodyRec* rec = rb->rec_;
    if (!rec) return;
    rb->pending_ = {};
    if (!rec->body) {
        rb->velocity_ = Vector3(0.0f);
        rb->angularVelocity_ = Vector3(0.0f);
        return;
    }
    btRigidBody* body = rec->body.get();
    // Bullet files static/kinematic objects differently on insertion: take the body out and
    // put it back with the new flags.
    if (rec->inWorld) impl_->world->removeRigidBody(body);
    int flags = body->getCollisionFlags();
    if (rb->isKinematic_) {
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet expects zero mass of a kinematic object, which also makes impulses and gravity
        // leave it alone.
        body->setMassProps(0, btVector3(0, 0, 0));
    } else {
        body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(rb->mass_, ToBt(rec->inertia));
    }
    btTransform pose = PoseOf(rb->transform());
    body->setWorldTransform(pose);
    // Bullet derives a kinematic body's velocity from the difference between this pose and the
    // current one. Making them equal stops the switch itself from showing up as motion.
    body->setInterpolationWorldTransform(pose);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body->updateInertiaTensor();
    // Follows the mass change because Bullet turns the acceleration into a force with the mass it
    // holds at that moment.
    body->setGravity(rb->useGravity_ ? ToBt(gravity_) : btVector3(0, 0, 0));
    // Marks the pose as already passed on, so that SyncBodies does not take it for a teleport.
    rec->syncedVersion = rb->transform()->Version();
    if (rec->inWorld) impl_->world->addRigidBody(body, rec->group, rec->mask);
    body->setActivationState(DISABLE_DEACTIVATION);
}

// A null pointer leaves that velocity as it is. Without a Bullet body the raw value waits in the
// component and RebuildBody applies the axis locks; with one they are applied here, because Bullet
// stores the velocity it is given without looking at its factors.
void PhysicsWorld::WriteVelocity(Rigidbody* rb, const Vector3* linear, const Vector3* angular) {
    BodyRec* rec = rb->rec_;
    if (!rec || !rec->body) {
        if (linear) rb->velocity_ = *linear;
        if (angular) rb->angularVelocity_ = *angular;
        return;
    }
    if (linear) rec->body->setLinearVelocity(ToBt(*linear * rb->LinearFactor()));
    if (angular) rec->body->setAngularVelocity(ToBt(*angular * rb->AngularFactor()));
}

// ---- the step ----

void PhysicsWorld::Step() {
    PrepareWorld();
    PushTransforms();
    StepBullet();
    PullPoses();
    CollectContacts();
    RunTriggerPass();
    DeliverEvents();
}

// A scene load asked for a fresh Bullet world; bodies kept across it keep their velocities.
void PhysicsWorld::PrepareWorld() {
    Impl& im = *impl_;
    if (im.rebuildWorld) {
        im.rebuildWorld = false;
        // Leaves every body and static marked for a rebuild, so PushTransforms fills the new world
        // again within the same step.
        im.DestroyWorld(true);
        im.CreateWorld(gravity_);
        ++generation_;
    }
    if (!im.world) im.CreateWorld(gravity_);
}

// Everything written since the last step reaches Bullet: attachments, boxes, bodies, statics.
void PhysicsWorld::PushTransforms() {
    ResolveColliders();
    SyncBodies();
    SyncStatics();
}

// Which body each collider belongs to, and whether its box changed. The attachment is looked
// up again only when a body came or went or a parent changed somewhere; the box only when the
// collider's transform (or an ancestor) was written, and not for a trigger that stays one.
void PhysicsWorld::ResolveColliders() {
    Impl& im = *impl_;
    uint64_t hierarchy = runtime_.HierarchyVersion();
    bool reattach = im.resolvedBodyEpoch != im.bodyEpoch || im.resolvedHierarchy != hierarchy;
    for (auto& cr : im.colliders) {
        Collider* c = cr->collider;
        if (reattach || !cr->attachmentKnown) {
            Rigidbody* body = Impl::FindBody(c);
            if (!cr->attachmentKnown || body != cr->body) {
                // Both compounds change: the one losing the box and the one gaining it. RecOf
                // gives null for a static collider, which has no compound to mark.
                if (BodyRec* old = im.RecOf(cr->body)) old->shapeDirty = true;
                if (BodyRec* now = im.RecOf(body)) now->shapeDirty = true;
                cr->body = body;
                cr->attachmentKnown = true;
                // The stored box is relative to the old body's frame and means nothing in the new
                // one.
                cr->geometryKnown = false;
                cr->staticDirty = true;
            }
        }
        Rigidbody* body = cr->body;
        uint64_t version = c->transform()->Version();
        // The layer is compared separately because the transform's version says nothing about it.
        // After a hierarchy change the shortcut is not taken, since a parent in between may have
        // brought a new offset or scale.
        if (!reattach && cr->geometryKnown && ClampLayer(c->layer()) == cr->geometry.layer &&
            (version == cr->geometryVersion || (!cr->geometry.solid && c->isTrigger()))) {
            // A trigger's box is no part of any Bullet shape: a trigger that moved changes nothing here.
            continue;
        }
        cr->geometryVersion = version;
        BoxGeometry g = ComputeGeometry(c, body ? body->transform() : nullptr);
        // When a body moves, its colliders' versions change too, but their boxes relative to it
        // come out bit for bit the same. This exact comparison then spares the compound a rebuild
        // on each step of motion.
        if (!cr->geometryKnown || !(g == cr->geometry)) {
            bool wasSolid = cr->geometryKnown && cr->geometry.solid;
            cr->geometry = g;
            cr->geometryKnown = true;
            if (BodyRec* b = im.RecOf(body)) {
                // Covers a solid box that changed and one that just became a trigger, which must
                // leave the compound. A trigger that remains one does not concern the compound.
                if (g.solid || wasSolid) b->shapeDirty = true;
            }
            cr->staticDirty = true;
        }
    }
    im.resolvedBodyEpoch = im.bodyEpoch;
    im.resolvedHierarchy = hierarchy;
}

// Bodies in registration order: shapes rebuilt where their boxes changed, teleports and
// kinematic targets written, accumulated forces turned into velocity changes.
void PhysicsWorld::SyncBodies() {
    Impl& im = *impl_;
    for (auto& br : im.bodies) {
        Rigidbody* rb = br->rb;
        if (im.filtersDirty) br->shapeDirty = true;
        if (!br->body || br->shapeDirty) RebuildBody(*br);

        btRigidBody* body = br->body.get();
        Transform* t = rb->transform();
        if (rb->isKinematic_) {
            // Only the target pose: Bullet derives the kinematic velocity from the previous one.
            body->setWorldTransform(PoseOf(t));
            br->syncedVersion = t->Version();
        } else {
            // A different version means someone wrote the transform after PullPoses recorded it.
            // Otherwise Bullet's own pose stands and is not replaced by a copy that went through
            // the transform. A teleport leaves the velocity alone.
            if (t->Version() != br->syncedVersion) {
                btTransform pose = PoseOf(t);
                body->setWorldTransform(pose);
                body->setInterpolationWorldTransform(pose);
                // The world-space inertia depends on the rotation, and applyTorqueImpulse below
                // uses it.
                body->updateInertiaTensor();
                br->syncedVersion = t->Version();
            }
            // Accumulated forces become velocity changes now, then Bullet integrates.
            Rigidbody::Pending& p = rb->pending_;
            const float dt = Time::fixedDeltaTime();
            Vector3 lf = rb->LinearFactor();
            // Bullet divides by the mass and applies the axis locks itself. With a step of 0.02 s,
            // a force of 10 N is an impulse of 0.2, which gives a 2 kg body 0.1 m/s.
            btVector3 impulse = ToBt(p.force * dt + p.impulse);
            body->applyCentralImpulse(impulse);
            // These modes skip the mass, so they are added to the velocity directly and the axis
            // locks must be applied by hand. An acceleration of 5 adds 0.1 m/s whatever the mass.
            Vector3 dv = (p.acceleration * dt + p.velocityChange) * lf;
            body->setLinearVelocity(body->getLinearVelocity() + ToBt(dv));
            body->applyTorqueImpulse(ToBt(p.torque * dt + p.torqueImpulse));
            Vector3 dw = (p.angularAcceleration * dt + p.angularVelocityChange) * rb->AngularFactor();
            body->setAngularVelocity(body->getAngularVelocity() + ToBt(dw));
        }
        // Also runs for kinematic bodies, so forces given to one do not burst out when it later
        // turns dynamic.
        rb->pending_ = {};
    }
}

// Rebuilds a body's compound from the solid boxes attached to it (creating the Bullet body the
// first time) and puts it back into the world. The old boxes live until the new shape is in place.
void PhysicsWorld::RebuildBody(BodyRec& br) {
    Impl& im = *impl_;
    btDiscreteDynamicsWorld& world = *im.world;
    Rigidbody* rb = br.rb;
    // Taken out first, because its group and mask are fixed at insertion and contacts cached for
    // the old child indices must go.
    if (br.body && br.inWorld) {
        world.removeRigidBody(br.body.get());
        br.inWorld = false;
    }
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::vector<std::unique_ptr<ChildInfo>> infos;
    std::vector<Collider*> children;
    std::unique_ptr<btCollisionShape> shape;
    uint32_t group = 0, mask = 0;
    auto compound = std::make_unique<btCompoundShape>();
    // Children are added in registration order, and br.children gets the same order.
    // CollectContacts turns Bullet's child index back into a collider through it, so the two must
    // stay in step.
    for (auto& cr : im.colliders) {
        if (cr->body != rb || !cr->geometry.solid) continue;
        const BoxGeometry& g = cr->geometry;
        auto info = std::make_unique<ChildInfo>();
        // Points at the live matrix, not a copy, so ChildPairAllowed sees the current bits.
        info->masks = layerMasks_;
        info->layer = g.layer;
        info->friction = g.friction;
        info->restitution = g.restitution;
        info->collider = cr->collider;
        std::unique_ptr<btBoxShape> box(MakeBox(g.half));
        box->setUserPointer(info.get());
        compound->addChildShape(btTransform(ToBt(g.rotation), ToBt(g.center)), box.get());
        // The object as a whole has the layers of its boxes and accepts whatever one of them
        // accepts. Boxes on layers 2 and 5 give group 4 + 32 = 36. That can admit too much, and
        // ChildPairAllowed then sorts out the single boxes.
        group |= 1u << g.layer;
        mask |= layerMasks_[g.layer];
        children.push_back(cr->collider);
        boxes.push_back(std::move(box));
        infos.push_back(std::move(info));
    }
    // Inertia per unit mass, so that a change of mass keeps the shape (and its contacts).
    btVector3 unit(0, 0, 0);
    if (children.empty()) {
        shape = std::make_unique<btEmptyShape>();
        unit = btVector3(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f);  // a unit cube's
    } else {
        // The boxes are placed relative to the transform's origin, and Bullet treats that origin
        // as the centre of mass however the boxes are spread.
        compound->calculateLocalInertia(1.0f, unit);
        shape = std::move(compound);
    }
    br.unitInertia = ToGlm(unit);
    br.inertia = br.unitInertia * rb->mass_;
    btVector3 inertia = ToBt(br.inertia);
    br.group = static_cast<int>(group);
    br.mask = static_cast<int>(mask);
    btTransform pose = PoseOf(rb->transform());
    if (!br.body) {
        btRigidBody::btRigidBodyConstructionInfo ci(rb->isKinematic_ ? 0.0f : rb->mass_, nullptr, shape.get(),
                                                    rb->isKinematic_ ? btVector3(0, 0, 0) : inertia);
        ci.m_startWorldTransform = pose;
        ci.m_linearDamping = rb->drag_;
        ci.m_angularDamping = rb->angularDrag_;
        ci.m_friction = 1.0f;
        br.body = std::make_unique<btRigidBody>(ci);
        btRigidBody* body = br.body.get();
        body->setUserPointer(&br);
        body->setUserIndex(static_cast<int>(ObjectKind::Body));
        // The flag makes Bullet call ContactAdded, without which the per-collider friction and
        // restitution would be ignored.
        int flags = body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (rb->isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setCollisionFlags(flags);
        // Keeps the world from overwriting the gravity set per body below when the body is
        // inserted.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setLinearFactor(ToBt(rb->LinearFactor()));
        body->setAngularFactor(ToBt(rb->AngularFactor()));
        // Velocity set before the body existed, or saved by DestroyWorld, takes effect here.
        body->setLinearVelocity(rb->isKinematic_ ? btVector3(0, 0, 0) : ToBt(rb->velocity_ * rb->LinearFactor()));
        body->setAngularVelocity(rb->isKinematic_ ? btVector3(0, 0, 0)
                                                  : ToBt(rb->angularVelocity_ * rb->AngularFactor()));
        br.syncedVersion = rb->transform()->Version();
    } else {
        // An existing body keeps its pose and velocity. It is pointed at the new shape before the
        // old one is released by the moves below.
        br.body->setCollisionShape(shape.get());
        if (!rb->isKinematic_) br.body->setMassProps(rb->mass_, inertia);
    }
    br.shape = std::move(shape);
    br.boxes = std::move(boxes);
    br.infos = std::move(infos);
    br.children = std::move(children);
    btRigidBody* body = br.body.get();
    body->setGravity(rb->useGravity_ ? ToBt(gravity_) : btVector3(0, 0, 0));
    body->updateInertiaTensor();
    world.addRigidBody(body, br.group, br.mask);
    // Keeps Bullet from putting the body to sleep, in which state it would ignore velocities
    // written by SyncBodies.
    body->setActivationState(DISABLE_DEACTIVATION);
    br.inWorld = true;
    br.shapeDirty = false;
}

// Solid colliders without a body: one static Bullet object each, moved or rebuilt when changed.
void PhysicsWorld::SyncStatics() {
    Impl& im = *impl_;
    btDiscreteDynamicsWorld& world = *im.world;
    for (auto& cr : im.colliders) {
        bool wantStatic = cr->body == nullptr && cr->geometry.solid;
        if (im.filtersDirty) cr->staticDirty = true;
        if (!wantStatic) {
            // The collider joined a body or became a trigger; its old static object would
            // otherwise stay behind as an invisible obstacle.
            if (cr->staticObject) im.DropStatic(*cr);
            cr->staticDirty = false;
            continue;
        }
        if (!cr->staticDirty && cr->staticObject) continue;
        const BoxGeometry& g = cr->geometry;
        btTransform pose(ToBt(g.rotation), ToBt(g.center));
        // A new pose, friction or restitution can be written into the existing object. A new size
        // needs another box, and a new layer or matrix needs another insertion, because Bullet
        // takes group and mask only then.
        bool sameShape = cr->staticObject && cr->staticInfo.layer == g.layer && cr->staticHalf == g.half &&
                         !im.filtersDirty;
        if (sameShape) {
            cr->staticObject->setWorldTransform(pose);
            cr->staticObject->setInterpolationWorldTransform(pose);
            cr->staticInfo.friction = g.friction;
            cr->staticInfo.restitution = g.restitution;
        } else {
            im.DropStatic(*cr);
            cr->staticInfo.masks = layerMasks_;
            cr->staticInfo.layer = g.layer;
            cr->staticInfo.friction = g.friction;
            cr->staticInfo.restitution = g.restitution;
            cr->staticInfo.collider = cr->collider;
            cr->staticBox.reset(MakeBox(g.half));
            cr->staticHalf = g.half;
            cr->staticBox->setUserPointer(&cr->staticInfo);
            cr->staticShape = std::make_unique<btCompoundShape>();
            // The box sits at the centre of its compound and the object carries the whole pose, so
            // moving the collider does not touch the shape.
            cr->staticShape->addChildShape(btTransform::getIdentity(), cr->staticBox.get());
            btRigidBody::btRigidBodyConstructionInfo ci(0.0f, nullptr, cr->staticShape.get());
            ci.m_startWorldTransform = pose;
            ci.m_friction = 1.0f;
            cr->staticObject = std::make_unique<btRigidBody>(ci);
            // For statics the user pointer is a ColliderRec, for bodies a BodyRec. The user index
            // tells them apart and must be read before the pointer is cast.
            cr->staticObject->setUserPointer(cr.get());
            cr->staticObject->setUserIndex(static_cast<int>(ObjectKind::Static));
            cr->staticObject->setCollisionFlags(cr->staticObject->getCollisionFlags() |
                                                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            world.addRigidBody(cr->staticObject.get(), static_cast<int>(1u << g.layer),
                               static_cast<int>(layerMasks_[g.layer]));
        }
        cr->staticDirty = false;
    }
    // Cleared here, once both syncs have acted on it.
    im.filtersDirty = false;
}

// Our loop owns the fixed step; Bullet neither accumulates nor interpolates.
void PhysicsWorld::StepBullet() {
    // With zero substeps allowed, Bullet runs exactly one step of the time given.
    impl_->world->stepSimulation(Time::fixedDeltaTime(), 0, Time::fixedDeltaTime());
}

// Dynamic poses written back to their transforms, parents before children.
void PhysicsWorld::PullPoses() {
    Impl& im = *impl_;
    std::vector<BodyRec*>& dynamic = im.dynamicScratch;
    dynamic.clear();
    for (auto& br : im.bodies) {
        if (br->body && !br->rb->isKinematic_) dynamic.push_back(br.get());
    }
    // Stable by depth; an insertion sort, as there are few bodies and most are roots.
    std::vector<int>& depths = im.depthScratch;
    depths.clear();
    for (BodyRec* br : dynamic) depths.push_back(Depth(br->rb->transform()));
    // Writing a parent moves its children, so a child written first would be dragged off its
    // simulated pose. Depths 1, 0, 0 become 0, 0, 1, and bodies of equal depth keep their
    // registration order.
    for (size_t i = 1; i < dynamic.size(); ++i) {
        BodyRec* br = dynamic[i];
        int d = depths[i];
        size_t j = i;
        for (; j > 0 && d < depths[j - 1]; --j) {
            dynamic[j] = dynamic[j - 1];
            depths[j] = depths[j - 1];
        }
        dynamic[j] = br;
        depths[j] = d;
    }
    for (BodyRec* br : dynamic) {
        const btTransform& t = br->body->getWorldTransform();
        Transform* tr = br->rb->transform();
        tr->SetPosition(ToGlm(t.getOrigin()));
        tr->SetRotation(ToGlm(t.getRotation()));
    }
    // A separate pass after the last write, since a write to an ancestor also changes a body's
    // version. Recorded too early, the old version would make our own write look like a teleport
    // in the next step.
    for (auto& br : im.bodies) {
        if (br->body) br->syncedVersion = br->rb->transform()->Version();
    }
}

// Contacts from Bullet's manifolds, one entry per collider pair, sorted by instance ids.
void PhysicsWorld::CollectContacts() {
    Impl& im = *impl_;
    // Maps one side of a contact to its collider. A static object holds a single box, so the index
    // is not needed there. For a body the entry may be null if the collider was removed and the
    // compound has not been rebuilt.
    auto colliderOf = [](const btCollisionObject* o, int index) -> Collider* {
        if (!o) return nullptr;
        if (o->getUserIndex() == static_cast<int>(ObjectKind::Static)) {
            return static_cast<ColliderRec*>(o->getUserPointer())->collider;
        }
        auto* br = static_cast<BodyRec*>(o->getUserPointer());
        if (!br || index < 0 || index >= static_cast<int>(br->children.size())) return nullptr;
        return br->children[static_cast<size_t>(index)];
    };
    // Uses the attachment found by this step's sync.
    auto isDynamic = [](const Collider* c) {
        Rigidbody* rb = c->rec_ ? c->rec_->body : nullptr;
        return rb && !rb->isKinematic_;
    };
    std::vector<Impl::CollisionPair>& touching = im.touching;
    // The contact lists of the pairs before are kept for the pairs to come.
    for (auto& p : touching) {
        p.contacts.clear();
        im.contactPool.push_back(std::move(p.contacts));
    }
    touching.clear();
    int manifolds = im.dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = im.dispatcher->getManifoldByIndexInternal(i);
        // The points of a manifold mostly share their child indices: the pair is looked up once
        // for each change of them.
        int index0 = -2, index1 = -2;
        bool usable = false;
        Collider* c0 = nullptr;
        Collider* c1 = nullptr;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            // Bullet keeps points for boxes that are near but not yet touching. A gap of 0.005 is
            // skipped here, while 0.0005 or a penetration of -0.01 counts as contact.
            if (pt.getDistance() > 1e-3f) continue;
            if (pt.m_index0 != index0 || pt.m_index1 != index1) {
                index0 = pt.m_index0;
                index1 = pt.m_index1;
                c0 = colliderOf(m->getBody0(), index0);
                c1 = colliderOf(m->getBody1(), index1);
                // A contact between two statics or kinematic bodies is not reported; at least one
                // side must be dynamic.
                usable = c0 && c1 && c0 != c1 && Impl::Present(c0) && Impl::Present(c1) &&
                         (isDynamic(c0) || isDynamic(c1));
            }
            if (!usable) continue;
            // The lower id becomes a, as in the trigger pairs. If body0's collider has id 9 and
            // body1's has id 4, the sides swap and the normal is negated, so it still points from
            // b towards a.
            bool swap = c1->InstanceId() < c0->InstanceId();
            Collider* a = swap ? c1 : c0;
            Collider* b = swap ? c0 : c1;
            ContactPoint cp;
            cp.point = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
            // Bullet's normal points from body1 towards body0.
            Vector3 n = ToGlm(pt.m_normalWorldOnB);
            cp.normal = swap ? -n : n;
            cp.separation = pt.getDistance();
            // Points of one pair come in runs: try the last pair first.
            auto it = (!touching.empty() && touching.back().a == a && touching.back().b == b)
                          ? touching.end() - 1
                          : std::find_if(touching.begin(), touching.end(),
                                         [&](const Impl::CollisionPair& p) { return p.a == a && p.b == b; });
            if (it == touching.end()) {
                touching.push_back({a->InstanceId(), b->InstanceId(), a, b, {}});
                it = touching.end() - 1;
                if (!im.contactPool.empty()) {
                    it->contacts = std::move(im.contactPool.back());
                    im.contactPool.pop_back();
                }
            }
            it->contacts.push_back(cp);
        }
    }
    // DeliverEvents walks this list and the previous one side by side, which needs both sorted the
    // same way.
    std::sort(touching.begin(), touching.end());
}

// The trigger pass over world boxes, swept along the axis where they spread widest for their
// size. A collider's world box is computed again only when its transform (or an ancestor) was
// written or its hierarchy changed. The candidates start in the last pass's order, which keeps
// the sort short; the pairs found do not depend on the order or the axis.
void PhysicsWorld::RunTriggerPass() {
    Impl& im = *impl_;
    uint64_t hierarchy = runtime_.HierarchyVersion();
    // Takes the number of the last pass and moves on to the new one. A record stamped with the
    // last number was a candidate then, and its sweepSlot is valid; new records start at 0 and
    // match no pass.
    uint64_t lastPass = im.sweepPass++;
    std::vector<Impl::Candidate>& cands = im.candidates;
    std::vector<Impl::Candidate>& newcomers = im.newcomers;
    // One empty slot per candidate of the last pass. Returning colliders go back to their old
    // slots, and slots left with a null collider are removed below.
    cands.assign(im.sweepCount, Impl::Candidate{});
    newcomers.clear();
    for (auto& cr : im.colliders) {
        Collider* c = cr->collider;
        if (!Impl::Present(c)) continue;
        bool trigger = c->isTrigger();
        if (!trigger && !cr->body) continue;  // static solids only meet bodies through Bullet
        uint64_t version = c->transform()->Version();
        // The size and centre are covered by worldBoxKnown, which ColliderChanged clears.
        if (!cr->worldBoxKnown || cr->worldBoxVersion != version || cr->worldBoxHierarchy != hierarchy) {
            Collider::WorldBox wb = c->GetWorldBox();
            cr->worldBox = Obb::FromPose(wb.center, wb.rotation, wb.halfExtents);
            Vector3 h = cr->worldBox.AabbHalf();
            cr->worldLo = wb.center - h;
            cr->worldHi = wb.center + h;
            cr->worldBoxVersion = version;
            cr->worldBoxHierarchy = hierarchy;
            cr->worldBoxKnown = true;
        }
        Impl::Candidate cand{cr->worldLo, cr->worldHi, c->InstanceId(), c, cr->body, cr.get(), &cr->worldBox,
                             ClampLayer(c->layer()), trigger};
        if (cr->sweepPass == lastPass && cr->sweepSlot < cands.size()) {
            cands[cr->sweepSlot] = cand;
        } else {
            newcomers.push_back(cand);
        }
    }
    cands.erase(std::remove_if(cands.begin(), cands.end(), [](const Impl::Candidate& k) { return !k.c; }),
                cands.end());
    cands.insert(cands.end(), newcomers.begin(), newcomers.end());

    // The axis with the least box length for the spread of the boxes, compared without division.
    Vector3 minLo(0.0f), maxLo(0.0f), length(0.0f);
    if (!cands.empty()) minLo = maxLo = cands.front().lo;
    for (const Impl::Candidate& k : cands) {
        minLo = glm::min(minLo, k.lo);
        maxLo = glm::max(maxLo, k.lo);
        length += k.hi - k.lo;
    }
    Vector3 spread = maxLo - minLo;
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        // Tests length[a] / spread[a] < length[axis] / spread[axis] by cross-multiplying, so a
        // spread of 0 cannot divide. With lengths of 10 throughout and spreads 20, 1, 50, y loses
        // (200 < 10 is false) and z wins (200 < 500).
        if (length[a] * spread[axis] < length[axis] * spread[a]) axis = a;
    }
    // Equal positions fall back to the id, so the order is fully determined.
    auto before = [axis](const Impl::Candidate& a, const Impl::Candidate& b) {
        return a.lo[axis] != b.lo[axis] ? a.lo[axis] < b.lo[axis] : a.id < b.id;
    };
    // Insertion sort: the order of the last pass is nearly right.
    for (size_t i = 1; i < cands.size(); ++i) {
        if (!before(cands[i], cands[i - 1])) continue;
        Impl::Candidate moving = cands[i];
        size_t j = i;
        for (; j > 0 && before(moving, cands[j - 1]); --j) cands[j] = cands[j - 1];
        cands[j] = moving;
    }
    for (size_t i = 0; i < cands.size(); ++i) {
        cands[i].rec->sweepSlot = i;
        cands[i].rec->sweepPass = im.sweepPass;
    }
    im.sweepCount = cands.size();

    std::vector<Impl::TriggerPair>& overlapping = im.overlapping;
    overlapping.clear();
    const size_t n = cands.size();
    for (size_t i = 0; i < n; ++i) {
        const Impl::Candidate& a = cands[i];
        const float reach = a.hi[axis];
        // The candidates are sorted by their low edge, so the first one beyond a's high edge ends
        // the search for a. With a from 0 to 2, low edges at 1 and 2 are examined and 2.5 stops
        // the loop; touching counts.
        for (size_t j = i + 1; j < n && cands[j].lo[axis] <= reach; ++j) {
            const Impl::Candidate& b = cands[j];
            if (!a.trigger && !b.trigger) continue;
            // Two null bodies compare equal, which is how two triggers without a body are ruled
            // out.
            if (a.body == b.body) continue;  // same body, or both static
            if (!a.trigger && !a.body) continue;
            if (!b.trigger && !b.body) continue;
            if (((layerMasks_[a.layer] >> b.layer) & 1u) == 0) continue;
            // The cheap bounds test spares most distant pairs the full separating-axis test.
            if (a.hi.x < b.lo.x || b.hi.x < a.lo.x || a.hi.y < b.lo.y || b.hi.y < a.lo.y || a.hi.z < b.lo.z ||
                b.hi.z < a.lo.z) {
                continue;
            }
            if (!Overlaps(*a.box, *b.box)) continue;
            bool swap = b.id < a.id;
            const Impl::Candidate& first = swap ? b : a;
            const Impl::Candidate& second = swap ? a : b;
            overlapping.push_back({first.id, second.id, first.c, second.c});
        }
    }
    // Brings the pairs into id order, so the sweep axis and the candidates' order leave no trace
    // in the events.
    std::sort(overlapping.begin(), overlapping.end());
}

// The pair sets diffed into events (trigger exits, trigger enters, collision exits, collision
// enters) and delivered. Handlers may disable colliders, which appends exits to the same queue.
void PhysicsWorld::DeliverEvents() {
    Impl& im = *impl_;
    std::vector<Impl::Event> events;
    {
        std::vector<Impl::TriggerPair>& overlapping = im.overlapping;
        size_t i = 0, j = 0;
        std::vector<Impl::Event> enters;
        // Both lists are sorted, so one walk finds the differences. Old {(1,2), (1,5)} against new
        // {(1,5), (3,4)} gives an exit for (1,2), nothing for (1,5) and an enter for (3,4).
        while (i < im.triggerPairs.size() || j < overlapping.size()) {
            if (j == overlapping.size() || (i < im.triggerPairs.size() && im.triggerPairs[i] < overlapping[j])) {
                auto& p = im.triggerPairs[i++];
                events.push_back({Impl::EventKind::TriggerExit, p.ida, p.idb, p.a, p.b});
            } else if (i == im.triggerPairs.size() || overlapping[j] < im.triggerPairs[i]) {
                auto& p = overlapping[j++];
                enters.push_back({Impl::EventKind::TriggerEnter, p.ida, p.idb, p.a, p.b});
            } else {
                ++i;
                ++j;
            }
        }
        // Enters are collected apart and added after the exits, so a listener that counts overlaps
        // hears the old one end before the new one begins.
        for (auto& e : enters) events.push_back(std::move(e));
        // Done before any handler runs: if a handler disables a collider, RemoveCollider must find
        // the pairs of this step to end them.
        std::swap(im.triggerPairs, overlapping);
    }
    {
        std::vector<Impl::CollisionPair>& touching = im.touching;
        std::vector<Impl::Event> enters;
        auto& prev = im.collisionPairs;
        size_t i = 0, j = 0;
        while (i < prev.size() || j < touching.size()) {
            if (j == touching.size() || (i < prev.size() && prev[i] < touching[j])) {
                auto& p = prev[i++];
                // An exit carries no contact points, as the boxes no longer touch.
                Impl::Event e{Impl::EventKind::CollisionExit, p.ida, p.idb, p.a, p.b};
                events.push_back(std::move(e));
            } else if (i == prev.size() || touching[j] < prev[i]) {
                auto& p = touching[j++];
                Impl::Event e{Impl::EventKind::CollisionEnter, p.ida, p.idb, p.a, p.b};
                e.contacts = p.contacts;
                enters.push_back(std::move(e));
            } else {
                ++i;
                ++j;
            }
        }
        for (auto& e : enters) events.push_back(std::move(e));
        // The former pairs land in the scratch list, where the next CollectContacts recycles their
        // contact buffers.
        std::swap(im.collisionPairs, touching);
    }

    if (events.empty()) return;
    // If a delivery is already under way, the events are only queued and the loop that is running
    // delivers them.
    bool outer = !im.dispatching;
    for (auto& e : events) im.queue.push_back(std::move(e));
    if (!outer) return;
    im.dispatching = true;
    for (im.dispatchIndex = 0; im.dispatchIndex < im.queue.size(); ++im.dispatchIndex) DeliverQueued(im.dispatchIndex);
    im.queue.clear();
    im.dispatching = false;
}

// Delivers one queued event to both sides. Conditions are tested as late as possible, because each
// handler may disable or destroy the colliders, listeners or objects still to be served.
void PhysicsWorld::DeliverQueued(size_t index) {
    Impl& im = *impl_;
    if (im.queue[index].cancelled) return;
    // A copy: handlers may append to the queue and move it.
    Impl::Event e = im.queue[index];
    const Handle<Collider>& ha = e.ha;
    const Handle<Collider>& hb = e.hb;

    auto deliverTo = [](GameObject* go, const std::function<void(PhysicsListener&)>& fn) {
        // The listeners are listed before any is called, since a handler may add or remove
        // components of this object while the loop runs.
        std::vector<std::pair<Component*, Handle<Component>>> targets;
        for (auto& c : go->components()) {
            if (dynamic_cast<PhysicsListener*>(c.get())) targets.emplace_back(c.get(), Handle<Component>(c.get()));
        }
        for (auto& [c, h] : targets) {
            if (!h.Alive() || c->IsMarkedForDestroy() || !c->isActiveAndEnabled()) continue;
            fn(*dynamic_cast<PhysicsListener*>(c));
        }
    };
    // Read at delivery, so a velocity changed by an earlier handler shows up in relativeVelocity.
    // A collider without a body counts as standing still.
    auto velocityOf = [](const Collider* c) {
        Rigidbody* rb = Impl::FindBody(c);
        return rb ? rb->velocity() : Vector3(0.0f);
    };
    auto side = [&](Collider* self, const Handle<Collider>& hs, Collider* other, const Handle<Collider>& ho,
                    float normalSign) {
        // The receiver must still be registered, but the other side need only be a live object: on
        // the exit raised by its own removal it is no longer registered.
        if (!Impl::Alive(self, hs) || !ho.Alive()) return;
        std::function<void(PhysicsListener&)> fn;
        Collision col;
        switch (e.kind) {
            case Impl::EventKind::TriggerEnter: fn = [other](PhysicsListener& l) { l.OnTriggerEnter(*other); }; break;
            case Impl::EventKind::TriggerExit: fn = [other](PhysicsListener& l) { l.OnTriggerExit(*other); }; break;
            case Impl::EventKind::CollisionEnter:
            case Impl::EventKind::CollisionExit: {
                col.collider = other;
                col.rigidbody = Impl::FindBody(other);
                col.relativeVelocity = velocityOf(self) - velocityOf(other);
                col.contacts = e.contacts;
                // Stored normals point from b towards a. They stay as they are for a and are
                // negated for b, so each side sees the normal coming from the other collider
                // towards itself.
                for (auto& cp : col.contacts) cp.normal *= normalSign;
                bool enter = e.kind == Impl::EventKind::CollisionEnter;
                // Refers to col without copying it, which holds because fn is not used after this
                // call of side returns.
                fn = [&col, enter](PhysicsListener& l) {
                    if (enter) {
                        l.OnCollisionEnter(col);
                    } else {
                        l.OnCollisionExit(col);
                    }
                };
                break;
            }
        }
        GameObject* go = self->gameObject();
        Rigidbody* rb = Impl::FindBody(self);
        deliverTo(go, fn);
        // When the body sits on the collider's own object, its listeners have already been told,
        // and a second call would report the event twice.
        if (rb && rb->gameObject() != go && Impl::Alive(self, hs)) deliverTo(rb->gameObject(), fn);
    };
    // Pair order: the lower instance id's side hears first.
    if (e.toA) side(e.a, ha, e.b, hb, 1.0f);
    // The flag comes from the copy made above and misses a removal by the first side's handlers;
    // the check at the start of side catches that case.
    if (e.toB) side(e.b, hb, e.a, ha, -1.0f);
}

}  // namespace Engine
