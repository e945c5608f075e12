// The run's clocks in physics steps, the time-of-day step, the sun's colour tween and the
// count-down panel (the real template with its animator controller).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/Sound/SoundManager.h"
#include "Engine/Animation/Animator.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Render/Light.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Run/GameTimer.h"
#include "Game/Run/LightManager.h"
#include "Game/Run/RunComponents.h"
#include "Game/Run/StageTimeChanger.h"
#include "Game/Settings/GameSettings.h"
#include "Game/UI/GameUIComponents.h"

using namespace Mirth::Game;
using Engine::Rx::Unit;
using Span = GameSceneEnums::SpanOfTime;

namespace {

// Drives the clocks of a run frame by frame in a real runtime and compares the shared run state
// with hand-counted frames and steps. A frame lasts 1/30 s and a physics step 0.02 s, so three
// frames hold five steps. Timers take their limit from the settings object and write to
// GameSceneCommonInfo, which the tests read and which is reset around each test. Colour tweens and
// the count-down are measured in frames, and the panel fixture further down adds the real template
// and sound.
class RunClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameSceneCommonInfo::ResetInstanceForTests();
        rt = std::make_unique<Engine::Runtime>();
        auto* provider = Engine::GameObject::Create("Settings")->AddComponent<GameSettingsProvider>();
        settings = std::make_shared<GameSettings>();
        // A limit of 0.1 s is five steps, so a whole cycle ends within a few frames.
        settings->ruleSettings->penaltyLimitTime = 0.1f;
        // The provider and the fixture share one settings object, so a test can still change a
        // limit after SetUp, provided it does so before ResetTimer.
        provider->gameSettings = settings;
        owner = Engine::GameObject::Create("Timers");
    }
    void TearDown() override {
        // The runtime ends before the shared info is reset, so no timer is still running when the
        // state it writes to is replaced.
        rt.reset();
        GameSceneCommonInfo::ResetInstanceForTests();
    }
    GameSceneCommonInfo& info() { return *GameSceneCommonInfo::Instance(); }
    int64_t Steps() const { return rt->clock().fixedStepCount; }

    std::unique_ptr<Engine::Runtime> rt;
    std::shared_ptr<GameSettings> settings;
    Engine::GameObject* owner = nullptr;
};

TEST_F(RunClockTest, DeliveryTimerCountsDownByTheFixedStepAndCompletesOnce) {
    auto* timer = owner->AddComponent<GameTimer>();
    int completions = 0;
    timer->OnCompletedTimerAsObserveble().Subscribe([&](const Unit&) { ++completions; });
    timer->ResetTimer();
    EXPECT_FLOAT_EQ(info().RemainTime().Value(), 0.1f);
    timer->StartTimer(0);
    EXPECT_TRUE(timer->IsRun());
    rt->RunFrames(1);  // one step
    // One frame of 0.033 s has room for one step of 0.02 s, and 0.1 - 0.02 leaves 0.08. The rest
    // of the frame carries over to the next.
    EXPECT_FLOAT_EQ(info().RemainTime().Value(), 0.08f);
    // About four steps remain. The cap of 100 steps ends the loop if the timer fails to stop, so
    // the test fails instead of hanging.
    int64_t start = Steps();
    while (timer->IsRun() && Steps() - start < 100) rt->RunFrames(1);
    EXPECT_EQ(completions, 1);
    EXPECT_LE(info().RemainTime().Value(), 0.0f);
    // The last step may overshoot zero, but by less than its own 0.02 s. Readers of RemainTime
    // must therefore expect a slightly negative value.
    EXPECT_GT(info().RemainTime().Value(), -0.02f);
    rt->RunFrames(10);
    EXPECT_EQ(completions, 1);
    // Nothing is left, so a restart does nothing.
    timer->RestartTimer();
    EXPECT_FALSE(timer->IsRun());
    // A new cycle completes again.
    timer->ResetTimer();
    timer->StartTimer(0);
    // Ten frames are a third of a second, at least 16 steps, where five are needed.
    rt->RunFrames(10);
    EXPECT_EQ(completions, 2);
}

