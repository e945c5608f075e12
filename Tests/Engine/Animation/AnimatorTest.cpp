// Animator: event timing per crossing, Play and re-activation, transitions, parameters, tracks,
// and controllers read from JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Animation/Animator.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"

using namespace Engine;
using nlohmann::json;

namespace {

// Records the frame of every event it receives, by name.
struct EventLog : Component, AnimationEventReceiver {
    // Event name and frame number, in the order the events arrived.
    std::vector<std::pair<std::string, int64_t>> seen;
    // Must be filled before Awake runs: names added later are not registered, and their events
    // would not be recorded.
    std::vector<std::string> names;
    void Awake() override {
        // The name is captured by copy, since the handler is called long after this loop has
        // ended.
        for (const auto& n : names) RegisterAnimationEvent(n, [this, n] { seen.emplace_back(n, Time::frameCount()); });
    }
    // Keeps the order of arrival, so the result can be compared with a list of rising frame
    // numbers. An event that was never received gives an empty list.
    std::vector<int64_t> FramesOf(const std::string& n) const {
        std::vector<int64_t> out;
        for (const auto& [name, f] : seen) {
            if (name == n) out.push_back(f);
        }
        return out;
    }
};

// Turns a parse error into a test failure that shows the message, then returns the null
// controller. ASSERT cannot be used here because the function returns a value.
std::shared_ptr<AnimatorController> Controller(const json& j) {
    std::string error;
    auto c = AnimatorController::FromJson(j, "test", &error);
    EXPECT_TRUE(c) << error;
    return c;
}

// Plain pointers into the current runtime, valid only as long as that runtime lives. MakeRig
// therefore needs a Runtime to exist before it is called.
struct Rig {
    GameObject* go;
    EventLog* log;
    Animator* animator;
};

// Builds one object with the recorder first and the animator second, so the handlers are
// registered before the animator can fire anything.
Rig MakeRig(const json& controller, std::vector<std::string> events) {
    Rig r;
    r.go = GameObject::Create("Panel");
    // The receiver registers in Awake, so names go in before it wakes: add it inside a batch.
    Runtime::Current()->BeginBatch();
    r.log = r.go->AddComponent<EventLog>();
    r.log->names = std::move(events);
    // The recorder wakes here, with its names in place.
    Runtime::Current()->EndBatch();
    r.animator = r.go->AddComponent<Animator>(Controller(controller));
    return r;
}

// A controller with a single state "S", which is also the default. The events are passed on as a
// JSON array, and the speed is 1 unless given.
json OneState(float length, bool loop, json events, float speed = 1.0f) {
    return json{{"defaultState", "S"},
                {"states", json::array({json{{"name", "S"}, {"length", length}, {"loop", loop}, {"speed", speed},
                                             {"events", events}}})}};
}

}  // namespace

// Frame k covers state time ((k - 1) * 100, k * 100] ticks; the first update after a state starts
// also includes its start. So an event at t seconds fires in frame ceil(t * 30), at 0 in frame 1.
TEST(AnimatorEvents, FireOncePerCrossing) {
    // The frames follow from 3000 ticks a second and 100 a frame. An event at 0.25 s is tick 750,
    // which lies in frame 8 (701 to 800); with a loop of 0.5 s the next ones are at ticks 2250,
    // 3750 and 5250, so in frames 23, 38 and 53. A loop start at tick 1500 belongs to frame 15,
    // whose range ends with that tick.
    struct Case {
        const char* what;
        float length;
        bool loop;
        float eventTime;
        int frames;
        std::vector<int64_t> want;
    };
    const Case cases[] = {
        {"mid clip", 3.0f, false, 1.0f, 200, {30}},
        {"end of a clip that does not loop", 3.0f, false, 3.0f, 200, {90}},
        {"start of a clip", 3.0f, false, 0.0f, 200, {1}},
        {"mid loop, once per loop", 0.5f, true, 0.25f, 60, {8, 23, 38, 53}},
        {"loop start, every loop", 0.5f, true, 0.0f, 60, {1, 15, 30, 45, 60}},
        {"loop end", 0.5f, true, 0.5f, 45, {15, 30, 45}},
        {"a tenth of a second lands on frame 3", 1.0f, false, 0.1f, 60, {3}},
    };
    for (const Case& c : cases) {
        // A new runtime for every case starts the frame count afresh, so the expected numbers do
        // not depend on the cases before.
        Runtime rt;
        Rig r = MakeRig(OneState(c.length, c.loop, json::array({json{{"time", c.eventTime}, {"function", "E"}}})), {"E"});
        rt.RunFrames(c.frames);
        EXPECT_EQ(r.log->FramesOf("E"), c.want) << c.what;
    }
}

