// Coroutines: awaits on frames, steps, seconds and predicates; ownership stops them.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Routine.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"

using namespace Engine;

namespace {
// Drives coroutines owned by a component through a Runtime and checks on which frame each one
// resumes and when it stops for good. Each test creates the Runtime first, adds an empty component
// to an object, starts routines on it and advances them with RunFrames. The routines report
// through pointers to the test's locals, so those locals must live as long as the routine can
// still be resumed.
struct Host : Component {};

Routine Steps(std::vector<int64_t>* frames) {
    frames->push_back(Time::frameCount());
    co_await NextFrame{};
    frames->push_back(Time::frameCount());
    co_await WaitSeconds{0.5};
    frames->push_back(Time::frameCount());
    co_await NextFixedStep{};
    frames->push_back(Time::frameCount());
}

Routine Child(int* n) {
    co_await NextFrame{};
    ++*n;
}
// The second Child is created only after the first has ended. Each waits one frame before
// counting, so n is 1 in frame 1 and 2 in frame 2.
Routine Parent(int* n, bool* done) {
    co_await Child(n);
    co_await Child(n);
    *done = true;
}
}  // namespace

// The last expected value depends on order within a frame: the wait for seconds ends in frame 16
// after that frame's fixed steps have run, so the next step comes in frame 17.
TEST(Routine, AwaitsResumeAtTheExpectedFrames) {
    Runtime rt;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    std::vector<int64_t> frames;
    host->StartRoutine(Steps(&frames));
    ASSERT_EQ(frames.size(), 1u);  // ran at once until the first await
    rt.RunFrames(30);
    // Started before frame 1; next frame = 1; +0.5 s (15 frames) = 16; next step in frame 17.
    EXPECT_EQ(frames, (std::vector<int64_t>{0, 1, 16, 17}));
}

TEST(Routine, SecondsStandStillAtTimeScaleZeroUnlessUnscaled) {
    Runtime rt;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    bool scaledDone = false, unscaledDone = false;
    // The flag is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures stay in the lambda object, a temporary that is gone once this statement ends.
    host->StartRoutine([](bool* d) -> Routine { co_await WaitSeconds{1.0}; *d = true; }(&scaledDone));
    host->StartRoutine([](bool* d) -> Routine { co_await WaitSeconds{1.0, true}; *d = true; }(&unscaledDone));
    Time::SetTimeScale(0.0f);
    // 60 frames are two unscaled seconds, twice the wait, while the scaled clock gains nothing.
    rt.RunFrames(60);
    EXPECT_FALSE(scaledDone);
    EXPECT_TRUE(unscaledDone);
    Time::SetTimeScale(1.0f);
    // One frame more than the 30 that make up the scaled second.
    rt.RunFrames(31);
    EXPECT_TRUE(scaledDone);
}

TEST(Routine, NestedRoutinesRunInTurnAndDeactivationStopsThem) {
    Runtime rt;
    auto* go = GameObject::Create("h");
    auto* host = go->AddComponent<Host>();
    int n = 0;
    bool done = false;
    host->StartRoutine(Parent(&n, &done));
    rt.RunFrames(3);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(done);

    bool flag = false;
    int ticks = 0;
    RoutineId id = host->StartRoutine([](int* t) -> Routine {
        for (;;) {
            ++*t;
            co_await NextFrame{};
        }
    }(&ticks));
    // Resuming would clear the flag, so a flag that is still true at the end proves this routine
    // never ran again.
    host->StartRoutine([](bool* f) -> Routine { co_await WaitUntil([f] { return *f; }); *f = false; }(&flag));
    rt.RunFrames(2);
    EXPECT_TRUE(host->IsRoutineRunning(id));
    go->SetActive(false);
    // Checked with no frame in between: deactivation stops the routine at once, and activating the
    // object again does not revive it.
    EXPECT_FALSE(host->IsRoutineRunning(id));
    int before = ticks;
    flag = true;
    go->SetActive(true);
    rt.RunFrames(3);
    EXPECT_EQ(ticks, before);
    EXPECT_TRUE(flag);  // the waiting routine was stopped too
}

TEST(Routine, DestroyedOwnerEndsItsRoutines) {
    Runtime rt;
    auto* go = GameObject::Create("h");
    auto* host = go->AddComponent<Host>();
    int ticks = 0;
    // Counts after the await, so starting adds nothing and two frames give exactly 2.
    host->StartRoutine([](int* t) -> Routine {
        for (;;) {
            co_await NextFrame{};
            ++*t;
        }
    }(&ticks));
    rt.RunFrames(2);
    Destroy(go);
    rt.RunFrames(3);
    EXPECT_EQ(ticks, 2);
}

TEST(Routine, WaitUntilWithASharedCaptureWaitsAndFreesOnce) {
    Runtime rt;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    auto flag = std::make_shared<bool>(false);
    bool done = false;
    host->StartRoutine([](std::shared_ptr<bool> f, bool* d) -> Routine {
        auto raised = [f] { return *f; };
        co_await WaitUntil(raised);
        *d = true;
    }(flag, &done));
    rt.RunFrames(2);
    EXPECT_FALSE(done);
    *flag = true;
    rt.RunFrames(1);
    EXPECT_TRUE(done);
    rt.RunFrames(1);
    // The parameter and the lambda's capture each held a reference while the routine waited; a
    // count of 1 means its coroutine frame has released them.
    EXPECT_EQ(flag.use_count(), 1);
}

namespace {
Routine Instant(int* n) {
    ++*n;
    co_return;
}
Routine ParentOfInstant(std::vector<std::string>* log) {
    int n = 0;
    log->push_back("before");
    // n lives in this routine's own coroutine frame, so its address stays valid for the child
    // across suspensions.
    co_await Instant(&n);
    log->push_back("after " + std::to_string(n) + " @" + std::to_string(Time::frameCount()));
    co_await NextFrame{};
    log->push_back("next @" + std::to_string(Time::frameCount()));
    // This child takes no frame of its own: it runs in frame 1 and the wait after it ends in frame
    // 2.
    co_await Instant(&n);
    co_await NextFrame{};
    log->push_back("end " + std::to_string(n) + " @" + std::to_string(Time::frameCount()));
}
}  // namespace

// A child that ends without ever suspending hands control straight back: the parent goes on
// once, at the point after the await, and is not resumed a second time.
TEST(Routine, ChildThatEndsAtOnceContinuesTheParentExactlyOnce) {
    Runtime rt;
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    std::vector<std::string> log;
    RoutineId id = host->StartRoutine(ParentOfInstant(&log));
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after 1 @0"}));
    EXPECT_TRUE(host->IsRoutineRunning(id));
    rt.RunFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after 1 @0", "next @1", "end 2 @2"}));
    EXPECT_FALSE(host->IsRoutineRunning(id));
}