TEST_F(RunClockTest, TimersStandStillWhenStoppedAndAtTimeScaleZero) {
    auto* down = owner->AddComponent<GameTimer>();
    auto* up = owner->AddComponent<CountUpTimer>();
    settings->ruleSettings->penaltyLimitTime = 10.0f;
    down->ResetTimer();
    down->StartTimer(0);
    // The 7 shows that StartTimer sets the counted time back to zero, whereas RestartTimer further
    // down carries on from it.
    info().CurrentTime().SetValue(7.0f);
    up->StartTimer(0);
    EXPECT_EQ(info().CurrentTime().Value(), 0.0f);
    rt->RunFrames(3);  // five steps
    EXPECT_FLOAT_EQ(info().CurrentTime().Value(), 0.1f);
    EXPECT_FLOAT_EQ(info().RemainTime().Value(), 9.9f);

    Engine::Time::SetTimeScale(0.0f);
    rt->RunFrames(1);
    // The readings are taken one frame after the scale changes, and from then on the clocks must
    // not move at all, hence the exact comparison after 30 frames.
    float counted = info().CurrentTime().Value();
    float left = info().RemainTime().Value();
    rt->RunFrames(30);
    EXPECT_EQ(info().CurrentTime().Value(), counted);
    EXPECT_EQ(info().RemainTime().Value(), left);
    Engine::Time::SetTimeScale(1.0f);

    up->StopTimer();
    down->StopTimer();
    rt->RunFrames(5);
    counted = info().CurrentTime().Value();
    left = info().RemainTime().Value();
    rt->RunFrames(5);
    EXPECT_EQ(info().CurrentTime().Value(), counted);
    EXPECT_EQ(info().RemainTime().Value(), left);
    // Restart keeps the counted time.
    up->RestartTimer();
    down->RestartTimer();
    rt->RunFrames(3);
    EXPECT_FLOAT_EQ(info().CurrentTime().Value(), counted + 0.1f);
    EXPECT_FLOAT_EQ(info().RemainTime().Value(), left - 0.1f);
}

TEST_F(RunClockTest, ADelayedStartCannotBeCalledOff) {
    auto* up = owner->AddComponent<CountUpTimer>();
    up->StartTimer(0.5);
    EXPECT_FALSE(up->IsRun());
    rt->RunFrames(5);
    // Stopping after 5 of the 15 frames does not cancel the pending start. A caller that stops a
    // timer during its delay must expect it to run later.
    up->StopTimer();
    rt->RunFrames(9);
    EXPECT_FALSE(up->IsRun());
    rt->RunFrames(1);  // 15 frames = 0.5 s
    EXPECT_TRUE(up->IsRun());
    // The timer has begun in this frame, but no step has been counted yet.
    EXPECT_EQ(info().CurrentTime().Value(), 0.0f);
}

TEST_F(RunClockTest, TheDayStepsNoonEveningNightAndWraps) {
    // The fresh shared info begins at noon, so the first change gives evening. The fourth entry
    // shows that the cycle goes on after the wrap.
    const Span expected[] = {Span::Evening, Span::Night, Span::Noon, Span::Evening};
    for (Span s : expected) {
        StageTimeChanger::ChangeTime();
        EXPECT_EQ(info().SpanOfTime().Value(), s);
    }
}

