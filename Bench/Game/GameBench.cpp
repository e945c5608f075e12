// Whole-game benchmark cases that the bench suite (Tools/bench) runs as processes, each beside
// a baseline measured in the same process. Prints one JSON object per call.
//
//   taxi-bench-game bare-world [STEPS]   the bare Bullet world of a headless bot run's bodies (the
//                                        city, the taxi and as many traffic vehicles as the run
//                                        has on average) stepped STEPS times (6000)
//   taxi-bench-game frame [FRAMES]       frame CPU of a game-shaped scene: the city map, a taxi
//                                        carrying a tower of 15 passenger figures, 40 traffic
//                                        vehicles driven along the lanes; beside the bare Bullet
//                                        world of the same bodies stepped as the frames step it
// Vehicles and passengers are the game's own templates (the ones ObstacleModelMaster and
// PassengerModelMaster name), on the game's collision layers.
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Audio/Audio.h"
#include "Engine/Core/FrameTimes.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Passengers/PassengerManager.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Traffic/ObstacleManager.h"

using namespace Engine;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr float kRoadEnd = 110.0f;  // the city's ground runs from z = -120 to 120
constexpr int kVehicles = 40;
constexpr int kTowerLayers = 15;
// Bodies besides the taxi in the seed-2 careful bot run, sampled every 100 frames: 3 to 19, 11.7
// on average (vehicles, and the passengers waiting or riding).
constexpr int kRunVehicles = 12;
using Mirth::Game::PhysicsLayers;

// The collision mask of a layer under the game's layer matrix.
int MaskOf(int layer) {
    int mask = 0;
    for (int other = 0; other < Physics::LayerCount; ++other) {
        if (PhysicsLayers::Collide(layer, other)) mask |= 1 << other;
    }
    return mask;
}

// ---- the bare Bullet world ----

// Bullet alone: static boxes, dynamic and kinematic bodies, stepped as our loop steps it.
struct BareWorld {
    static btDefaultCollisionConstructionInfo Pools() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = PhysicsWorld::CollisionPoolSize;
        info.m_defaultMaxCollisionAlgorithmPoolSize = PhysicsWorld::CollisionPoolSize;
        return info;
    }
    btDefaultCollisionConfiguration config{Pools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BareWorld() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 10;
        world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    }
    ~BareWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    btRigidBody* Add(const Vector3& half, const Vector3& pos, float mass, int layer, bool kinematic = false) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
        btVector3 inertia(0, 0, 0);
        if (mass > 0 && !kinematic) shapes.back()->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(kinematic ? 0.0f : mass, nullptr, shapes.back().get(), inertia);
        ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(pos.x, pos.y, pos.z));
        ci.m_friction = 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        btRigidBody* b = bodies.back().get();
        if (kinematic) b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (mass > 0 && !kinematic) b->setAngularFactor(btVector3(0, 0, 0));
        b->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(b, 1 << layer, MaskOf(layer));
        return b;
    }
    void Step() { world.stepSimulation(TicksToSeconds(FixedStepTicks), 0, TicksToSeconds(FixedStepTicks)); }
};

// Drives a body along +z at a fixed speed and puts it back at the start of the road at its end.
void Drive(btRigidBody* b, float speed) {
    btTransform t = b->getWorldTransform();
    if (t.getOrigin().z() > kRoadEnd) {
        t.getOrigin().setZ(-kRoadEnd);
        b->setWorldTransform(t);
    }
    b->setLinearVelocity(btVector3(0, b->getLinearVelocity().y(), speed));
}

// A lane of the map: vehicles cross at height y and depth z from x = from to x = to.
struct Lane {
    float from, to, y, z;
    float Direction() const { return to > from ? 1.0f : -1.0f; }
    // Where vehicle k of n starts.
    float Start(int k, int n) const { return from + (to - from) * (static_cast<float>(k) + 0.5f) / static_cast<float>(n); }
};

// A vehicle's drive along its lane: the velocity set every step, back to the lane's start at its end.
void DriveAcross(btRigidBody* b, const Lane& lane, float speed) {
    btTransform t = b->getWorldTransform();
    if ((t.getOrigin().x() - lane.to) * lane.Direction() > 0) {
        t.getOrigin().setX(lane.from);
        b->setWorldTransform(t);
    }
    b->setLinearVelocity(btVector3(speed * lane.Direction(), b->getLinearVelocity().y(), 0));
}

