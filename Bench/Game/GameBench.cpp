// Whole-game benchmark cases that the bench suite (Tools/bench) runs as processes, each beside
// a baseline measured in the same process. Prints one JSON object per call.
//
//   taxi-bench-game bare-world [STEPS]   the bare Bullet world of the city and the taxi (the
//                                        bodies of a headless run) stepped STEPS times (6000)
//   taxi-bench-game frame [FRAMES]       frame CPU of a game-shaped scene: the city map, a taxi
//                                        carrying a tower of 15 kinematic rider boxes, 40 dynamic
//                                        vehicles driven across; beside the bare Bullet world of
//                                        the same bodies stepped as the frames step it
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
#include "Game/Scene/GameSceneBuilder.h"

using namespace Engine;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr float kRoadEnd = 110.0f;  // the city's ground runs from z = -120 to 120
constexpr int kVehicles = 40;
constexpr int kTowerLayers = 15;

// ---- the bare Bullet world ----

// Bullet alone: static boxes, dynamic and kinematic bodies, stepped as our loop steps it.
struct BareWorld {
    btDefaultCollisionConfiguration config;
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
    btRigidBody* Add(const Vector3& half, const Vector3& pos, float mass, bool kinematic = false) {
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
        world.addRigidBody(b);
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

// The solid boxes of the city (its scenery colliders) added to a bare world as static bodies.
void AddCityStatics(BareWorld& bare, GameObject* city) {
    for (BoxCollider* c : city->GetComponentsInChildren<BoxCollider>()) {
        if (c->isTrigger()) continue;
        Collider::WorldBox b = c->GetWorldBox();
        bare.Add(b.halfExtents, b.center, 0.0f);
    }
}

int BareWorldCase(int steps) {
    Runtime rt;
    GameObject* city = Templates::Instantiate(LoadCity());
    BareWorld bare;
    AddCityStatics(bare, city);
    btRigidBody* taxi = bare.Add({0.9f, 0.8f, 1.8f}, {0, 0.8f, -kRoadEnd}, 1000.0f);
    auto start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        Drive(taxi, 20.0f);
        bare.Step();
    }
    double ms = Ms(Clock::now() - start);
    std::printf("{\"case\":\"bare-world\",\"steps\":%d,\"bodies\":%zu,\"step_seconds\":%.6f}\n", steps,
                bare.bodies.size(), ms / 1000.0);
    return 0;
}

// ---- the game-shaped scene ----

// A vehicle or the taxi: sets its velocity every step and wraps at the end of the road.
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

// A rider's per-frame work: a little sway of its local pose, as an idle animation would.
class RiderSway : public Component {
public:
    int layer = 0;
    void Update() override {
        float phase = static_cast<float>(Time::frameCount() + layer) * 0.1f;
        transform()->SetLocalPosition({0.02f * std::sin(phase), 0.5f + static_cast<float>(layer) * 0.6f, 0.0f});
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
    GameObject* city = Templates::Instantiate(LoadCity());
    BareWorld bare;
    AddCityStatics(bare, city);

    // The taxi with its tower of riders.
    GameObject* taxi = GameObject::Create("Taxi");
    taxi->transform()->SetPosition({0, 0.8f, -kRoadEnd});
    AddBox(taxi, {1.8f, 1.6f, 3.6f});
    GameObject* crash = GameObject::Create("CrashTrigger", taxi->transform());
    AddBox(crash, {2.0f, 1.4f, 3.9f}, true);
    auto* taxiBody = taxi->AddComponent<Rigidbody>();
    taxiBody->SetMass(1000);
    taxiBody->SetConstraints(FreezeRotation);
    taxi->AddComponent<RoadDriver>()->speed = 20.0f;
    btRigidBody* bareTaxi = bare.Add({0.9f, 0.8f, 1.8f}, {0, 0.8f, -kRoadEnd}, 1000.0f);
    std::vector<btRigidBody*> bareRiders;
    for (int layer = 0; layer < kTowerLayers; ++layer) {
        GameObject* rider = GameObject::Create("Rider" + std::to_string(layer), taxi->transform());
        rider->transform()->SetLocalPosition({0, 0.5f + static_cast<float>(layer) * 0.6f, 0});
        AddBox(rider, {0.5f, 0.5f, 0.5f});
        auto* rb = rider->AddComponent<Rigidbody>();
        rb->SetMass(1);
        rb->SetIsKinematic(true);
        rider->AddComponent<RiderSway>()->layer = layer;
        bareRiders.push_back(bare.Add({0.25f, 0.25f, 0.25f}, {0, 1.3f + static_cast<float>(layer) * 0.6f, -kRoadEnd}, 1.0f, true));
    }
    // Forty vehicles in eight lanes, each with a solid box and a crash trigger.
    std::vector<btRigidBody*> bareVehicles;
    for (int i = 0; i < kVehicles; ++i) {
        float x = -35.0f + static_cast<float>(i % 8) * 10.0f;
        float z = -kRoadEnd + 10.0f + static_cast<float>(i / 8) * 40.0f;
        GameObject* car = GameObject::Create("Vehicle" + std::to_string(i));
        car->transform()->SetPosition({x, 0.75f, z});
        AddBox(car, {2.0f, 1.5f, 4.0f});
        GameObject* sensor = GameObject::Create("Crash", car->transform());
        AddBox(sensor, {2.2f, 1.5f, 4.4f}, true);
        auto* rb = car->AddComponent<Rigidbody>();
        rb->SetMass(1000);
        rb->SetConstraints(FreezeRotation);
        car->AddComponent<RoadDriver>()->speed = 8.0f + static_cast<float>(i % 5);
        bareVehicles.push_back(bare.Add({1.0f, 0.75f, 2.0f}, {x, 0.75f, z}, 1000.0f));
    }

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
                t.getOrigin() += btVector3(0, 0.5f + static_cast<float>(k) * 0.6f, 0);
                bareRiders[k]->setWorldTransform(t);
            }
            for (size_t k = 0; k < bareVehicles.size(); ++k) Drive(bareVehicles[k], 8.0f + static_cast<float>(k % 5));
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
