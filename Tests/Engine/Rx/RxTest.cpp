// Streams, values and subscriptions, and the timers on the engine's clocks.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Rx/Rx.h"

using namespace Engine;
using namespace Engine::Rx;

TEST(ObservableValue, NewSubscriberGetsCurrentValueAndSameValueNotifiesNobody) {
    ObservableValue<int> v(3);
    std::vector<int> seen;
    auto d = v.Subscribe([&](const int& x) { seen.push_back(x); });
    v.SetValue(3);
    v.SetValue(4);
    v.SetValue(4);
    d->Dispose();
    v.SetValue(5);
    EXPECT_EQ(seen, (std::vector<int>{3, 4}));
}

TEST(ObservableValue, ReentrantSetInsideNotification) {
    ObservableValue<int> v(0);
    std::vector<std::string> seen;
    // The first subscriber resets the value when it reaches 10, as a timer reset would.
    v.Subscribe([&](const int& x) {
        seen.push_back("a" + std::to_string(x));
        if (x >= 10) v.SetValue(0);
    });
    v.Subscribe([&](const int& x) { seen.push_back("b" + std::to_string(x)); });
    seen.clear();
    v.SetValue(10);
    EXPECT_EQ(v.Value(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a10", "a0", "b0", "b10"}));
}

TEST(Subscriptions, DisposedCollectionEndsALaterSubscriptionAtOnce) {
    EventStream<int> s;
    CompositeDisposable bag;
    int got = 0;
    AddTo(s.Subscribe([&](const int&) { ++got; }), bag);
    s.OnNext(1);
    bag.Dispose();
    s.OnNext(2);
    auto late = AddTo(s.Subscribe([&](const int&) { ++got; }), bag);
    EXPECT_TRUE(late->IsDisposed());
    s.OnNext(3);
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(s.HasObservers());
}

TEST(Subscriptions, FirstAndDisposeFromInsideANotification) {
    EventStream<int> s;
    std::vector<int> first, all;
    bool completed = false;
    s.AsObservable().First([](const int& x) { return x > 1; }).Subscribe([&](const int& x) { first.push_back(x); },
                                                                       [&] { completed = true; });
    Disposable self;
    self = s.Subscribe([&](const int& x) {
        all.push_back(x);
        if (x == 2) self->Dispose();
    });
    s.OnNext(1);
    s.OnNext(2);
    s.OnNext(3);
    EXPECT_EQ(first, (std::vector<int>{2}));
    EXPECT_TRUE(completed);
    EXPECT_EQ(all, (std::vector<int>{1, 2}));
    EXPECT_FALSE(s.HasObservers());
    // First on a value holder completes on the value it emits at subscription.
    ObservableValue<int> v(7);
    int got = 0;
    auto d = v.AsObservable().First().Subscribe([&](const int& x) { got = x; });
    EXPECT_EQ(got, 7);
    EXPECT_FALSE(v.HasObservers());
}

TEST(Subscriptions, OperatorsFilterMapTakeWhileSkipDistinct) {
    EventStream<int> s;
    std::vector<std::string> out;
    s.AsObservable()
        .Where([](const int& x) { return x % 2 == 0; })
        .Select([](const int& x) { return std::to_string(x * 10); })
        .Subscribe([&](const std::string& t) { out.push_back(t); });
    std::vector<int> tw, skip, distinct;
    bool twDone = false;
    s.AsObservable().TakeWhile([](const int& x) { return x < 3; }).Subscribe([&](const int& x) { tw.push_back(x); },
                                                                           [&] { twDone = true; });
    s.AsObservable().Skip(2).Subscribe([&](const int& x) { skip.push_back(x); });
    s.AsObservable().DistinctUntilChanged().Subscribe([&](const int& x) { distinct.push_back(x); });
    for (int x : {1, 2, 2, 4, 3}) s.OnNext(x);
    EXPECT_EQ(out, (std::vector<std::string>{"20", "20", "40"}));
    EXPECT_EQ(tw, (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(twDone);
    EXPECT_EQ(skip, (std::vector<int>{2, 4, 3}));
    EXPECT_EQ(distinct, (std::vector<int>{1, 2, 4, 3}));
}

TEST(Timers, OneShotAndPeriodicCountScaledTimeAndStandStillAtZero) {
    Runtime rt;
    std::vector<int64_t> timerFrames, intervalFrames;
    Timer(1.0).Subscribe([&](const int64_t&) { timerFrames.push_back(Time::frameCount()); });
    Interval(0.5).Subscribe([&](const int64_t&) { intervalFrames.push_back(Time::frameCount()); });
    rt.RunFrames(15);
    Time::SetTimeScale(0.0f);
    rt.RunFrames(100);
    Time::SetTimeScale(1.0f);
    rt.RunFrames(20);
    // 1 s = 30 frames of game time: frame 30 of game time is frame 130 of the loop.
    EXPECT_EQ(timerFrames, (std::vector<int64_t>{130}));
    EXPECT_EQ(intervalFrames, (std::vector<int64_t>{15, 130}));
}

TEST(Timers, ThrottleFirstFramePassesFirstAndDropsTheNextFrames) {
    Runtime rt;
    EventStream<Unit> clicks;
    std::vector<int64_t> passed;
    clicks.AsObservable().ThrottleFirstFrame(30).Subscribe([&](const Unit&) { passed.push_back(Time::frameCount()); });
    for (int f = 1; f <= 70; ++f) {
        rt.RunFrame();
        if (f == 10 || f == 11 || f == 39 || f == 40 || f == 41) clicks.OnNext(Unit{});
    }
    EXPECT_EQ(passed, (std::vector<int64_t>{10, 40}));
}

TEST(Timers, DelayTimeAndDelayFrameEndWithTheirComponent) {
    Runtime rt;
    struct Host : Component {};
    auto* go = GameObject::Create("h");
    auto* host = go->AddComponent<Host>();
    int fired = 0, framesFired = 0;
    DelayTime(host, 1.0).Subscribe([&](const Unit&) { ++fired; });
    DelayFrame(host, 3).Subscribe([&](const Unit&) { ++framesFired; });
    rt.RunFrames(3);
    EXPECT_EQ(framesFired, 1);
    Destroy(go);
    rt.RunFrames(60);
    EXPECT_EQ(fired, 0);
}

TEST(Timers, EveryStreamsFollowTheirPhases) {
    Runtime rt;
    int updates = 0, fixed = 0, late = 0;
    auto a = EveryUpdate().Subscribe([&](const int64_t&) { ++updates; });
    auto b = EveryFixedUpdate().Subscribe([&](const int64_t&) { ++fixed; });
    auto c = EveryLateUpdate().Subscribe([&](const int64_t&) { ++late; });
    rt.RunFrames(3);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(fixed, 5);
    EXPECT_EQ(late, 3);
    b->Dispose();
    rt.RunFrames(3);
    EXPECT_EQ(fixed, 5);
}

TEST(Timers, AddToComponentEndsSubscriptionWhenObjectIsDestroyed) {
    Runtime rt;
    struct Host : Component {};
    auto* go = GameObject::Create("h");
    EventStream<int> s;
    int got = 0;
    AddTo(s.Subscribe([&](const int&) { ++got; }), go->AddComponent<Host>());
    s.OnNext(1);
    Destroy(go);
    rt.RunFrame();
    s.OnNext(2);
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(s.HasObservers());
}

// A subscription bound with AddTo(d, component) ends with that component, however it goes: on its
// own, with its object, or with an ancestor. Its sibling's subscription lives on when only the
// component goes.
TEST(AddToComponent, TheSubscriptionEndsWithItsComponent) {
    struct Host : Component {};
    enum class Gone { Component, Object, Parent, Nothing };
    struct Case {
        const char* name;
        Gone gone;
        bool ownEnds;
        bool siblingEnds;
    };
    const Case cases[] = {
        {"the component alone", Gone::Component, true, false},
        {"its object", Gone::Object, true, true},
        {"its object's parent", Gone::Parent, true, true},
        {"nothing", Gone::Nothing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime rt;
        auto* parent = GameObject::Create("parent");
        auto* go = GameObject::Create("child", parent->transform());
        auto* own = go->AddComponent<Host>();
        auto* sibling = go->AddComponent<Host>();
        EventStream<int> s;
        int ownGot = 0, siblingGot = 0;
        AddTo(s.Subscribe([&](const int&) { ++ownGot; }), own);
        AddTo(s.Subscribe([&](const int&) { ++siblingGot; }), sibling);
        // A timer bound to the component goes with it too.
        bool delayed = false;
        DelayFrame(own, 2).Subscribe([&](const Unit&) { delayed = true; });
        if (c.gone == Gone::Component) Destroy(own);
        if (c.gone == Gone::Object) Destroy(go);
        if (c.gone == Gone::Parent) Destroy(parent);
        rt.RunFrames(3);
        s.OnNext(1);
        EXPECT_EQ(ownGot, c.ownEnds ? 0 : 1);
        EXPECT_EQ(siblingGot, c.siblingEnds ? 0 : 1);
        EXPECT_EQ(delayed, !c.ownEnds);
    }
}

// Once a component's OnDestroy has run, none of its bound callbacks runs again, even when a
// component destroyed after it (here a later sibling) emits from its own OnDestroy. The bound
// callback may therefore use the component without a handle.
TEST(AddToComponent, NoCallbackRunsAfterItsComponentsOnDestroy) {
    Runtime rt;
    EventStream<int> s;
    std::vector<std::string> log;
    struct Listener : Component {
        std::vector<std::string>* log = nullptr;
        void OnDestroy() override { log->push_back("listener destroyed"); }
    };
    struct Emitter : Component {
        EventStream<int>* s = nullptr;
        void OnDestroy() override { s->OnNext(2); }
    };
    auto* go = GameObject::Create("o");
    auto* listener = go->AddComponent<Listener>();
    listener->log = &log;
    go->AddComponent<Emitter>()->s = &s;
    AddTo(s.Subscribe([listener](const int& v) { listener->log->push_back("heard " + std::to_string(v)); }), listener);
    s.OnNext(1);
    Destroy(go);
    rt.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"heard 1", "listener destroyed"}));
    EXPECT_FALSE(s.HasObservers());
}

// Binding to a component that is already going ends the subscription at once: one marked for
// destruction, one whose OnDestroy already ran, and none at all.
TEST(AddToComponent, BindingToAComponentThatIsGoingEndsAtOnce) {
    Runtime rt;
    struct Host : Component {};
    EventStream<int> s;
    auto* marked = GameObject::Create("marked")->AddComponent<Host>();
    Destroy(marked);
    EXPECT_TRUE(AddTo(s.Subscribe([](const int&) {}), marked)->IsDisposed());
    EXPECT_TRUE(AddTo(s.Subscribe([](const int&) {}), static_cast<Component*>(nullptr))->IsDisposed());

    // A sibling destroyed earlier in the same pass is past its OnDestroy when this one binds to it.
    struct Late : Component {
        Component* target = nullptr;
        EventStream<int>* s = nullptr;
        Disposable* out = nullptr;
        void OnDestroy() override { *out = AddTo(s->Subscribe([](const int&) {}), target); }
    };
    Disposable kept;
    auto* go = GameObject::Create("pair");
    auto* first = go->AddComponent<Host>();
    auto* late = go->AddComponent<Late>();
    late->target = first;
    late->s = &s;
    late->out = &kept;
    Destroy(go);
    rt.RunFrame();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->IsDisposed());
    EXPECT_FALSE(s.HasObservers());
}

// The value handed to a new subscriber is the one it subscribed at, even when that subscriber
// (or one it triggers) sets the value again from inside its first notification.
TEST(ObservableValue, ValueAtSubscriptionIsNotChangedUnderTheSubscriber) {
    ObservableValue<int> v(10);
    std::vector<int> seen;
    v.Subscribe([&](const int& x) {
        if (x >= 10) v.SetValue(0);
        seen.push_back(x);
    });
    EXPECT_EQ(v.Value(), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 10}));
}