TEST_F(RunClockTest, TheSunTakesTwoSecondsToItsNewColour) {
    auto* light = Engine::GameObject::Create("Sun")->AddComponent<Engine::Light>();
    auto* manager = owner->AddComponent<LightManager>();
    manager->directionalLight = light;
    manager->noonColor = Engine::Color(1, 1, 1, 1);
    manager->eveningColor = Engine::Color(1, 0.5f, 0, 1);
    manager->nightColor = Engine::Color(0, 0, 0.5f, 1);
    EXPECT_EQ(manager->ColorFor(Span::Night), manager->nightColor);
    EXPECT_EQ(manager->ColorFor(Span::Evening), manager->eveningColor);
    // A value outside the enum falls back to the noon colour.
    EXPECT_EQ(manager->ColorFor(static_cast<Span>(7)), manager->noonColor);

    light->SetColor(manager->noonColor);
    manager->OnChangeTimeSpan(Span::Night);
    rt->RunFrames(30);
    // Halfway through 60 frames, red has gone from 1 to 0.5 and blue from 1 to 0.75. A single
    // frame moves red by about 0.017, so the tolerance allows for one frame of difference.
    EXPECT_NEAR(light->color().r, 0.5f, 0.02f);
    EXPECT_NEAR(light->color().b, 0.75f, 0.02f);
    rt->RunFrames(30);
    EXPECT_EQ(light->color(), manager->nightColor);
    // A change during a running tween carries on from the colour reached.
    manager->OnChangeTimeSpan(Span::Noon);
    rt->RunFrames(30);
    // The tween to noon is halfway when the target changes. The new one takes its full 60 frames
    // from here, not the 30 that were left.
    manager->OnChangeTimeSpan(Span::Evening);
    rt->RunFrames(60);
    EXPECT_EQ(light->color(), manager->eveningColor);
    manager->ChangeDirectionalLight(Span::Night);
    // No frame runs between the call and this check: ChangeDirectionalLight sets the colour at
    // once, without a tween.
    EXPECT_EQ(light->color(), manager->nightColor);
}

// ---- the count-down ----

