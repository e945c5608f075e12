// The particle helpers on real particle systems: destruction once the effect stops, and an effect
// that keeps playing while the time scale is 0.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Render/ParticleSystem.h"
#include "Framework/Utility/ParticleComponents.h"

namespace {

// The system emits for `duration` and then waits for its last particles. With 0.5 s plus 0.2 s it
// stops after about 0.7 s, some 21 frames of 1/30 s.
Engine::ParticleSystem* OneShot(Engine::GameObject* o, float duration) {
    auto* ps = o->AddComponent<Engine::ParticleSystem>();
    ps->looping = false;
    ps->duration = duration;
    ps->startLifetime = 0.2f;
    return ps;
}

TEST(ParticleDestructor, DestroysItsTargetOnTheFirstFrameTheSystemStopsPlaying) {
    struct Case {
        const char* what;
        bool separateTarget;
    };
    for (const Case c : {Case{"its own object", false}, Case{"another object", true}}) {
        SCOPED_TRACE(c.what);
        Engine::Runtime rt;
        Engine::GameObject* effect = Engine::GameObject::Create("Effect");
        Engine::ParticleSystem* ps = OneShot(effect, 0.5f);
        auto* destructor = effect->AddComponent<QK::ParticleDestructor>();
        Engine::GameObject* target = c.separateTarget ? Engine::GameObject::Create("Root") : effect;
        // Left unset in the first case, where the component has to fall back to destroying its own
        // object.
        if (c.separateTarget) destructor->destructorTarget = target;
        // Handles can still be asked whether an object lives after it was destroyed; the raw
        // pointers must not be used then.
        Engine::Handle<Engine::GameObject> watched(target), self(effect);
        Engine::Handle<Engine::ParticleSystem> system(ps);
        rt.RunFrames(1);  // the system starts playing at Start
        ASSERT_TRUE(ps->isPlaying());
        int frames = 1;
        // Each frame either the system still plays and the target lives, or the target is gone.
        while (frames < 100) {
            rt.RunFrames(1);
            ++frames;
            // This check has to come before the two below: when the effect is its own target, the
            // system is gone together with it.
            if (!watched.Alive()) break;
            ASSERT_TRUE(system.Alive());
            ASSERT_TRUE(system->isPlaying()) << "still there on frame " << frames << " after the system stopped";
        }
        EXPECT_LT(frames, 100);
        // Fifteen frames are 0.5 s, the emission time alone, so a larger number shows that the
        // remaining particles were waited for.
        EXPECT_GT(frames, 15) << "not before the 0.5 s and the last particle's 0.2 s";
        // Only with a separate target is the system still there to be asked.
        if (c.separateTarget) {
            EXPECT_FALSE(system->isPlaying());
        }
        EXPECT_EQ(self.Alive(), c.separateTarget);
    }
}

TEST(ParticleTimeUnscaler, KeepsTheEffectGoingWhileTheTimeScaleIsZero) {
    Engine::Runtime rt;
    Engine::GameObject* a = Engine::GameObject::Create("Frozen");
    Engine::GameObject* b = Engine::GameObject::Create("Unscaled");
    Engine::ParticleSystem* frozen = a->AddComponent<Engine::ParticleSystem>();
    Engine::ParticleSystem* unscaled = b->AddComponent<Engine::ParticleSystem>();
    auto* unscaler = b->AddComponent<QK::ParticleTimeUnscaler>();
    rt.RunFrames(2);
    Engine::Time::SetTimeScale(0.0f);
    // One frame at scale 0 passes before the times are read, so both readings start from the
    // frozen state.
    rt.RunFrames(1);
    const float frozenAt = frozen->time(), unscaledAt = unscaled->time();
    rt.RunFrames(6);
    EXPECT_FLOAT_EQ(frozen->time(), frozenAt);
    EXPECT_NEAR(unscaled->time(), unscaledAt + 0.2f, 1e-4f) << "six frames of 1/30 s";
    EXPECT_TRUE(unscaled->isPlaying()) << "advanced, not restarted";

    // The scale is still 0 here, so with the helper off the time must stay where the six frames
    // left it.
    unscaler->SetEnabled(false);
    rt.RunFrames(3);
    EXPECT_NEAR(unscaled->time(), unscaledAt + 0.2f, 1e-4f) << "only while enabled";
    // The time scale is global, so it is put back for the tests that run afterwards.
    Engine::Time::SetTimeScale(1.0f);
}

}  // namespace