TEST(AnimatorEvents, NormalizedTimeGrowsAndTimeScaleZeroFreezes) {
    Runtime rt;
    Rig r = MakeRig(OneState(0.5f, true, json::array({json{{"time", 0.25f}, {"function", "E"}}})), {"E"});
    // 45 frames are 1.5 s, three loops of 0.5 s. The normalised time keeps counting whole loops
    // and does not wrap back to 0.
    rt.RunFrames(45);
    EXPECT_FLOAT_EQ(r.animator->GetCurrentStateInfo(0).normalizedTime, 3.0f);
    // Scaled time stands still while frames are still counted. That is why the fourth event below
    // is seen in frame 153: 45 + 100 frames, then 8 more.
    Time::SetTimeScale(0.0f);
    rt.RunFrames(100);
    EXPECT_FLOAT_EQ(r.animator->GetCurrentStateInfo(0).normalizedTime, 3.0f);
    EXPECT_EQ(r.log->FramesOf("E").size(), 3u);
    Time::SetTimeScale(1.0f);
    rt.RunFrames(8);  // 0.25 s more reaches the fourth crossing after 8 frames
    EXPECT_EQ(r.log->FramesOf("E"), (std::vector<int64_t>{8, 23, 38, 153}));
}

// Play on the state that is already running starts it over, and its events can fire again. With a
// start offset, events that lie before the offset are skipped.
TEST(Animator, PlayRestartsTheCurrentState) {
    Runtime rt;
    Rig r = MakeRig(OneState(2.0f, false, json::array({json{{"time", 0.5f}, {"function", "E"}}})), {"E"});
    // 0.5 s is 15 frames. After the restart at frame 20 the same event is due 15 frames later, at
    // 35.
    rt.RunFrames(20);  // event at frame 15
    r.animator->Play("S");
    EXPECT_FLOAT_EQ(r.animator->GetCurrentStateInfo(0).normalizedTime, 0.0f);
    rt.RunFrames(20);
    EXPECT_EQ(r.log->FramesOf("E"), (std::vector<int64_t>{15, 35}));
    // From a normalised start past the event, it does not fire again.
    r.animator->Play("S", 0, 0.5f);
    rt.RunFrames(60);
    EXPECT_EQ(r.log->FramesOf("E").size(), 2u);
    // 60 frames are 2 s, one full length, on top of the start at 0.5. The state does not loop, yet
    // its normalised time runs on past 1.
    EXPECT_NEAR(r.animator->GetCurrentStateInfo(0).normalizedTime, 0.5f + 2.0f / 2.0f, 1e-6f);
}

// Switching an object off and on again throws away the state it was in and goes back to the
// default. This holds whether the object itself or one of its parents is switched.
TEST(Animator, DefaultStateRestartsOnReactivation) {
    Runtime rt;
    json c{{"defaultState", "Idle"},
           {"states", json::array({json{{"name", "Idle"}, {"length", 1.0f}, {"loop", true}},
                                   json{{"name", "Walk"}, {"length", 1.0f}, {"loop", true}}})}};
    GameObject* parent = GameObject::Create("Root");
    GameObject* go = GameObject::Create("Figure", parent->transform());
    auto* a = go->AddComponent<Animator>(Controller(c));
    rt.RunFrames(10);
    a->Play("Walk");
    rt.RunFrames(10);
    EXPECT_EQ(a->GetCurrentStateInfo(0).name, "Walk");
    go->SetActive(false);
    rt.RunFrames(5);
    // The state is checked right after this call without running a frame, so the reset has to
    // happen during activation and not in the next update.
    go->SetActive(true);
    EXPECT_EQ(a->GetCurrentStateInfo(0).name, "Idle");
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo(0).normalizedTime, 0.0f);
    a->Play("Walk");
    // Off and on within the same frame still counts as a reactivation.
    parent->SetActive(false);  // an ancestor's switch counts too
    parent->SetActive(true);
    EXPECT_EQ(a->GetCurrentStateInfo(0).name, "Idle");
    // An unknown state changes nothing.
    a->Play("Run");
    EXPECT_EQ(a->GetCurrentStateInfo(0).name, "Idle");
}

