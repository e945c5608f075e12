// Tumbling boxes through the real Bullet world: the state after N steps is a recorded number that
// every build on every platform must reach (desktop g++ and clang, sanitizer builds, WebAssembly).
// Spinning bodies call sinf, cosf, sincosf, acosf and powf every step, so a last-bit difference in
// any of them shows here at once: with glibc 2.36's own sinf and atan2f, which round a few dozen
// of this scene's calls differently, step 30 ends at 0x66b0136ff390caa9.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Core/Runtime.h"
#include "Engine/Physics/Physics.h"

using namespace Engine;

namespace {

struct Checkpoint {
    int step;
    uint64_t hash;
};

// Twenty-four boxes of mixed sizes and masses thrown spinning into each other above a ground
// slab, stepped at the game's fixed step; returns the world's state hash at each checkpoint.
std::vector<uint64_t> RunTumblingBoxes(const std::vector<int>& checkpoints) {
    Runtime rt;
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({30, 1, 30});
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 24; ++i) {
        const float fi = static_cast<float>(i);
        GameObject* go = GameObject::Create("Box" + std::to_string(i));
        go->transform()->SetPosition({static_cast<float>(i % 5) * 1.7f - 3.4f, 3.0f + static_cast<float>(i / 5) * 1.9f,
                                      static_cast<float>(i % 3) * 1.3f - 1.3f});
        go->transform()->SetEulerAngles({fi * 23.0f, fi * 41.0f, fi * 17.0f});
        go->AddComponent<BoxCollider>()->SetSize({0.6f + static_cast<float>(i % 4) * 0.35f, 0.5f + static_cast<float>(i % 3) * 0.4f,
                                                  0.7f + static_cast<float>(i % 2) * 0.6f});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(0.5f + fi * 0.75f);
        rb->SetVelocity({static_cast<float>((i * 7) % 5) - 2.0f, static_cast<float>(i % 3), static_cast<float>((i * 3) % 7) - 3.0f});
        rb->SetAngularVelocity({3.0f + fi * 0.41f, static_cast<float>(i % 5) * 1.7f - 4.0f, 5.5f - fi * 0.29f});
        bodies.push_back(rb);
    }
    auto& world = rt.GetService<PhysicsWorld>();
    std::vector<uint64_t> hashes;
    size_t next = 0;
    for (int step = 1; next < checkpoints.size(); ++step) {
        if (step == 200) bodies[11]->AddTorque({40, -25, 60}, ForceMode::Impulse);
        rt.RunFrame(FixedStepTicks);
        if (step == checkpoints[next]) {
            hashes.push_back(world.StateHash());
            ++next;
        }
    }
    return hashes;
}

TEST(TumblingBoxes, StepsToTheRecordedStateOnEveryBuild) {
    // Step 30: still in flight, spin only. Step 120: landed and colliding. Step 600: settled.
    const Checkpoint recorded[] = {{30, 0xa9610c1c39a39a0bull}, {120, 0x9e62b76d89577870ull}, {600, 0x91181f3077ac4b99ull}};
    std::vector<int> steps;
    for (const Checkpoint& c : recorded) steps.push_back(c.step);
    const std::vector<uint64_t> got = RunTumblingBoxes(steps);
    ASSERT_EQ(got.size(), steps.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], recorded[i].hash) << "step " << recorded[i].step << ": 0x" << std::hex << got[i];
}

}  // namespace