TEST_F(RunClockTest, CountDownNumbersOnePerSecondThenComplete) {
    // The first number arrives on subscription, at frame 0, and the others follow 30 frames apart.
    // Completion comes one second after the last number, so 3 ends at frame 90. Zero or a negative
    // count completes at once without a number.
    struct Case {
        int countTime;
        std::vector<std::pair<int, int64_t>> values;  // value, frame it arrived
        int64_t completedAt;
    } cases[] = {
        {3, {{3, 0}, {2, 30}, {1, 60}}, 90},
        {1, {{1, 0}}, 30},
        {0, {}, 0},
        {-2, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int64_t>> seen;
        // Frame 0 is a valid result, so -1 marks a stream that has not completed.
        int64_t completedAt = -1;
        // The frame counter runs on from case to case, so times are taken relative to this start.
        int64_t start = Engine::Time::frameCount();
        CountDownView::CountDownAsObservable(c.countTime)
            .Subscribe([&](const int& v) { seen.emplace_back(v, Engine::Time::frameCount() - start); },
                       [&] { completedAt = Engine::Time::frameCount() - start; });
        // Longer than the longest case of 90 frames, so surplus numbers would be caught and the
        // streams end before the locals they write to.
        rt->RunFrames(120);
        EXPECT_EQ(seen, c.values) << c.countTime;
        EXPECT_EQ(completedAt, c.completedAt) << c.countTime;
    }
}

class CountDownPanelTest : public RunClockTest {
protected:
    void SetUp() override {
        // The base part comes first because the panel and its components need the runtime it
        // creates.
        RunClockTest::SetUp();
        RegisterRunComponents();
        // The panel is a piece of the game canvas: its digits are the canvas's number texts.
        RegisterGameUIComponents();
        Mirth::Common::Sound::SoundManager::CreateInstance();
        std::string error;
        panel = Engine::Templates::Instantiate(std::string_view("Templates/UI/CountDown"), nullptr, &error);
        // A fatal failure in SetUp makes the test framework skip the test body, so tests can use
        // panel and view without checking them.
        ASSERT_NE(panel, nullptr) << error;
        view = panel->GetComponent<CountDownView>();
        ASSERT_NE(view, nullptr);
    }
    // Looks through direct children, hidden ones included, and returns null if the name is not
    // found.
    Engine::GameObject* Child(const char* name) {
        for (auto* t : panel->transform()->children()) {
            if (t->gameObject()->name() == name) return t->gameObject();
        }
        return nullptr;
    }
    // Whether a count-down sound is playing now (the clip is a quarter-second beep).
    bool Beeping() {
        auto* sound = Mirth::Common::Sound::SoundManager::Instance();
        // Effects may play on several sources, and one may have no clip, so the clip is checked
        // before its name is compared. Other effects do not count as a beep.
        for (auto* source : sound->SeSourceList()) {
            if (source->isPlaying() && source->clip() &&
                source->clip()->name() == sound->AssetName(SoundSE::CountDown)) {
                return true;
            }
        }
        return false;
    }

    Engine::GameObject* panel = nullptr;
    CountDownView* view = nullptr;
};

TEST_F(CountDownPanelTest, ShowsThreeTwoOneThenGoAndFiresAfterFourSeconds) {
    EXPECT_FALSE(panel->activeSelf());
    int fired = 0, completed = 0;
    int64_t firedAt = -1;
    int64_t start = Engine::Time::frameCount();
    view->StartCountDown().Subscribe([&](const Unit&) { ++fired; firedAt = Engine::Time::frameCount() - start; },
                                     [&] { ++completed; });
    EXPECT_TRUE(panel->activeSelf());
    ASSERT_NE(view->animator, nullptr);
    ASSERT_NE(view->animator->controller(), nullptr);
    EXPECT_EQ(view->animator->GetCurrentStateInfo(0).name, "CountDown");

    // The animation calls GoEvent at 3, 2, 1 and go; each plays the beep (the first one once
    // its clip has loaded, a frame later). The animator's clock includes the frame it started
    // in, so its seconds land one frame before the count's timer.
    std::vector<int64_t> beepStarts;
    bool wasBeeping = false;
    for (int frame = 1; frame <= 120; ++frame) {
        rt->RunFrames(1);
        bool beeping = Beeping();
        // Records the frame in which a beep begins, not those in which it goes on. A beep lasts
        // about 8 frames and the next is due after 30, so the flag falls back in between.
        if (beeping && !wasBeeping) beepStarts.push_back(frame);
        wasBeeping = beeping;
        if (frame == 1) {
            EXPECT_TRUE(Child("Three")->activeSelf());
            EXPECT_FALSE(Child("Two")->activeSelf());
        } else if (frame == 31) {
            EXPECT_FALSE(Child("Three")->activeSelf());
            EXPECT_TRUE(Child("Two")->activeSelf());
        } else if (frame == 61) {
            EXPECT_TRUE(Child("One")->activeSelf());
        } else if (frame == 90) {
            // The numbers are over.
            EXPECT_EQ(view->animator->GetCurrentStateInfo(0).name, "Go_Start");
        } else if (frame == 91) {
            // The state changes at frame 90 and the digits are checked one frame later, as at 31
            // and 61.
            EXPECT_TRUE(Child("Go")->activeSelf());
            EXPECT_FALSE(Child("One")->activeSelf());
        }
        // Three seconds of numbers and one of go make 120 frames, and nothing may fire in the 119
        // before.
        if (frame < 120) EXPECT_EQ(fired, 0) << frame;
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(firedAt, 120);
    // The panel hides itself again when the stream fires; the caller need not do it.
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(beepStarts, (std::vector<int64_t>{2, 30, 60, 90}));
}

TEST_F(CountDownPanelTest, ARestartedCountDownFiresOnlyTheNewStream) {
    int first = 0, second = 0;
    view->StartCountDown().Subscribe([&](const Unit&) { ++first; });
    rt->RunFrames(45);
    view->StartCountDown().Subscribe([&](const Unit&) { ++second; });
    // The first count-down would have fired 75 frames into this stretch, 120 after its own start.
    // Running 119 frames thus shows that the restart silenced it, and that the new one takes its
    // full four seconds.
    rt->RunFrames(119);
    EXPECT_EQ(second, 0);
    rt->RunFrames(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

}  // namespace