// The count-down panel: numbers for 3 s, then "Go_Start" for 1 s whose start calls GoEvent.
TEST(Animator, ExitTimeTransitionCarriesTheRestOfTheFrame) {
    // The first state lasts 0.25 s here so that its end falls inside a frame. A length of whole
    // frames would leave no remainder, and the carry-over could not be seen.
    Runtime rt;
    json c{{"defaultState", "Count"},
           {"states",
            json::array({json{{"name", "Count"},
                              {"length", 0.25f},
                              {"transitions", json::array({json{{"to", "Go_Start"}, {"hasExitTime", true}}})}},
                         json{{"name", "Go_Start"},
                              {"length", 1.0f},
                              {"events", json::array({json{{"time", 0.0f}, {"function", "GoEvent"}}})}}})}};
    Rig r = MakeRig(c, {"GoEvent"});
    // 700 ticks, still short of the 750 at which the state ends.
    rt.RunFrames(7);
    EXPECT_EQ(r.animator->GetCurrentStateInfo(0).name, "Count");
    // Frame 8 passes 0.25 s (750 ticks) halfway: Go_Start starts then and gets the other 50 ticks.
    rt.RunFrames(1);
    AnimatorStateInfo info = r.animator->GetCurrentStateInfo(0);
    EXPECT_EQ(info.name, "Go_Start");
    // 50 ticks out of a length of 3000. Dropping the remainder would give 0, and restarting the
    // whole frame in the new state would give 100 / 3000.
    EXPECT_NEAR(info.normalizedTime, 50.0f / 3000.0f, 1e-6f);
    // The event at the start of the new state fires in the frame of the transition, not one frame
    // later.
    EXPECT_EQ(r.log->FramesOf("GoEvent"), (std::vector<int64_t>{8}));
}

// Covers a speed taken from a parameter, a transition on a trigger, one on an integer threshold,
// and one that waits for the end of its state. The two condition transitions have no exit time, so
// they are taken in the next update, wherever the loop stands.
TEST(Animator, ParameterConditionsAndSpeedParameter) {
    Runtime rt;
    json c{{"parameters", json::array({json{{"name", "Hit"}, {"type", "Trigger"}},
                                       json{{"name", "Rate"}, {"type", "Float"}, {"default", 1.0f}},
                                       json{{"name", "Level"}, {"type", "Int"}}})},
           {"defaultState", "Wait"},
           {"states",
            json::array({json{{"name", "Wait"},
                              {"length", 1.0f},
                              {"loop", true},
                              {"speedParameter", "Rate"},
                              {"events", json::array({json{{"time", 1.0f}, {"function", "E"}}})},
                              {"transitions",
                               json::array({json{{"to", "Hurt"},
                                                 {"conditions", json::array({json{{"parameter", "Hit"},
                                                                                  {"mode", "If"}}})}},
                                            json{{"to", "Hurt"},
                                                 {"conditions", json::array({json{{"parameter", "Level"},
                                                                                  {"mode", "Greater"},
                                                                                  {"threshold", 2}}})}}})}},
                         json{{"name", "Hurt"},
                              {"length", 0.5f},
                              {"transitions", json::array({json{{"to", "Wait"}, {"hasExitTime", true}}})}}})}};
    Rig r = MakeRig(c, {"E"});
    // The end of the loop moves from frame 30 to frame 60, so exactly one event is expected in 60
    // frames.
    r.animator->SetFloat("Rate", 0.5f);  // a 1 s loop now lasts 2 s
    rt.RunFrames(60);
    EXPECT_EQ(r.log->FramesOf("E"), (std::vector<int64_t>{60}));
    // The reported speed already includes the parameter.
    EXPECT_FLOAT_EQ(r.animator->GetCurrentStateInfo(0).speed, 0.5f);

    r.animator->SetTrigger("Hit");
    rt.RunFrames(1);
    EXPECT_EQ(r.animator->GetCurrentStateInfo(0).name, "Hurt");
    // Were the trigger still set, the animator would go to "Hurt" again as soon as it came back to
    // "Wait".
    EXPECT_FALSE(r.animator->GetBool("Hit"));  // the transition used the trigger up
    // "Hurt" lasts 0.5 s, which is 15 frames, and then returns through its exit-time transition.
    rt.RunFrames(15);
    EXPECT_EQ(r.animator->GetCurrentStateInfo(0).name, "Wait");
    // "Greater" is strict: 2 does not pass a threshold of 2, but 3 does.
    r.animator->SetInteger("Level", 2);
    rt.RunFrames(1);
    EXPECT_EQ(r.animator->GetCurrentStateInfo(0).name, "Wait");
    r.animator->SetInteger("Level", 3);
    rt.RunFrames(1);
    EXPECT_EQ(r.animator->GetCurrentStateInfo(0).name, "Hurt");
}