std::shared_ptr<const Template> LoadCity() {
    static bool registered = [] {
        Mirth::Game::RegisterGameSceneComponents();
        return true;
    }();
    (void)registered;
    std::string error;
    auto tpl = Templates::Load("Templates/Map/City", &error);
    if (!tpl) {
        std::fprintf(stderr, "taxi-bench-game: the city template cannot be loaded: %s\n", error.c_str());
        std::exit(1);
    }
    return tpl;
}

// The solid boxes under a root added to a bare world, each on its collider's layer; the first is
// returned (static boxes when mass is 0).
btRigidBody* AddSolidBoxes(BareWorld& bare, GameObject* root, float mass, bool kinematic = false) {
    btRigidBody* first = nullptr;
    for (BoxCollider* c : root->GetComponentsInChildren<BoxCollider>()) {
        if (c->isTrigger()) continue;
        Collider::WorldBox b = c->GetWorldBox();
        btRigidBody* body = bare.Add(b.halfExtents, b.center, mass, c->gameObject()->layer(), kinematic);
        if (!first) first = body;
    }
    return first;
}

// The lanes of the map (its "Lanes" object, one child per lane with an EdgeRight and an EdgeLeft);
// vehicles cross lane k from right to left when k is even, as the city's lane data has it.
std::vector<Lane> CityLanes(GameObject* city) {
    std::vector<Lane> lanes;
    Transform* all = city->transform()->Find("Lanes");
    if (!all) {
        std::fprintf(stderr, "taxi-bench-game: the city has no Lanes object\n");
        std::exit(1);
    }
    for (std::size_t k = 0; k < all->childCount(); ++k) {
        Transform* lane = all->GetChild(k);
        Transform* right = lane->Find("EdgeRight");
        Transform* left = lane->Find("EdgeLeft");
        if (!right || !left) continue;
        Vector3 r = right->position(), l = left->position();
        lanes.push_back(lanes.size() % 2 == 0 ? Lane{r.x, l.x, r.y, r.z} : Lane{l.x, r.x, l.y, l.z});
    }
    if (lanes.empty()) {
        std::fprintf(stderr, "taxi-bench-game: the city has no lanes\n");
        std::exit(1);
    }
    return lanes;
}

template <class Master>
std::shared_ptr<const Master> LoadMaster(const char* address) {
    std::string error;
    auto master = Assets::Load<Master>(address, &error);
    if (!master || master->Models().empty()) {
        std::fprintf(stderr, "taxi-bench-game: %s: %s\n", address, master ? "no models" : error.c_str());
        std::exit(1);
    }
    return master;
}

GameObject* InstantiateOrExit(const std::shared_ptr<const Template>& tpl, Transform* parent = nullptr) {
    std::string error;
    GameObject* o = Templates::Instantiate(tpl, parent, &error);
    if (!o) {
        std::fprintf(stderr, "taxi-bench-game: a template cannot be instantiated: %s\n", error.c_str());
        std::exit(1);
    }
    return o;
}

// The traffic's vehicles: the models ObstacleModelMaster names, in turn, spread over the lanes.
struct Traffic {
    struct Vehicle {
        GameObject* object;
        std::size_t lane;
        float speed;
    };
    std::vector<Lane> lanes;
    std::vector<Vehicle> vehicles;

    Traffic(GameObject* city, int count) : lanes(CityLanes(city)) {
        auto models = LoadMaster<Mirth::Game::ObstacleModelMaster>("DataAsset/Game/ObstacleModelMaster");
        const int perLane = (count + static_cast<int>(lanes.size()) - 1) / static_cast<int>(lanes.size());
        for (int i = 0; i < count; ++i) {
            const std::size_t lane = static_cast<std::size_t>(i) % lanes.size();
            const Lane& l = lanes[lane];
            GameObject* car = InstantiateOrExit(models->Models()[static_cast<std::size_t>(i) % models->Models().size()].tpl);
            car->transform()->SetPosition({l.Start(i / static_cast<int>(lanes.size()), perLane), l.y, l.z});
            car->transform()->SetRotation(Euler(0.0f, l.Direction() > 0 ? 90.0f : -90.0f, 0.0f));
            vehicles.push_back({car, lane, 8.0f + static_cast<float>(i % 5)});
        }
    }
};

