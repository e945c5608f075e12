// The frame loop: fixed steps from integer ticks, time scale, phases, jobs and scenes.
#include <gtest/gtest.h>

#include <thread>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"

using namespace Engine;

namespace {
// Drives a Runtime frame by frame and checks what reaches components, hooks, posted jobs and scene
// callbacks, and in which order. StepCounter is the probe of the time tests: it counts callbacks
// and notes the clock at each fixed step, where deltaTime has to read as the 0.02 s step and not
// as the frame's length. Objects, Time and Random are reached through static calls, so a test
// builds its Runtime before using them. The random streams are tested here too, for repeatable
// draws and for the ends of their ranges.
struct StepCounter : Component {
    int fixed = 0, updates = 0, late = 0;
    std::vector<float> fixedTimes;
    void FixedUpdate() override {
        ++fixed;
        fixedTimes.push_back(Time::time());
        EXPECT_FLOAT_EQ(Time::deltaTime(), 0.02f);
    }
    void Update() override { ++updates; }
    void LateUpdate() override { ++late; }
};
}  // namespace

// A frame is 100 ticks and a step 60, and the remainder carries over: 100 gives 1 step and leaves
// 40, 140 gives 2 and leaves 20, 120 gives 2 and leaves 0, after which the pattern repeats.
TEST(Loop, ThirtyFramesPerSecondCarryOneTwoTwoFixedSteps) {
    Runtime rt;
    auto* c = GameObject::Create("c")->AddComponent<StepCounter>();
    std::vector<int> perFrame;
    for (int i = 0; i < 6; ++i) {
        int before = c->fixed;
        rt.RunFrame();
        perFrame.push_back(c->fixed - before);
    }
    EXPECT_EQ(perFrame, (std::vector<int>{1, 2, 2, 1, 2, 2}));
    EXPECT_EQ(c->updates, 6);
    EXPECT_EQ(c->late, 6);
    // The first step reads 0.02 s although its frame lasts 1/30 s: inside FixedUpdate the clock
    // shows the step's time, not the frame's.
    EXPECT_FLOAT_EQ(c->fixedTimes[0], 0.02f);
    EXPECT_FLOAT_EQ(c->fixedTimes[9], 0.2f);
    // 300 frames are exactly 10 s of game time and 500 steps.
    rt.RunFrames(294);
    EXPECT_EQ(c->fixed, 500);
    EXPECT_FLOAT_EQ(Time::time(), 10.0f);
}

TEST(Loop, TimeScaleZeroStopsStepsAndScaledTimeButNotFrames) {
    Runtime rt;
    auto* c = GameObject::Create("c")->AddComponent<StepCounter>();
    // Three frames are 300 ticks, exactly 5 steps, so no remainder is carried into the pause or
    // into the half-speed count below.
    rt.RunFrames(3);
    float t = Time::time();
    int fixed = c->fixed;
    Time::SetTimeScale(0.0f);
    rt.RunFrames(30);
    EXPECT_EQ(c->fixed, fixed);
    EXPECT_FLOAT_EQ(Time::time(), t);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_EQ(Time::frameCount(), 33);
    EXPECT_NEAR(Time::unscaledTime(), 33.0f / 30.0f, 1e-5f);
    EXPECT_EQ(c->updates, 33);
    Time::SetTimeScale(0.5f);
    rt.RunFrames(6);  // 300 scaled ticks -> 5 steps
    EXPECT_EQ(c->fixed, fixed + 5);
}

TEST(Loop, LongFramesAreClamped) {
    Runtime rt;
    auto* c = GameObject::Create("c")->AddComponent<StepCounter>();
    // A new runtime carries no ticks over, so the clamped frame alone decides the count.
    // Unclamped, the stall would ask for 500 steps in one frame.
    rt.RunFrame(TicksPerSecond * 10);  // a 10-s stall
    EXPECT_EQ(c->fixed, static_cast<int>(MaxFrameTicks / FixedStepTicks));
}

TEST(Loop, PhasesRunInFrameOrder) {
    Runtime rt;
    std::vector<std::string> order;
    struct Recorder : Component {
        std::vector<std::string>* out;
        void Start() override { out->push_back("start"); }
        void FixedUpdate() override { out->push_back("fixed"); }
        void Update() override { out->push_back("update"); }
        void LateUpdate() override { out->push_back("late"); }
    };
    auto* r = GameObject::Create("r")->AddComponent<Recorder>();
    // Setting the pointer after AddComponent is early enough, because none of the recorded
    // callbacks runs before RunFrame.
    r->out = &order;
    const std::pair<Phase, const char*> hooks[] = {
        {Phase::BeginFrame, "begin"}, {Phase::FixedStreams, "fixedStreams"}, {Phase::Physics, "physics"},
        {Phase::UIEvents, "ui"}, {Phase::FrameStreams, "streams"}, {Phase::Tweens, "tweens"},
        {Phase::Animators, "animators"}, {Phase::LateStreams, "lateStreams"}, {Phase::Render, "render"}};
    for (auto& [phase, name] : hooks) {
        std::string n = name;
        rt.AddHook(phase, 0, [&order, n] { order.push_back(n); });
    }
    rt.RunFrame();
    // Start comes after the BeginFrame hooks but before the first FixedUpdate. The first frame
    // holds one fixed step, so the fixed, fixedStreams and physics entries appear once; a frame
    // with two steps would not fit this list.
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "start", "fixed", "fixedStreams", "physics", "ui", "update",
                                               "streams", "tweens", "animators", "late", "lateStreams", "render"}));
}

