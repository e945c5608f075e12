// Driving on the real physics world: the roll-in, the speed steps of both control modes, the
// braking rule and the sudden-brake test, the route with its order, wrap and laps, the boarding
// stop and its restart tap, and the return route after a continue.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Input/Input.h"
#include "Game/Settings/PlayerSettings.h"
#include "Game/Taxi/QKInputManager.h"
#include "TaxiTestWorld.h"

using namespace TaxiTest;
using Engine::Vector3;

namespace {

// Physics steps last 0.02 s and frames a thirtieth of a second, so a frame holds one or two steps.
// Speeds are therefore worked out from counted steps, not from frames.
int64_t Steps(World& w) { return w.rt.clock().fixedStepCount; }

// Runs whole frames until at least n more physics steps have run; returns how many did.
int64_t RunSteps(World& w, int64_t n) {
    int64_t start = Steps(w);
    while (Steps(w) - start < n) w.Frames(1);
    // Can be more than n, since the last frame is run to its end. Callers have to use this number
    // in their formulas: asking for 1 step may return 2.
    return Steps(w) - start;
}

// Only schedules the tap, counted from the current frame; nothing happens until the test runs
// frames.
void Tap(World&, int delayFrames = 1) {
    Engine::Input::System().Script().Tap(Engine::Time::frameCount() + delayFrames, {300, 300}, 2);
}

TEST(TaxiRollIn, StartsEightyUnitsBeforeCheckPointOneAndRollsThroughTheCountDown) {
    World w;
    w.Build();
    w.StartRollIn();
    EXPECT_NEAR(w.pos().x, 0.0f, 1e-5f);
    EXPECT_NEAR(w.pos().y, 0.8f, 1e-5f);
    EXPECT_NEAR(w.pos().z, -80.0f, 1e-5f);
    // The body's velocity and the model's speed are set together, so both have to read 20.
    EXPECT_NEAR(w.body().Rb()->velocity().z, 20.0f, 1e-4f);
    EXPECT_EQ(w.speed(), 20.0f);

    w.Frames(120);  // the four seconds of the count-down: nothing re-applies the velocity
    // 80 units at 20 per second take exactly the four seconds, so the taxi arrives at check point
    // 1 as the count-down ends.
    EXPECT_NEAR(w.pos().z, 0.0f, 0.5f);
    EXPECT_NEAR(w.pos().y, 0.8f, 0.05f);
    EXPECT_EQ(w.controller->CheckPointIdx(), 1) << "check point 0 on the way is out of order";
}

TEST(TaxiSpeed, AutoStartJumpsToMinSpeedThenGainsUpToMaxSpeed) {
    World w;
    w.Build();
    w.PlaceDriving({0, 0, -60}, 0.0f);
    int64_t n = RunSteps(w, 1);
    // The first step lifts the speed from 0 to 13 and already adds its own gain of 7 * 0.02 =
    // 0.14, so one step gives 13.14 and not 13.
    EXPECT_NEAR(w.speed(), 13.0f + 7.0f * 0.02f * n, 1e-4f);
    n += RunSteps(w, 49);
    EXPECT_NEAR(w.speed(), 13.0f + 7.0f * 0.02f * n, 1e-3f);
    w.Frames(1);
    EXPECT_NEAR(w.body().Rb()->velocity().z, w.speed(), 1e-3f) << "the body moves at the model's speed";
    // From 13 to 30 takes 17 / 0.14, about 122 steps. The 200 or more run in total go well past
    // that, so the limit is what holds the speed.
    RunSteps(w, 150);
    EXPECT_FLOAT_EQ(w.speed(), 30.0f);
}

TEST(TaxiSpeed, ABrakingKeepsTheDecelerationFixedAtItsStart) {
    World w;  // curve 1, factor 0.5: from 20 the taxi loses 10 per second
    w.Build();
    w.PlaceDriving({0, 0, -60}, 20.0f);
    RunSteps(w, 1);  // a braking starts from accelerating
    // The step before has added some speed; back at 20, the rate of the braking is a round 20 *
    // 0.5 = 10.
    w.playerInfo->SetCurrentSpeed(20.0f);
    w.Hold(true);
    int64_t n = RunSteps(w, 25);
    EXPECT_NEAR(w.controller->CurrentDeceleration(), 10.0f, 1e-4f);
    // The speed falls in a straight line, 0.2 per step. If the rate followed the current speed,
    // the fall would flatten and the taxi would be faster than this.
    EXPECT_NEAR(w.speed(), 20.0f - 10.0f * 0.02f * n, 1e-3f);
    EXPECT_FALSE(w.controller->IsAcceled());

    w.Hold(false);
    RunSteps(w, 1);
    // The speed at which the second braking begins, somewhat above 15, which gives a rate a little
    // above 7.5 in place of the old 10.
    float restart = w.speed();
    w.Hold(true);
    RunSteps(w, 1);
    EXPECT_NEAR(w.controller->CurrentDeceleration(), restart * 0.5f, 1e-4f) << "a new braking, a new rate";

    // 200 steps are four seconds, while getting down to 5 at this rate takes under a second and a
    // half.
    RunSteps(w, 200);
    EXPECT_FLOAT_EQ(w.speed(), 5.0f) << "never below MinBrakeSpeed";
}

TEST(TaxiSpeed, TapModeAcceleratesWhileHeldAndBrakesWhenReleased) {
    WorldOptions o;
    // In this mode the button works the other way round from the tests above: holding speeds up
    // and letting go brakes.
    o.mode01 = true;
    World w(o);
    w.Build();
    w.StartRollIn();
    EXPECT_TRUE(w.controller->IsAcceled()) << "the roll-in counts as accelerating";
    w.PlaceDriving({0, 0, -60}, 20.0f);
    w.Hold(true);
    RunSteps(w, 10);
    EXPECT_GT(w.speed(), 20.0f);
    w.Hold(false);
    float before = w.speed();
    RunSteps(w, 10);
    EXPECT_LT(w.speed(), before);
    EXPECT_FALSE(w.controller->IsAcceled());
}

TEST(TaxiSpeed, SuddenBrakeOnlyAtTheStartOfABrakingInsideWind) {
    struct Case {
        const char* name;
        bool inWind;
        float speed;
        int falls;
    };
    // Each row changes one condition of the first: outside the wind, or too slow. Only the fast
    // braking inside the wind throws riders off.
    const Case cases[] = {
        {"fast in wind", true, 28.0f, 1},
        {"fast outside wind", false, 28.0f, 0},
        {"slow in wind, slowing further", true, 20.0f, 0},
    };
    for (const auto& c : cases) {
        World w;
        // The zone reaches from z -70 to -10, so a start at -50 lies inside it and a start at 40
        // well outside.
        w.Area("Wind", {0, 1, -40}, {10, 4, 60});
        w.Build();
        w.PlaceDriving({0, 0, c.inWind ? -50.0f : 40.0f}, c.speed);
        int falls = 0;
        bool sparksPlaying = false;
        auto sub = w.body().OnSuddenBrakeAsObservable().Subscribe([&](const auto&) {
            ++falls;
            // The sparks are looked at inside the event, since they may have burnt out by the time
            // the test checks. Starting from a non-empty list keeps a body without sparks from
            // passing.
            sparksPlaying = !w.body().SparkParticles().empty();
            for (auto* p : w.body().SparkParticles()) sparksPlaying = sparksPlaying && p->isPlaying();
        });
        w.Frames(2);  // accelerating; the wind zone is entered
        ASSERT_EQ(w.body().IsWindArea(), c.inWind) << c.name;
        EXPECT_EQ(w.body().WindParticle()->gameObject()->activeSelf(), c.inWind && w.speed() > 25.0f) << c.name;
        w.Hold(true);
        // The button stays down for 30 frames, so a count of 1 also shows that one braking raises
        // the event once and not in every step.
        w.Frames(30);
        EXPECT_EQ(falls, c.falls) << c.name;
        if (c.falls > 0) {
            bool trailsOn = true;
            for (auto* t : w.body().Trails()) trailsOn = trailsOn && t->emitting();
            EXPECT_TRUE(trailsOn) << c.name;
            EXPECT_TRUE(sparksPlaying) << c.name;
        }
        w.Hold(false);
        w.Frames(1);
        for (auto* t : w.body().Trails()) EXPECT_FALSE(t->emitting()) << c.name << ": trails off on release";
        sub->Dispose();
    }
}

TEST(TaxiRoute, VisitsCheckPointsInOrderWrapsAndCountsLaps) {
    World w;
    w.Build();
    w.StartRollIn();
    w.Frames(120);
    w.Info().Phase().SetValue(Phase::Game);

    std::vector<int> targets;
    std::vector<float> snapError;
    auto sub = w.controller->Progress().checkPointsPassed.Changes().Subscribe([&](const int&) {
        // When the handler runs, the target has already moved on, so the first recorded target is
        // 2, after passing check point 1.
        targets.push_back(w.controller->CheckPointIdx());
        // The point just passed is the one before the target. Adding the size minus one keeps the
        // number from going negative: with 4 points, target 0 gives 3.
        int passed = (w.controller->CheckPointIdx() + static_cast<int>(w.map.checkPoints.size()) - 1) %
                     static_cast<int>(w.map.checkPoints.size());
        Vector3 cp = w.map.checkPoints[passed]->transform()->position();
        // Height is left out, because the taxi's centre rides above the check point.
        snapError.push_back(std::hypot(w.pos().x - cp.x, w.pos().z - cp.z));
    });
    ASSERT_TRUE(w.rt.RunUntil([&] { return w.controller->Progress().laps.Value() >= 2; }, 1500));
    // Passing check point 0 closes a lap. The run begins towards 1, so two laps take eight passes
    // and end with 1 as the target again.
    const std::vector<int> expected{2, 3, 0, 1, 2, 3, 0, 1};
    EXPECT_EQ(targets, expected);
    EXPECT_EQ(w.controller->Progress().check_points_passed(), 8);
    for (float e : snapError) EXPECT_LT(e, 1e-3f) << "snapped onto the check point";
    sub->Dispose();
}

TEST(TaxiRoute, IgnoresOtherCollidersAndCheckPointsOutOfOrder) {
    World w;
    w.Build();
    auto& cp2 = *w.map.checkPoints[2];
    auto& cp1 = *w.map.checkPoints[1];
    w.controller->OnPassedCheckPoint(*cp1.GetComponent<Engine::BoxCollider>(), cp1);  // not the taxi's collider
    w.controller->OnPassedCheckPoint(*w.body().CrashTrigger(), cp1);                  // wrong tag
    Engine::Collider* taxiCp = w.body().transform()->Find("CheckPointCollider")->gameObject()->GetComponent<Engine::BoxCollider>();
    w.controller->OnPassedCheckPoint(*taxiCp, cp2);  // ahead of the target
    // None of the three calls above may move the target; only the right collider at the expected
    // point does so below.
    EXPECT_EQ(w.controller->CheckPointIdx(), 1);
    w.controller->OnPassedCheckPoint(*taxiCp, cp1);
    EXPECT_EQ(w.controller->CheckPointIdx(), 2);
    // A pass in the middle of the route is no lap.
    EXPECT_EQ(w.controller->Progress().laps.Value(), 0);
}

// ---- boarding stop ----

class BoardingStop : public ::testing::Test {
protected:
    void SetUp() override {
        area = w.Area("GetOnArea", {0, 1, -30}, {6, 4, 6});
        w.Build();
        moves = w.controller->OnCallMoveTutorialAsObservable().Subscribe([this](const auto&) { ++hints; });
        restarts = w.controller->OnRestartAsObservable().Subscribe([this](const auto&) { ++restartCount; });
    }
    void TearDown() override {
        moves->Dispose();
        restarts->Dispose();
    }
    // Has to stay void, because ASSERT_TRUE returns from the function it stands in.
    void DriveIn() {
        w.PlaceDriving({0, 0, -50}, 15.0f);
        // The area begins at z -33, 17 units ahead, which takes about a second; the limit of 90
        // frames is three.
        ASSERT_TRUE(w.rt.RunUntil([&] { return w.controller->IsStopGetOnArea(); }, 90));
    }
    // Seats riders directly in the record, which is what the stop watches, so no figure has to
    // walk to the taxi.
    void Board(int n) {
        for (int i = 0; i < n; ++i) w.playerInfo->PassengersInfo().OnGetOn(GameSceneEnums::PassengerType::Normal);
    }
    World w;
    Engine::GameObject* area = nullptr;
    Engine::Rx::Disposable moves, restarts;
    int hints = 0, restartCount = 0;
};

TEST_F(BoardingStop, HoldsTheTaxiUntilEveryoneIsAboardAndTheNextTap) {
    // Set before the taxi arrives, because the number waiting decides at the entry whether it
    // stops at all.
    w.Info().WaitintgPassengerCount().SetValue(2);
    DriveIn();
    EXPECT_TRUE(w.body().Rb()->isKinematic());
    EXPECT_EQ(w.speed(), 0.0f);
    Vector3 f = w.body().transform()->forward();
    EXPECT_NEAR(f.x, -1.0f, 1e-4f) << "faces the waiting line (-x)";
    Vector3 held = w.pos();

    Tap(w);  // still boarding: ignored
    w.Frames(10);
    EXPECT_EQ(restartCount, 0);
    EXPECT_TRUE(w.controller->IsStopGetOnArea());
    EXPECT_NEAR(glm::length(w.pos() - held), 0.0f, 1e-4f);

    Board(1);
    // One of two is aboard, so the stop is not complete and no hint may come yet.
    EXPECT_EQ(hints, 0);
    Board(1);
    EXPECT_EQ(hints, 1) << "the first stop asks for the move hint at once";
    EXPECT_TRUE(w.controller->IsMoveTutorialDone());

    Tap(w);
    w.Frames(3);
    EXPECT_EQ(restartCount, 1);
    EXPECT_FALSE(w.controller->IsStopGetOnArea());
    EXPECT_FALSE(w.body().Rb()->isKinematic());
    w.Frames(2);
    EXPECT_GE(w.speed(), 13.0f) << "drives on by the button again";
}

TEST_F(BoardingStop, LaterStopsAskForTheHintAfterFiveSecondsUnlessTappedFirst) {
    // The number is compared with everyone aboard, not with the newcomers. Riders of earlier stops
    // stay on, so it goes 1, 2, 3 while each stop boards a single rider.
    w.Info().WaitintgPassengerCount().SetValue(1);
    DriveIn();
    Board(1);
    Tap(w);
    w.Frames(3);
    ASSERT_EQ(hints, 1);

    // Second stop: waits five seconds for the hint.
    w.Info().WaitintgPassengerCount().SetValue(2);
    // Puts the taxi beyond the area, and the two frames after it let the exit be noticed.
    // Otherwise the next drive in would not count as a new entry.
    w.PlaceDriving({0, 0, 0}, 0.0f);
    w.Frames(2);
    DriveIn();
    Board(1);
    // 140 frames are about 4.7 seconds, just short of the five; the 20 after them bring it to
    // about 5.3.
    w.Frames(140);
    EXPECT_EQ(hints, 1);
    w.Frames(20);
    EXPECT_EQ(hints, 2);
    Tap(w);
    w.Frames(3);
    ASSERT_EQ(restartCount, 2);

    // Third stop: a tap before the five seconds cancels the hint.
    w.Info().WaitintgPassengerCount().SetValue(3);
    w.PlaceDriving({0, 0, 0}, 0.0f);
    w.Frames(2);
    DriveIn();
    Board(1);
    w.Frames(30);
    Tap(w);
    // The tap came after one second. 200 more frames are over six seconds, long enough for a hint
    // that was not cancelled to appear.
    w.Frames(200);
    EXPECT_EQ(hints, 2);
    EXPECT_EQ(restartCount, 3);
}

TEST_F(BoardingStop, NoStopWhenEveryoneWaitingIsAlreadyAboard) {
    w.Info().WaitintgPassengerCount().SetValue(0);
    w.PlaceDriving({0, 0, -50}, 15.0f);
    w.Frames(60);
    EXPECT_FALSE(w.controller->IsStopGetOnArea());
    // After two seconds the taxi is either still inside the area or past its far edge at z -27.
    EXPECT_TRUE(w.body().IsRideArea() || w.pos().z > -27.0f);
    // Faster than at the start, so the area has not even slowed the taxi down.
    EXPECT_GT(w.speed(), 15.0f);
}

// ---- return route ----

TEST(TaxiReturnRoute, CreepsOutAtHalfSpeedThenRejoinsTheGameAtTwentyAimingAtCheckPointOne) {
    World w;
    // The end of the route into the rest stop is where the way back begins.
    w.map.gotoGSRoute = {w.Point("RestStop", {10, 0, -20})};
    w.map.returnFromGSRoute = {w.Point("R1", {10, 0, -10}), w.Point("R2", {0, 0, -10}), w.Point("R3", {0, 0, 0})};
    w.Build();
    w.info().Phase().SetValue(Phase::ReturnFromContinue);
    w.controller->OnContinue();
    EXPECT_NEAR(w.pos().x, 10.0f, 1e-4f);
    EXPECT_NEAR(w.pos().z, -20.0f, 1e-4f);
    EXPECT_NEAR(w.pos().y, 0.8f, 1e-4f);
    EXPECT_NEAR(w.body().transform()->forward().z, 1.0f, 1e-4f) << "faces the first route point";
    EXPECT_TRUE(w.body().Rb()->isKinematic());
    ASSERT_TRUE(w.controller->RouteSequence());
    EXPECT_FLOAT_EQ(w.controller->RouteSequence()->timeScale(), 0.5f);

    // Path 30 long, first leg 10: 2 s of delay, 4/3 s creeping, 4/3 s at full speed.
    w.Frames(59);
    EXPECT_NEAR(w.pos().z, -20.0f, 1e-4f) << "waits two seconds";
    // The first waypoint is due after 2 + 4/3 seconds, which is frame 100. This looks at frame 98,
    // and the next look is at frame 101.
    w.Frames(39);
    EXPECT_FLOAT_EQ(w.controller->RouteSequence()->timeScale(), 0.5f);
    w.Frames(3);
    EXPECT_FLOAT_EQ(w.controller->RouteSequence()->timeScale(), 1.0f) << "waypoint 1 reached";
    EXPECT_EQ(w.info().Phase().Value(), Phase::ReturnFromContinue);
    // The whole way takes 2 + 4/3 + 4/3 seconds, 140 frames. Here 139 have run, and the two that
    // follow carry it over the end.
    w.Frames(38);
    EXPECT_EQ(w.info().Phase().Value(), Phase::ReturnFromContinue);
    w.Frames(2);
    EXPECT_EQ(w.info().Phase().Value(), Phase::Game);
    EXPECT_FALSE(w.body().Rb()->isKinematic());
    EXPECT_EQ(w.controller->CheckPointIdx(), 1);
    EXPECT_NEAR(w.pos().x, 0.0f, 0.05f);
    EXPECT_NEAR(w.pos().z, 0.0f, 0.8f);
    // At the end the taxi is turned towards its next target and no longer along the last leg of
    // the route.
    Vector3 toCp1 = Engine::Normalized(w.map.checkPoints[1]->transform()->position() - w.pos());
    Vector3 f = w.body().transform()->forward();
    EXPECT_NEAR(f.x, toCp1.x, 1e-3f);
    EXPECT_NEAR(f.z, toCp1.z, 1e-3f);
    EXPECT_GE(w.speed(), 20.0f);
    // Leaves room for the few steps of 0.14 each that may already have run in the Game phase since
    // the route ended.
    EXPECT_LT(w.speed(), 20.5f);
    EXPECT_NEAR(w.body().Rb()->velocity().z, w.speed(), 0.5f);
}

TEST(TaxiReturnRoute, AMapWithoutARouteStillRejoinsTheGame) {
    World w;
    w.Build();
    w.info().Phase().SetValue(Phase::ReturnFromContinue);
    w.controller->OnContinue();
    // No frame runs in between: without route points OnContinue() itself has to enter the Game
    // phase, or the run would hang in the return.
    EXPECT_EQ(w.info().Phase().Value(), Phase::Game);
    EXPECT_EQ(w.speed(), 20.0f);
    EXPECT_EQ(w.controller->CheckPointIdx(), 1);
}

TEST(TaxiRestRoute, DrivesIntoTheRestStopAndWaitsThere) {
    World w;
    w.map.gotoGSRoute = {w.Point("G1", {10, 0, -40}), w.Point("G2", {10, 0, -30})};
    w.Build();
    w.PlaceDriving({0, 0, -50}, 20.0f);
    w.Info().CurrentTime().SetValue(100.0f);
    Engine::Collider* taxiCp =
        w.body().transform()->Find("CheckPointCollider")->gameObject()->GetComponent<Engine::BoxCollider>();
    // Called by hand with the same collider that the check points accept, so no rest area has to
    // be placed in the world.
    w.controller->OnEnterRestArea(*taxiCp);
    EXPECT_EQ(w.info().Phase().Value(), Phase::GotoGS);
    EXPECT_TRUE(w.body().Rb()->isKinematic());
    // After about two seconds the taxi stands at the last point, but the phase has not changed
    // yet.
    w.Frames(62);
    EXPECT_NEAR(w.pos().x, 10.0f, 1e-3f);
    EXPECT_NEAR(w.pos().z, -30.0f, 1e-3f);
    EXPECT_FALSE(w.body().GasParticle()->activeSelf());
    EXPECT_EQ(w.info().Phase().Value(), Phase::GotoGS);
    // About a second more, so the change of phase comes from the wait at the stop and not from the
    // arrival.
    w.Frames(31);
    EXPECT_EQ(w.info().Phase().Value(), Phase::RunAddRestTime);
}

// ---- touches ----

TEST(TaxiInput, TouchStartsAndEndsAreSeenInPhysicsSteps) {
    World w;
    int starts = 0, ends = 0;
    auto a = w.input->OnTouchStartAsObservable().Subscribe([&](const auto&) { ++starts; });
    auto b = w.input->OnTouchEndAsObservable().Subscribe([&](const auto&) { ++ends; });
    Engine::Input::System().Script().Press(Engine::Time::frameCount() + 1, {120, 340});
    w.Frames(1);
    // At least one and not exactly one, because a frame can hold two physics steps.
    EXPECT_GE(starts, 1);
    EXPECT_EQ(w.input->TouchStartPosition(), (Engine::Vector2{120, 340}));
    EXPECT_TRUE(w.input->IsTouch());
    EXPECT_TRUE(QK::InputManager::IsSingleTap());
    EXPECT_FALSE(QK::InputManager::IsDoubleTap());
    w.Frames(1);
    EXPECT_TRUE(w.input->IsTouchMobile());
    int startsSoFar = starts;
    // A second finger 100 units above the first. While both are down the single position reads
    // zero, and the start count must not grow.
    Engine::Input::System().Script().Press(Engine::Time::frameCount() + 1, {120, 440}, 1);
    w.Frames(1);
    EXPECT_TRUE(QK::InputManager::IsDoubleTap());
    EXPECT_NEAR(QK::InputManager::DoubleDistance(), 100.0f, 1e-3f);
    EXPECT_EQ(QK::InputManager::SinglePosition(), (Engine::Vector2{0, 0}));
    // The fingers are lifted one frame apart, the second one first.
    Engine::Input::System().Script().Release(Engine::Time::frameCount() + 1, 1);
    Engine::Input::System().Script().Release(Engine::Time::frameCount() + 2, 0);
    w.Frames(4);
    EXPECT_GE(ends, 1);
    EXPECT_EQ(starts, startsSoFar);
    a->Dispose();
    b->Dispose();
}

}  // namespace

namespace {

TEST(TaxiSpeed, AButtonHeldFromTheStartStillBrakes) {
    World w;
    w.Build();
    w.StartRollIn();
    // The button goes down before the Game phase, so no new press arrives once driving begins.
    // Braking has to follow from the button being held, or the taxi would speed up.
    w.Hold(true);
    w.Frames(120);
    w.Info().Phase().SetValue(Phase::Game);
    int64_t n = RunSteps(w, 10);
    EXPECT_NEAR(w.controller->CurrentDeceleration(), 10.0f, 1e-4f);
    // The count-down leaves the speed at 20, so the rate is 20 * 0.5 = 10. After 10 steps of 0.2
    // the speed is 18.
    EXPECT_NEAR(w.speed(), 20.0f - 10.0f * 0.02f * n, 1e-3f);
}

}  // namespace