int BareWorldCase(int steps) {
    Runtime rt;
    GameObject* city = Templates::Instantiate(LoadCity());
    Traffic traffic(city, kRunVehicles);
    BareWorld bare;
    AddSolidBoxes(bare, city, 0.0f);
    btRigidBody* taxi = bare.Add({0.9f, 0.8f, 1.8f}, {0, 0.8f, -kRoadEnd}, 1000.0f, PhysicsLayers::TaxiBody);
    std::vector<btRigidBody*> cars;
    for (const auto& v : traffic.vehicles) cars.push_back(AddSolidBoxes(bare, v.object, 1000.0f));
    auto start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        Drive(taxi, 20.0f);
        for (std::size_t k = 0; k < cars.size(); ++k) {
            const auto& v = traffic.vehicles[k];
            DriveAcross(cars[k], traffic.lanes[v.lane], v.speed);
        }
        bare.Step();
    }
    double ms = Ms(Clock::now() - start);
    std::printf("{\"case\":\"bare-world\",\"steps\":%d,\"bodies\":%zu,\"step_seconds\":%.6f}\n", steps,
                bare.bodies.size(), ms / 1000.0);
    return 0;
}

// ---- the game-shaped scene ----

// The taxi: sets its velocity every step and wraps at the end of the road.
class RoadDriver : public Component {
public:
    float speed = 10.0f;
    void FixedUpdate() override {
        Transform* t = transform();
        Vector3 p = t->position();
        if (p.z > kRoadEnd) t->SetPosition({p.x, p.y, -kRoadEnd});
        Vector3 v = body_->velocity();
        body_->SetVelocity({0.0f, v.y, speed});
    }
    void Start() override { body_ = GetComponent<Rigidbody>(); }

private:
    Rigidbody* body_ = nullptr;
};

// A vehicle: crosses its lane at a fixed speed and starts again at the lane's beginning.
class LaneDriver : public Component {
public:
    Lane lane{};
    float speed = 10.0f;
    void FixedUpdate() override {
        Transform* t = transform();
        Vector3 p = t->position();
        if ((p.x - lane.to) * lane.Direction() > 0) t->SetPosition({lane.from, p.y, p.z});
        Vector3 v = body_->velocity();
        body_->SetVelocity({speed * lane.Direction(), v.y, 0.0f});
    }
    void Start() override { body_ = GetComponent<Rigidbody>(); }

private:
    Rigidbody* body_ = nullptr;
};

// A rider's per-frame work: a little sway of its local pose, as an idle animation would.
class RiderSway : public Component {
public:
    int layer = 0;
    float height = 0.0f;
    void Update() override {
        float phase = static_cast<float>(Time::frameCount() + layer) * 0.1f;
        transform()->SetLocalPosition({0.02f * std::sin(phase), height, 0.0f});
    }
};

void AddBox(GameObject* go, const Vector3& size, bool trigger = false) {
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    box->SetFriction(0.0f);
}