TEST(Loop, JobsPostedFromAnotherThreadRunAtTheNextFrameStart) {
    Runtime rt;
    std::thread::id ran;
    std::thread worker([&] { rt.Post([&] { ran = std::this_thread::get_id(); }); });
    // Joining first removes any race on ran and shows that Post merely queued the job: ran still
    // holds the default id, which belongs to no thread.
    worker.join();
    EXPECT_EQ(ran, std::thread::id());
    rt.RunFrame();
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(Loop, SceneLoadReplacesObjectsButKeepsPersistentOnes) {
    Runtime rt;
    std::vector<std::string> loaded;
    rt.scenes().RegisterScene("A", [] { GameObject::Create("fromA"); });
    rt.scenes().RegisterScene("B", [] { GameObject::Create("fromB"); });
    rt.scenes().OnSceneLoaded([&](const std::string& n) { loaded.push_back(n); });
    rt.scenes().LoadSceneNow("A");
    GameObject* keep = GameObject::Create("keeper");
    keep->DontDestroyOnLoad();
    // The child is not marked persistent itself; it has to survive the load through its parent.
    GameObject* child = GameObject::Create("child", keep->transform());
    Handle<GameObject> fromA(GameObject::Find("fromA"));
    ASSERT_TRUE(fromA.Alive());
    rt.scenes().LoadScene("B");
    EXPECT_TRUE(fromA.Alive());  // loads happen at the end of the frame
    rt.RunFrame();
    EXPECT_FALSE(fromA.Alive());
    EXPECT_NE(GameObject::Find("fromB"), nullptr);
    EXPECT_EQ(GameObject::Find("keeper/child"), child);
    EXPECT_EQ(rt.scenes().ActiveSceneName(), "B");
    EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
}

TEST(Random, SameSeedSameDrawsAndInclusiveEnds) {
    RandomStream a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint32_t x = a.NextU32();
        EXPECT_EQ(x, b.NextU32());
        // The |= operator does not short-circuit, so c draws once in each round and stays level
        // with a and b even after a difference is found.
        differs |= x != c.NextU32();
    }
    EXPECT_TRUE(differs);
    RandomStream r(7);
    bool sawLo = false, sawHi = false;
    for (int i = 0; i < 2000; ++i) {
        int v = r.RangeInclusive(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LE(v, 5);
        sawLo |= v == 2;
        sawHi |= v == 5;
        float f = r.Value();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(sawLo && sawHi);
}

TEST(Random, CosmeticDrawsDoNotShiftGameplayDraws) {
    Runtime a(RuntimeSettings{.seed = 5});
    std::vector<float> plain;
    for (int i = 0; i < 5; ++i) plain.push_back(Random::Value());
    // The first runtime is still alive here. Random has to draw from the new one, starting its
    // seed afresh; going on with the old stream would give the sixth draw instead of plain[0].
    Runtime b(RuntimeSettings{.seed = 5});
    for (int i = 0; i < 5; ++i) {
        CosmeticRandom::Value();
        EXPECT_EQ(Random::Value(), plain[i]);
    }
}

// A service made lazily inside a hook (the first async asset load from a timer callback adds
// an earlier FrameStreams hook) must not make the running hook run a second time that frame.
TEST(Loop, HookAddedBeforeTheRunningOneDoesNotRepeatIt) {
    Runtime rt;
    int streams = 0, early = 0, later = 0;
    bool added = false;
    rt.AddHook(Phase::FrameStreams, 0, [&] {
        ++streams;
        // Without this guard the second frame would add another pair of hooks and spoil the counts
        // below.
        if (added) return;
        added = true;
        rt.AddHook(Phase::FrameStreams, -1000, [&] { ++early; });
        rt.AddHook(Phase::FrameStreams, 1000, [&] { ++later; });
    });
    rt.RunFrame();
    EXPECT_EQ(streams, 1);
    EXPECT_EQ(early, 0);  // its place came before the running hook: next frame
    EXPECT_EQ(later, 1);  // still ahead in this pass
    rt.RunFrame();
    EXPECT_EQ(streams, 2);
    EXPECT_EQ(early, 1);
    EXPECT_EQ(later, 2);
}

// A loaded callback that unsubscribes itself and loads again at once: the nested notification
// must not compact the list under the outer one, which still owes its later subscribers a call.
TEST(Loop, SceneLoadedCallbackMayUnsubscribeAndLoadAgainAtOnce) {
    Runtime rt;
    rt.scenes().RegisterScene("Boot", [] {});
    rt.scenes().RegisterScene("Title", [] {});
    std::vector<std::string> heard;
    SceneManager::CallbackId loader = 0;
    // The callback takes loader by reference because the id is assigned only when OnSceneLoaded
    // returns; a copy made here would still be 0.
    loader = rt.scenes().OnSceneLoaded([&](const std::string& n) {
        heard.push_back("loader " + n);
        rt.scenes().Unsubscribe(loader);
        // The nested load notifies a and b of Title before it returns, so their Boot calls come
        // last. Unsubscribing first keeps this callback from being called for Title and loading
        // without end.
        rt.scenes().LoadSceneNow("Title");
    });
    rt.scenes().OnSceneLoaded([&](const std::string& n) { heard.push_back("a " + n); });
    rt.scenes().OnSceneLoaded([&](const std::string& n) { heard.push_back("b " + n); });
    rt.scenes().LoadSceneNow("Boot");
    EXPECT_EQ(heard, (std::vector<std::string>{"loader Boot", "a Title", "b Title", "a Boot", "b Boot"}));
    heard.clear();
    rt.scenes().LoadSceneNow("Boot");
    EXPECT_EQ(heard, (std::vector<std::string>{"a Boot", "b Boot"}));
}
