// One physics step of a traffic-sized scene: 60 moving dynamic boxes on frictionless ground and
// 20 static triggers they drive through (Bullet step, write-back, trigger pass, events).
#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Physics/Physics.h"

using namespace Engine;

namespace {

// Times PhysicsWorld::Step on scenes where dynamic boxes drive through static triggers, with
// Counter receiving the enter and exit events. Both cases build the scene, run one frame of zero
// length so the components start, and take one untimed step before the loop. Each timed pass then
// sets the velocity again, moves a body that has passed the end of the road back to its start, and
// steps the world. The wrap keeps the bodies on the ground and meeting triggers however many
// iterations run.
class Counter : public Component, public PhysicsListener {
public:
    int events = 0;
    void OnTriggerEnter(Collider&) override { ++events; }
    void OnTriggerExit(Collider&) override { ++events; }
};

void BM_PhysicsStep60Bodies20Triggers(benchmark::State& state) {
    Runtime rt;
    GameObject* ground = GameObject::Create("Ground");
    // Half of the ground's height of 1, so its top face lies at y = 0.
    ground->transform()->SetPosition({0, -0.5f, 0});
    auto* g = ground->AddComponent<BoxCollider>();
    g->SetSize({200, 1, 400});
    g->SetFriction(0);
    std::vector<Rigidbody*> cars;
    for (int i = 0; i < 60; ++i) {
        GameObject* car = GameObject::Create("Car");
        // Twelve columns 10 apart and five rows 40 apart: car 13 stands at x = -50, z = -60. A
        // height of 0.75 is half the box, so the cars start resting on the ground.
        car->transform()->SetPosition({-60.0f + static_cast<float>(i % 12) * 10.0f, 0.75f,
                                       -100.0f + static_cast<float>(i / 12) * 40.0f});
        car->AddComponent<BoxCollider>()->SetSize({2, 1.5f, 4});
        auto* rb = car->AddComponent<Rigidbody>();
        rb->SetMass(1000);
        // Without rotation the boxes can't tip or turn on contact, so they keep facing along z.
        rb->SetConstraints(FreezeRotation);
        cars.push_back(rb);
    }
    Counter* counter = nullptr;
    for (int i = 0; i < 20; ++i) {
        GameObject* area = GameObject::Create("Area");
        // The areas use the cars' columns and are 6 wide against a car's 2, so cars driving along
        // z pass through them. They reach from z = -50 to 64.
        area->transform()->SetPosition({-60.0f + static_cast<float>(i % 12) * 10.0f, 1, -50.0f + static_cast<float>(i) * 6.0f});
        auto* box = area->AddComponent<BoxCollider>();
        box->SetSize({6, 3, 3});
        box->SetIsTrigger(true);
        // Ends up as the last area's counter, which is enough to read a result after the loop.
        counter = area->AddComponent<Counter>();
    }
    PhysicsWorld& world = rt.GetService<PhysicsWorld>();
    rt.RunFrame(0);  // Start the components
    world.Step();
    for (auto _ : state) {
        for (Rigidbody* rb : cars) {
            rb->SetVelocity({0, 0, 15});
            // The ground reaches z = 200, so a car turns back well before the edge.
            if (rb->transform()->position().z > 150) {
                Vector3 p = rb->transform()->position();
                rb->transform()->SetPosition({p.x, p.y, -150});
            }
        }
        world.Step();
    }
    benchmark::DoNotOptimize(counter->events);
    state.counters["bodies"] = static_cast<double>(world.BodyCount());
}
BENCHMARK(BM_PhysicsStep60Bodies20Triggers)->Unit(benchmark::kMicrosecond);

// Shaped like a run: one dynamic body (the taxi, with a trigger of its own) driving along a
// road through forty static triggers (areas, check points, lane points).
void BM_PhysicsStep1Body40Triggers(benchmark::State& state) {
    Runtime rt;
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    auto* g = ground->AddComponent<BoxCollider>();
    g->SetSize({100, 1, 240});
    g->SetFriction(0);
    GameObject* taxi = GameObject::Create("Taxi");
    taxi->transform()->SetPosition({0, 0.8f, -110});
    taxi->AddComponent<BoxCollider>()->SetSize({1.8f, 1.6f, 3.6f});
    GameObject* crash = GameObject::Create("Crash", taxi->transform());
    auto* sensor = crash->AddComponent<BoxCollider>();
    // Slightly larger than the solid box: it sticks out 0.1 at each side and 0.15 at each end.
    sensor->SetSize({2.0f, 1.4f, 3.9f});
    sensor->SetIsTrigger(true);
    auto* rb = taxi->AddComponent<Rigidbody>();
    rb->SetMass(1000);
    rb->SetConstraints(FreezeRotation);
    // Here the listener sits on the moving body instead of on the areas.
    Counter* counter = taxi->AddComponent<Counter>();
    for (int i = 0; i < 40; ++i) {
        GameObject* area = GameObject::Create("Area");
        // x cycles through -4, 0 and 4 while z climbs by 5 from -100 to 95, inside the stretch the
        // taxi drives.
        area->transform()->SetPosition({static_cast<float>(i % 3) * 4.0f - 4.0f, 1, -100.0f + static_cast<float>(i) * 5.0f});
        auto* box = area->AddComponent<BoxCollider>();
        box->SetSize({6, 3, 3});
        box->SetIsTrigger(true);
    }
    PhysicsWorld& world = rt.GetService<PhysicsWorld>();
    rt.RunFrame(0);
    world.Step();
    for (auto _ : state) {
        rb->SetVelocity({0, 0, 20});
        Vector3 p = taxi->transform()->position();
        // The ground ends at z = 120, so the taxi, 1.8 long from its centre, is still on it when
        // it is sent back.
        if (p.z > 110) taxi->transform()->SetPosition({p.x, p.y, -110});
        world.Step();
    }
    benchmark::DoNotOptimize(counter->events);
}
BENCHMARK(BM_PhysicsStep1Body40Triggers)->Unit(benchmark::kMicrosecond);

}  // namespace