int FrameCase(int frames) {
    Audio::UseNullBackend();
    Runtime rt;
    PhysicsLayers::Apply();
    GameObject* city = Templates::Instantiate(LoadCity());
    Traffic traffic(city, kVehicles);
    BareWorld bare;
    AddSolidBoxes(bare, city, 0.0f);

    // The taxi (a solid box and a crash trigger on the taxi's layers) with its tower of riders.
    GameObject* taxi = GameObject::Create("Taxi");
    taxi->transform()->SetPosition({0, 0.8f, -kRoadEnd});
    taxi->SetLayer(PhysicsLayers::TaxiBody);
    AddBox(taxi, {1.8f, 1.6f, 3.6f});
    GameObject* crash = GameObject::Create("CrashTrigger", taxi->transform());
    crash->SetLayer(PhysicsLayers::TaxiCrashTrigger);
    AddBox(crash, {2.0f, 1.4f, 3.9f}, true);
    auto* taxiBody = taxi->AddComponent<Rigidbody>();
    taxiBody->SetMass(1000);
    taxiBody->SetConstraints(FreezeRotation);
    taxi->AddComponent<RoadDriver>()->speed = 20.0f;
    btRigidBody* bareTaxi = bare.Add({0.9f, 0.8f, 1.8f}, {0, 0.8f, -kRoadEnd}, 1000.0f, PhysicsLayers::TaxiBody);
    // Passenger figures (the models PassengerModelMaster names, in turn) stacked on the roof.
    auto figures = LoadMaster<Mirth::Game::PassengerModelMaster>("DataAsset/Game/PassengerModelMaster");
    std::vector<btRigidBody*> bareRiders;
    float height = 0.8f;
    for (int layer = 0; layer < kTowerLayers; ++layer) {
        std::string error;
        auto tpl = Templates::Load(figures->Models()[static_cast<std::size_t>(layer) % figures->Models().size()], &error);
        if (!tpl) {
            std::fprintf(stderr, "taxi-bench-game: %s\n", error.c_str());
            return 1;
        }
        GameObject* rider = InstantiateOrExit(tpl, taxi->transform());
        rider->transform()->SetLocalPosition({0, height, 0});
        auto* sway = rider->AddComponent<RiderSway>();
        sway->layer = layer;
        sway->height = height;
        float top = height;
        for (BoxCollider* c : rider->GetComponentsInChildren<BoxCollider>()) {
            if (!c->isTrigger()) top = std::max(top, height + c->center().y + c->size().y * 0.5f);
        }
        bareRiders.push_back(AddSolidBoxes(bare, rider, 1.0f, true));
        height = top;
    }
    // The vehicles, each driven along its lane.
    std::vector<btRigidBody*> bareVehicles;
    for (const auto& v : traffic.vehicles) {
        auto* driver = v.object->AddComponent<LaneDriver>();
        driver->lane = traffic.lanes[v.lane];
        driver->speed = v.speed;
        bareVehicles.push_back(AddSolidBoxes(bare, v.object, v.object->GetComponent<Rigidbody>()->mass()));
    }
    std::vector<btVector3> riderOffsets;
    for (btRigidBody* r : bareRiders) riderOffsets.push_back(r->getWorldTransform().getOrigin() - bareTaxi->getWorldTransform().getOrigin());

    rt.RunFrames(2);  // awake and start everything outside the timed frames
    FrameTimes times(rt);
    rt.RunFrames(frames);
    FrameTimeSummary ours = times.Summary();

    // The same bodies in bare Bullet, stepped 1, 2, 2 times per 1/30-s frame.
    std::vector<double> bareMs;
    int64_t accumulator = 0;
    for (int f = 0; f < frames; ++f) {
        auto start = Clock::now();
        accumulator += FrameTicks30;
        while (accumulator >= FixedStepTicks) {
            accumulator -= FixedStepTicks;
            Drive(bareTaxi, 20.0f);
            btTransform top = bareTaxi->getWorldTransform();
            for (size_t k = 0; k < bareRiders.size(); ++k) {
                btTransform t = top;
                t.getOrigin() += riderOffsets[k];
                bareRiders[k]->setWorldTransform(t);
            }
            for (size_t k = 0; k < bareVehicles.size(); ++k) {
                const auto& v = traffic.vehicles[k];
                DriveAcross(bareVehicles[k], traffic.lanes[v.lane], v.speed);
            }
            bare.Step();
        }
        bareMs.push_back(Ms(Clock::now() - start));
    }
    FrameTimeSummary base = SummarizeFrameTimes(bareMs);
    std::printf(
        "{\"case\":\"frame\",\"frames\":%d,\"bodies\":%zu,\"colliders\":%zu,\"frame_ms_median\":%.6f,"
        "\"frame_ms_p99\":%.6f,\"frame_ms_max\":%.6f,\"bare_ms_median\":%.6f,\"bare_ms_p99\":%.6f}\n",
        frames, rt.GetService<PhysicsWorld>().BodyCount(), rt.GetService<PhysicsWorld>().ColliderCount(), ours.medianMs,
        ours.p99Ms, ours.maxMs, base.medianMs, base.p99Ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    int n = argc > 2 ? std::atoi(argv[2]) : 0;
    if (what == "bare-world") return BareWorldCase(n > 0 ? n : 6000);
    if (what == "frame") return FrameCase(n > 0 ? n : 3600);
    std::fprintf(stderr, "usage: taxi-bench-game bare-world [STEPS] | frame [FRAMES]\n");
    return 2;
}