// One state drives four kinds of property. Track paths are relative to the animator's object: the
// empty path is the object itself, and "Digits/3" is a child of a child.
TEST(Animator, TracksDriveTransformsActiveFlagsAndColours) {
    // Receives the colour the animator works out each frame; any component with this interface on
    // the target object can take a Color track.
    struct Tint : Component, IColorTarget {
        Color color = Color::White();
        void SetAnimatedColor(const Color& c) override { color = c; }
    };
    Runtime rt;
    json c{{"defaultState", "Show"},
           {"states",
            json::array({json{
                {"name", "Show"},
                {"length", 1.0f},
                {"tracks",
                 json::array({json{{"path", ""},
                                   {"property", "LocalPosition"},
                                   {"keys", json::array({json{{"time", 0}, {"value", {0, 0, 0}}},
                                                         json{{"time", 1}, {"value", {3, 0, 0}}}})}},
                              json{{"path", "Digits/3"},
                                   {"property", "Active"},
                                   {"keys", json::array({json{{"time", 0}, {"value", true}},
                                                         json{{"time", 0.5f}, {"value", false}}})}},
                              json{{"path", "Digits"},
                                   {"property", "Color"},
                                   {"keys", json::array({json{{"time", 0}, {"value", {1, 1, 1, 1}}},
                                                         json{{"time", 1}, {"value", {1, 0, 0, 0}}}})}},
                              json{{"path", "Digits"},
                                   {"property", "LocalScale"},
                                   {"step", true},
                                   {"keys", json::array({json{{"time", 0}, {"value", {1, 1, 1}}},
                                                         json{{"time", 0.5f}, {"value", {2, 2, 2}}}})}}})}}})}};
    GameObject* go = GameObject::Create("Panel");
    // The object names have to match the track paths letter for letter.
    GameObject* digits = GameObject::Create("Digits", go->transform());
    auto* tint = digits->AddComponent<Tint>();
    GameObject* three = GameObject::Create("3", digits->transform());
    // Starts switched off, so the Active track has to find an inactive object and turn it on with
    // its first key.
    three->SetActive(false);
    go->AddComponent<Animator>(Controller(c));
    // At 0.2 s of 1 s the position is 3 * 0.2 = 0.6, and green and alpha have fallen from 1 to
    // 0.8. The scale track has "step" set, so it holds 1 until its next key; interpolated it would
    // already be 1.4.
    rt.RunFrames(6);  // 0.2 s
    EXPECT_NEAR(go->transform()->localPosition().x, 0.6f, 1e-5f);
    EXPECT_TRUE(three->activeSelf());
    EXPECT_NEAR(tint->color.g, 0.8f, 1e-5f);
    EXPECT_NEAR(tint->color.a, 0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(digits->transform()->localScale().x, 1.0f);
    // 15 frames in all land exactly on the key at 0.5 s, and a key counts from its own time on.
    rt.RunFrames(9);  // 0.5 s
    EXPECT_FALSE(three->activeSelf());
    EXPECT_FLOAT_EQ(digits->transform()->localScale().x, 2.0f);
    // Now at 1.5 s, beyond the last keys: the values stay at those keys and are not extrapolated
    // to 4.5.
    rt.RunFrames(30);  // clamps at the end
    EXPECT_NEAR(go->transform()->localPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(tint->color.g, 0.0f, 1e-5f);
}

// A receiver can override one function for all events instead of registering handlers by name. An
// event that nobody takes is reported, but only the first time.
TEST(AnimatorEvents, VirtualReceiverAndMissingReceiverWarnsOnce) {
    struct Mediator : Component, AnimationEventReceiver {
        int calls = 0;
        std::string lastState;
        bool OnAnimationEvent(const AnimationEventInfo& e) override {
            // False means "not mine", which leaves the event without a receiver and leads to the
            // warning.
            if (e.function != "AnimationEventFunc") return false;
            ++calls;
            lastState = e.stateName;
            return true;
        }
    };
    Runtime rt;
    std::vector<std::string> warnings;
    // The sink holds a reference to the local list of warnings, so the old one must be back in
    // place before this test returns.
    auto old = Log::SetSink([&](const LogLine& l) {
        if (l.level == LogLevel::Warning) warnings.push_back(l.text);
    });
    GameObject* go = GameObject::Create("Painter");
    auto* m = go->AddComponent<Mediator>();
    go->AddComponent<Animator>(Controller(
        OneState(0.1f, true, json::array({json{{"time", 0.05f}, {"function", "AnimationEventFunc"}},
                                           json{{"time", 0.05f}, {"function", "Nobody"}}}))));
    // Both events sit 150 ticks into a loop of 300, so they fall in frames 2, 5 and 8: three calls
    // for the known name, and three misses but one warning for the other.
    rt.RunFrames(9);  // three loops of 0.1 s
    // Done before the checks, because a failing ASSERT would leave the test with the sink still
    // replaced.
    Log::SetSink(old);
    EXPECT_EQ(m->calls, 3);
    EXPECT_EQ(m->lastState, "S");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Nobody"), std::string::npos);
}

// Two events share the time 0.1 s, so the first handler changes the state while another event of
// the old state is still due. The animator has to cope with its state being replaced in the middle
// of handling events.
TEST(Animator, EventHandlerMayPlayAnotherState) {
    struct Switcher : Component, AnimationEventReceiver {
        Animator* animator = nullptr;
        void Awake() override {
            // The pointer is read when the event fires and not when the handler is registered; at
            // Awake it is still null.
            RegisterAnimationEvent("Next", [this] { animator->Play("B"); });
        }
    };
    Runtime rt;
    json c{{"defaultState", "A"},
           {"states", json::array({json{{"name", "A"},
                                        {"length", 1.0f},
                                        {"events", json::array({json{{"time", 0.1f}, {"function", "Next"}},
                                                                json{{"time", 0.1f}, {"function", "Next"}}})}},
                                   json{{"name", "B"}, {"length", 1.0f}}})}};
    GameObject* go = GameObject::Create("Obj");
    auto* s = go->AddComponent<Switcher>();
    s->animator = go->AddComponent<Animator>(Controller(c));
    // 0.1 s is three frames, so the switch happens during the last of them. Unlike an exit-time
    // transition, Play passes no rest of the frame on to the new state.
    rt.RunFrames(3);
    EXPECT_EQ(s->animator->GetCurrentStateInfo(0).name, "B");
    EXPECT_FLOAT_EQ(s->animator->GetCurrentStateInfo(0).normalizedTime, 0.0f);  // starts next frame
    rt.RunFrames(3);
    EXPECT_NEAR(s->animator->GetCurrentStateInfo(0).normalizedTime, 0.1f, 1e-6f);
}

// A controller that cannot be used yields null and a message made of the given name, the place in
// the JSON and the reason. A wrong type or value is reported at its place as written, such as
// $.states[0]. References and ranges are reported under $.layers[0], because states given at the
// top level become the first layer.
TEST(AnimatorController, BadDataNamesThePlace) {
    struct Case {
        json j;
        std::string want;
    };
    const Case cases[] = {
        {json{{"defaultState", "X"}, {"states", json::array({json{{"name", "A"}, {"length", 1}}})}},
         "$.layers[0].defaultState: no state named 'X'"},
        {json{{"defaultState", "A"},
              {"states", json::array({json{{"name", "A"},
                                           {"length", 1},
                                           {"transitions", json::array({json{{"to", "B"}, {"hasExitTime", true}}})}}})}},
         "$.layers[0].states[0].transitions[0].to: no state named 'B'"},
        {json{{"defaultState", "A"}, {"states", json::array({json{{"name", "A"}, {"length", "long"}}})}},
         "$.states[0].length: expected a number"},
        {json{{"defaultState", "A"},
              {"states", json::array({json{{"name", "A"},
                                           {"length", 1},
                                           {"events", json::array({json{{"time", 2}, {"function", "E"}}})}}})}},
         "$.layers[0].states[0].events[0].time: outside"},
        {json{{"defaultState", "A"},
              {"states", json::array({json{{"name", "A"},
                                           {"length", 1},
                                           {"tracks", json::array({json{{"property", "Size"}, {"keys", json::array()}}})}}})}},
         "$.states[0].tracks[0].property: expected one of"},
        {json{{"defaultState", "A"}, {"states", json::array({json{{"name", "A"}, {"length", 1}, {"speedParameter", "R"}}})}},
         "speedParameter: no float parameter named 'R'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AnimatorController::FromJson(c.j, "Anim/CountDown", &error));
        // The name passed to FromJson comes first, so a message can be traced to its asset.
        EXPECT_NE(error.find("Anim/CountDown: "), std::string::npos) << error;
        // Only a part is searched for, so the cases need not repeat the whole message.
        EXPECT_NE(error.find(c.want), std::string::npos) << error;
    }
}

TEST(AnimatorController, LoadsFromFile) {
    auto dir = std::filesystem::temp_directory_path() / ("animtest_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before they are read.
        std::ofstream(dir / "good.json") << OneState(1.0f, true, json::array()).dump();
        // Cut off in the middle of an array, so it fails as JSON before any controller rule
        // applies.
        std::ofstream(dir / "bad.json") << "{ \"states\": [ ";
    }
    std::string error;
    auto c = AnimatorController::LoadFile(dir / "good.json", &error);
    ASSERT_TRUE(c) << error;
    // The states were written at the top level and are found in layer 0.
    EXPECT_EQ(c->layers.at(0).states.at(0).name, "S");
    EXPECT_FALSE(AnimatorController::LoadFile(dir / "bad.json", &error));
    EXPECT_NE(error.find("bad.json"), std::string::npos);
    EXPECT_FALSE(AnimatorController::LoadFile(dir / "missing.json", &error));

    // By address through the asset system.
    std::filesystem::create_directories(dir / "Animation");
    // The same two files are moved to where the asset system expects them: the address
    // "Animation/CountDown" is that path under the root, plus ".json".
    std::filesystem::rename(dir / "good.json", dir / "Animation" / "CountDown.json");
    std::filesystem::rename(dir / "bad.json", dir / "Animation" / "Broken.json");
    Assets::SetRoot(dir);
    auto byAddress = AnimatorController::Load("Animation/CountDown", &error);
    ASSERT_TRUE(byAddress) << error;
    // The name is the last part of the address, not the folder path.
    EXPECT_EQ(byAddress->name, "CountDown");
    // Both ways of loading return the same object, so a controller is shared between its users and
    // not parsed again.
    EXPECT_EQ(Assets::Load<AnimatorController>("Animation/CountDown"), byAddress);
    EXPECT_FALSE(AnimatorController::Load("Animation/Broken", &error));
    EXPECT_NE(error.find("Animation/Broken"), std::string::npos) << error;
    // The root goes back to the default before the folder is deleted, so later tests do not look
    // for assets in a place that is gone.
    Assets::SetRoot({});
    std::filesystem::remove_all(dir);
}
