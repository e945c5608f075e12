// The game scene's flow on a headless run: loading, the phase machine through crash, continue
// and game over, the dispatch by phase, the delivery-timer penalties, the time of day and the
// pause button. The scene has no map; the taxi is the scripted double, whose streams the tests
// fire the way the real body's triggers would.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/Render/Light.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameTimer.h"
#include "Game/Run/LightManager.h"
#include "Tests/Game/Scene/GameFixture.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Mirth::Game::Testing::ScriptedTaxiSide;
using Mirth::Game::Testing::SpyGameSceneCanvas;
using Phase = GameSceneEnums::Phase;
using Span = GameSceneEnums::SpanOfTime;

namespace {

constexpr int kFps = 30;

GameFixtureOptions NoMap() {
    GameFixtureOptions o;
    o.scene.mapTemplate.clear();
    o.doubles = {.taxi = true, .canvas = true, .traffic = true, .passengers = true, .advertisement = true,
                 .advertisementFrames = 10};
    return o;
}

class GameSceneTest : public ::testing::Test {
protected:
    void Start(GameFixtureOptions o = NoMap()) {
        game = std::make_unique<GameFixture>(std::move(o));
        taxi = game->doubles().taxi;
        ASSERT_NE(taxi, nullptr);
    }
    void Drive() { ASSERT_TRUE(game->StartDriving()); }
    GameFixture& g() { return *game; }
    SpyGameSceneCanvas& canvas() { return game->canvas(); }
    int Coins() { return game->info().GetCoin().Value(); }

    std::unique_ptr<GameFixture> game;
    ScriptedTaxiSide* taxi = nullptr;
};

TEST_F(GameSceneTest, SoundsLoadOneAtATimeBeforeTheRunIsBuilt) {
    Start();
    auto* sound = Mirth::Common::Sound::SoundManager::Instance();
    ASSERT_NE(sound, nullptr);
    const std::string order[] = {
        sound->AssetName(SoundBGM::ManiBgm), sound->AssetName(SoundSE::CountDown),
        sound->AssetName(SoundSE::TaxiRun), sound->AssetName(SoundSE::StartEngine)};
    std::vector<std::string> seen;
    auto* black = Engine::GameObject::Find("GameSceneCanvas/BlackBack");
    ASSERT_NE(black, nullptr);
    for (int frame = 0; frame < 20 && !g().scene().IsLoaded(); ++frame) {
        EXPECT_EQ(g().phase(), Phase::Initial);
        EXPECT_TRUE(black->activeSelf());
        g().Step();
        for (const auto& name : order) {
            if (sound->AudioDictionary().count(name) &&
                std::find(seen.begin(), seen.end(), name) == seen.end()) {
                seen.push_back(name);
            }
        }
        // Never more than one sound ahead of the ones already waited for.
        EXPECT_LE(sound->AudioDictionary().size(), static_cast<size_t>(frame) + 1);
    }
    ASSERT_TRUE(g().scene().IsLoaded());
    EXPECT_EQ(seen, std::vector<std::string>(std::begin(order), std::end(order)));
    EXPECT_FALSE(black->activeSelf());
    EXPECT_EQ(g().phase(), Phase::CountDown);
    EXPECT_TRUE(sound->BgmSource()->isPlaying());
    // The build order reached every part once.
    EXPECT_EQ(taxi->initializeCount, 1);
    EXPECT_EQ(taxi->preStartCount, 1);
    EXPECT_EQ(canvas().initializeCount, 1);
    EXPECT_EQ(g().doubles().traffic->initializeCount, 1);
    EXPECT_EQ(g().doubles().passengers->initializeCount, 1);
    EXPECT_NE(g().scene().countUpTimer, nullptr);
    EXPECT_NE(g().scene().countDownTimer, nullptr);
}

TEST_F(GameSceneTest, CountDownHoldsTheStartForFourSeconds) {
    Start();
    ASSERT_TRUE(g().StepUntilPhase(Phase::CountDown, 30));
    // The stage level was raised once while the run was built.
    EXPECT_EQ(g().info().StageLevelID().Value(), 2);
    CountDownView* view = canvas().GetCountDownView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->gameObject()->activeSelf());
    int frames = 0;
    while (!g().scene().IsStart() && frames < 200) {
        g().Step();
        ++frames;
    }
    EXPECT_EQ(frames, 4 * kFps);
    EXPECT_EQ(g().phase(), Phase::Game);
    EXPECT_FALSE(view->gameObject()->activeSelf());
    EXPECT_EQ(g().doubles().traffic->startGameCount, 1);
    EXPECT_TRUE(g().scene().countUpTimer->IsRun());
}

TEST_F(GameSceneTest, DispatchFollowsThePhase) {
    Start();
    ASSERT_TRUE(g().StepUntilPhase(Phase::CountDown, 30));
    g().Step(30);
    EXPECT_EQ(taxi->doUpdateCount, 0);
    EXPECT_EQ(taxi->doFixedUpdateCount, 0);
    EXPECT_EQ(g().doubles().traffic->doFixedUpdateCount, 0);
    Drive();
    auto steps = g().runtime().clock().fixedStepCount;
    g().Step(30);
    EXPECT_EQ(taxi->doUpdateCount, 30);
    EXPECT_EQ(taxi->doFixedUpdateCount, g().runtime().clock().fixedStepCount - steps);
    EXPECT_EQ(g().doubles().passengers->doFixedUpdateCount, taxi->doFixedUpdateCount);

    // The continue offer: the traffic and passengers keep running, and so does the taxi's step.
    taxi->Crash();
    ASSERT_EQ(g().phase(), Phase::Continue);
    auto traffic = g().doubles().traffic->doFixedUpdateCount;
    g().Step(10);
    EXPECT_GT(g().doubles().traffic->doFixedUpdateCount, traffic);

    // The return drive holds every dispatched call.
    ASSERT_TRUE(g().StepUntil([&] { return canvas().continuePanel.shown; }, 200));
    ASSERT_TRUE(canvas().PressContinueYes());
    ASSERT_TRUE(g().StepUntilPhase(Phase::ReturnFromContinue, 100));
    auto updates = taxi->doUpdateCount;
    traffic = g().doubles().traffic->doFixedUpdateCount;
    g().Step(10);
    EXPECT_EQ(taxi->doUpdateCount, updates);
    EXPECT_EQ(g().doubles().traffic->doFixedUpdateCount, traffic);
}

struct PhaseRunCase {
    const char* name;
    bool adsOn;
};

class CrashFlowTest : public GameSceneTest, public ::testing::WithParamInterface<PhaseRunCase> {};

// Count-down, Game, crash, Continue, the continue granted, the return drive, Game, a second
// crash, GameEnd and the result.
TEST_P(CrashFlowTest, FirstCrashOffersAContinueSecondEndsTheRun) {
    Start();
    Drive();
    g().info().IsAdd = GetParam().adsOn;
    g().info().GetCoin().SetValue(120);
    g().info().PassengerCount().SetValue(7);
    auto* ads = g().doubles().advertisement;
    EXPECT_EQ(g().info().ContinuableCount(), 1);

    taxi->Crash();
    EXPECT_EQ(g().phase(), Phase::Continue);
    EXPECT_EQ(g().info().ContinuableCount(), 0);
    // A second crash while the offer is pending changes nothing.
    taxi->Crash();
    EXPECT_EQ(g().info().ContinuableCount(), 0);
    g().Step(2 * kFps - 1);
    EXPECT_EQ(ads->interstitialCount, 0);
    EXPECT_FALSE(canvas().continuePanel.shown);
    g().Step();
    EXPECT_EQ(ads->interstitialCount, GetParam().adsOn ? 1 : 0);
    ASSERT_TRUE(g().StepUntil([&] { return canvas().continuePanel.shown; }, 40));
    EXPECT_EQ(canvas().continuePanel.offers, 1);

    ASSERT_TRUE(canvas().PressContinueYes());
    EXPECT_EQ(g().phase(), Phase::RunAddContinue);
    EXPECT_EQ(ads->rewardVideoCount, GetParam().adsOn ? 1 : 0);
    EXPECT_EQ(canvas().runAddCount, GetParam().adsOn ? 0 : 1);
    ASSERT_TRUE(g().StepUntilPhase(Phase::ReturnFromContinue, 60));
    EXPECT_EQ(g().doubles().traffic->returnFromGSCount, 1);
    EXPECT_EQ(taxi->continueCount, 1);
    EXPECT_EQ(g().doubles().passengers->continueCount, 1);
    // A crash on the way back is ignored.
    taxi->Crash();
    EXPECT_EQ(g().phase(), Phase::ReturnFromContinue);
    ASSERT_TRUE(g().StepUntilPhase(Phase::Game, 90));

    taxi->Crash();
    EXPECT_EQ(g().phase(), Phase::GameEnd);
    ASSERT_TRUE(g().StepUntil([&] { return canvas().gameEndShown; }, 2 * kFps + 40));
    EXPECT_EQ(ads->interstitialCount, GetParam().adsOn ? 2 : 0);
    EXPECT_TRUE(canvas().gameEndIsGameOver);
    ASSERT_EQ(canvas().unlockPopups.size(), 1u);
    EXPECT_EQ(g().phase(), Phase::GameEnd);
    EXPECT_EQ(g().info().CurrentPassengerCount().Value(), 0);
    auto* save = Mirth::Common::Save::SaveDataManager::SaveData();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Coin, 120);
    EXPECT_EQ(save->BestScore, 7);
    EXPECT_EQ(save->TotalScore, 7);
}

INSTANTIATE_TEST_SUITE_P(Ads, CrashFlowTest,
                         ::testing::Values(PhaseRunCase{"AdsOn", true}, PhaseRunCase{"AdsOff", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameSceneTest, DecliningTheContinueShowsTheResultWithoutAnotherAdvertisement) {
    Start();
    Drive();
    taxi->Crash();
    ASSERT_TRUE(g().StepUntil([&] { return canvas().continuePanel.shown; }, 200));
    EXPECT_EQ(g().doubles().advertisement->interstitialCount, 1);
    ASSERT_TRUE(canvas().PressContinueNo());
    EXPECT_EQ(g().phase(), Phase::GameEnd);
    EXPECT_TRUE(canvas().gameEndShown);
    g().Step(3 * kFps);
    EXPECT_EQ(g().doubles().advertisement->interstitialCount, 1);
    EXPECT_EQ(g().doubles().advertisement->rewardVideoCount, 0);
}

TEST_F(GameSceneTest, AFailedRewardVideoStillGrantsTheContinueOnce) {
    Start();
    Drive();
    taxi->Crash();
    ASSERT_TRUE(g().StepUntil([&] { return canvas().continuePanel.shown; }, 200));
    g().doubles().advertisement->failNext = true;
    ASSERT_TRUE(canvas().PressContinueYes());
    ASSERT_TRUE(g().StepUntilPhase(Phase::ReturnFromContinue, 60));
    ASSERT_TRUE(g().StepUntilPhase(Phase::Game, 90));
    g().Step(30);
    EXPECT_EQ(taxi->continueCount, 1);
}

TEST_F(GameSceneTest, PauseButtonShowsOnlyWhileDrivingOrPaused) {
    Start();
    g().Step();
    EXPECT_EQ(canvas().pauseButtonVisible, std::nullopt);  // nothing bound before the build
    ASSERT_TRUE(g().StepUntilPhase(Phase::CountDown, 30));
    EXPECT_EQ(canvas().pauseButtonVisible, false);
    EXPECT_FALSE(canvas().PressPause());
    Drive();
    EXPECT_EQ(canvas().pauseButtonVisible, true);

    // Pausing stops time: no steps, no timers, the count-up stands still.
    ASSERT_TRUE(canvas().PressPause());
    g().Step();  // the time scale applies from the next frame
    float counted = g().info().CurrentTime().Value();
    auto steps = g().runtime().clock().fixedStepCount;
    g().Step(60);
    EXPECT_EQ(g().phase(), Phase::Pause);
    EXPECT_EQ(canvas().pauseButtonVisible, true);
    EXPECT_EQ(g().runtime().clock().fixedStepCount, steps);
    EXPECT_EQ(g().info().CurrentTime().Value(), counted);
    ASSERT_TRUE(canvas().PressResume());
    g().Step(2);
    EXPECT_GT(g().info().CurrentTime().Value(), counted);

    struct Case {
        Phase phase;
        bool visible;
    } cases[] = {{Phase::Initial, false}, {Phase::CountDown, false}, {Phase::Game, true},
                 {Phase::Pause, true},    {Phase::Continue, false},  {Phase::GotoGS, false},
                 {Phase::ReturnFromRest, false}, {Phase::ReturnFromContinue, false}, {Phase::GameEnd, false},
                 {Phase::RunAddRestTime, false}, {Phase::Max, true}};
    for (const Case& c : cases) {
        g().info().Phase().SetValue(c.phase);
        EXPECT_EQ(canvas().pauseButtonVisible, c.visible) << static_cast<int>(c.phase);
    }
}

// ---- the delivery cycle ----

class DeliveryTest : public GameSceneTest {
protected:
    // A 1-second delivery timer, 50 coins when it runs out, 10 more every half second.
    void StartDelivery(int coins) {
        Start();
        g().rules().SetPenaltyLimitTime(1.0f);
        g().rules().SetPenaltyInterval(0.5f);
        g().rules().penaltyCoin = 50;
        Drive();
        g().info().GetCoin().SetValue(coins);
        taxi->EnterGetOffArea();
    }
    GameTimer& timer() { return *g().scene().countDownTimer; }
    // Steps until the running timer expires; returns the frames it took. 1 s is 50 steps of
    // 0.02 s, and the float sum may need a 51st.
    int StepToExpiry() {
        int frames = 0;
        while (timer().IsRun() && frames < 200) {
            g().Step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(DeliveryTest, DropOffStartsTheTimerAndShowsTheFollowingDisplay) {
    StartDelivery(100);
    EXPECT_FLOAT_EQ(g().info().RemainTime().Value(), 1.0f);
    EXPECT_TRUE(timer().IsRun());
    EXPECT_TRUE(canvas().followingTimerVisible);
    EXPECT_EQ(canvas().followingTimerResets, 1);
    int frames = StepToExpiry();
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    // The last step is taken whole; the completion fires once.
    EXPECT_LE(g().info().RemainTime().Value(), 0.0f);
    EXPECT_GT(g().info().RemainTime().Value(), -0.02f);
    EXPECT_EQ(Coins(), 50);
    EXPECT_EQ(canvas().penalties, std::vector<int>{50});
    EXPECT_GE(canvas().penaltyAnimationCount, 1);
    // Ticks of 10 every half second until the next drop-off.
    g().Step(14);
    EXPECT_EQ(Coins(), 50);
    g().Step(1);
    EXPECT_EQ(Coins(), 40);
    g().Step(15);
    EXPECT_EQ(Coins(), 30);
    // Driving on after the expiry does not restart the timer; the ticks go on.
    taxi->EnterGetOnArea();
    taxi->Restart();
    EXPECT_FALSE(timer().IsRun());
    g().Step(15);
    EXPECT_EQ(Coins(), 20);
    EXPECT_EQ(canvas().penalties, (std::vector<int>{50, 10, 10, 10}));
    taxi->EnterGetOffArea();
    EXPECT_FLOAT_EQ(g().info().RemainTime().Value(), 1.0f);
    g().Step(29);
    EXPECT_EQ(Coins(), 20);
}

TEST_F(DeliveryTest, PenaltiesNeverTakeTheCoinsBelowZero) {
    StartDelivery(30);
    StepToExpiry();
    EXPECT_EQ(Coins(), 0);
    g().Step(30);
    EXPECT_EQ(Coins(), 0);
    EXPECT_EQ(canvas().penalties, (std::vector<int>{50, 10, 10}));
}

TEST_F(DeliveryTest, TheBoardingStopPausesTimersAndRepeatedPenalties) {
    StartDelivery(200);
    g().Step(15);
    taxi->EnterGetOnArea();
    float left = g().info().RemainTime().Value();
    float counted = g().info().CurrentTime().Value();
    g().Step(90);
    EXPECT_EQ(g().info().RemainTime().Value(), left);
    EXPECT_EQ(g().info().CurrentTime().Value(), counted);
    EXPECT_EQ(Coins(), 200);
    // A second entry before the next drop-off is not a new stop: the tap resumes.
    taxi->EnterGetOnArea();
    taxi->Restart();
    EXPECT_TRUE(timer().IsRun());
    // Passing a boarding area again after driving on, still before the drop-off, stops nothing.
    taxi->EnterGetOnArea();
    EXPECT_TRUE(timer().IsRun());
    EXPECT_TRUE(g().scene().countUpTimer->IsRun());
    StepToExpiry();
    EXPECT_EQ(Coins(), 150);
    // Waiting at the stop holds the repeated ticks; the tap lets them go on.
    taxi->EnterGetOffArea();
    StepToExpiry();
    EXPECT_EQ(Coins(), 100);
    taxi->EnterGetOnArea();
    g().Step(45);
    EXPECT_EQ(Coins(), 100);
    taxi->Restart();
    g().Step(15);
    EXPECT_EQ(Coins(), 90);
}

TEST_F(DeliveryTest, WithoutTheTimeLimitADropOffStartsNothing) {
    Start();
    g().rules().SetPenaltyLimitTime(1.0f);
    Drive();
    g().info().IsTimeLimit = false;
    g().info().GetCoin().SetValue(100);
    taxi->EnterGetOffArea();
    EXPECT_FALSE(g().scene().countDownTimer->IsRun());
    EXPECT_FALSE(canvas().followingTimerVisible);
    g().Step(90);
    EXPECT_EQ(Coins(), 100);
}

// A crash ends the repeated penalty; after the continue the stopped timer resumes on the next
// restart with the time it had left, and when it runs out only the single penalty is taken.
TEST_F(DeliveryTest, AfterAContinueAnExpiryTakesOnlyTheSinglePenalty) {
    StartDelivery(300);
    g().Step(15);
    taxi->EnterGetOnArea();
    taxi->Crash();
    EXPECT_FALSE(canvas().followingTimerVisible);
    ASSERT_TRUE(g().StepUntil([&] { return canvas().continuePanel.shown; }, 200));
    ASSERT_TRUE(canvas().PressContinueYes());
    ASSERT_TRUE(g().StepUntilPhase(Phase::Game, 200));
    EXPECT_FALSE(timer().IsRun());
    g().Step(30);
    EXPECT_EQ(Coins(), 300);
    taxi->Restart();
    EXPECT_TRUE(timer().IsRun());
    int frames = StepToExpiry();
    EXPECT_LE(frames, 17);  // about the half second that was left
    EXPECT_EQ(Coins(), 250);
    g().Step(90);
    EXPECT_EQ(Coins(), 250);
    // The next drop-off brings the full cycle back.
    taxi->EnterGetOffArea();
    StepToExpiry();
    g().Step(15);
    EXPECT_EQ(Coins(), 190);
}

TEST_F(DeliveryTest, ACrashEndsTheRepeatedPenalty) {
    StartDelivery(300);
    StepToExpiry();
    g().Step(15);
    EXPECT_EQ(Coins(), 240);
    taxi->Crash();
    g().Step(60);
    EXPECT_EQ(Coins(), 240);
}

// ---- time of day ----

TEST_F(GameSceneTest, EveryRestIntervalOfDrivingTurnsTheDayAndRaisesTheLevel) {
    GameFixtureOptions o = NoMap();
    Start(o);
    g().rules().SetRestIntervalTime(2.0f);
    ASSERT_TRUE(g().StepUntilPhase(Phase::CountDown, 30));
    EXPECT_EQ(g().info().StageLevelID().Value(), 2);
    EXPECT_EQ(taxi->spans, std::vector<Span>{Span::Noon});
    Drive();
    EXPECT_EQ(g().info().StageLevelID().Value(), 2);
    g().Step(2 * kFps + 1);
    EXPECT_EQ(g().info().StageLevelID().Value(), 3);
    EXPECT_EQ(g().info().SpanOfTime().Value(), Span::Evening);
    EXPECT_LT(g().info().CurrentTime().Value(), 0.1f);
    // Waiting at the boarding area does not advance the day.
    taxi->EnterGetOnArea();
    g().Step(3 * kFps);
    EXPECT_EQ(g().info().StageLevelID().Value(), 3);
    taxi->Restart();
    // The counter keeps counting through the continue offer.
    taxi->Crash();
    g().Step(2 * kFps + 1);
    EXPECT_EQ(g().info().SpanOfTime().Value(), Span::Night);
    g().Step(2 * kFps);
    EXPECT_EQ(g().info().SpanOfTime().Value(), Span::Noon);
    EXPECT_EQ(g().info().StageLevelID().Value(), 5);
    EXPECT_EQ(taxi->spans, (std::vector<Span>{Span::Noon, Span::Evening, Span::Night, Span::Noon}));
    EXPECT_EQ(g().doubles().traffic->spans, taxi->spans);
    // The sun reaches the noon colour 2 s after the last change.
    g().Step(2 * kFps);
    EXPECT_EQ(g().objects.sun->color(), g().objects.lightManager->noonColor);
}

TEST_F(GameSceneTest, ScoresPenaltiesAndTheStopTutorialReachTheCanvas) {
    Start();
    Drive();
    ScoreEvent score{{Engine::Vector3(1, 2, 3)}, {40}};
    g().doubles().passengers->score.OnNext(score);
    ASSERT_EQ(canvas().shownScores.size(), 1u);
    EXPECT_EQ(canvas().shownScores[0].second, std::vector<int>{40});
    int animations = canvas().penaltyAnimationCount;
    g().doubles().passengers->penalty.OnNext(Unit{});
    EXPECT_EQ(canvas().penaltyAnimationCount, animations + 1);
    // The stop tutorial is offered once per run, and a crash stops it.
    taxi->EnterTutorialPoint();
    taxi->EnterTutorialPoint();
    EXPECT_EQ(canvas().stopTutorial.shownCount, 1);
    EXPECT_TRUE(canvas().stopTutorial.IsPlaying());
    taxi->CallMoveTutorial();
    EXPECT_TRUE(canvas().moveTutorial.shown);
    taxi->Restart();
    EXPECT_FALSE(canvas().moveTutorial.shown);
    taxi->Crash();
    EXPECT_FALSE(canvas().stopTutorial.IsPlaying());
}

TEST(GameSceneRetry, ARetryStartsAFreshRunOnTheSameRunState) {
    auto options = NoMap();
    GameFixture game(options);
    ASSERT_TRUE(game.StartDriving());
    game.info().GetCoin().SetValue(55);
    game.doubles().taxi->Crash();
    ASSERT_TRUE(game.StepUntil([&] { return game.canvas().continuePanel.shown; }, 200));
    ASSERT_TRUE(game.canvas().PressContinueNo());
    // The result panel's retry: the same scene again.
    game.runtime().scenes().LoadScene(GameSceneName);
    game.Step();
    game.objects = FindGameScene();
    ASSERT_NE(game.objects.scene, nullptr);
    ASSERT_TRUE(game.StepUntilPhase(GameSceneEnums::Phase::CountDown, 30));
    EXPECT_EQ(game.info().GetCoin().Value(), 0);
    EXPECT_EQ(game.info().ContinuableCount(), 1);
    EXPECT_EQ(game.info().StageLevelID().Value(), 2);
    ASSERT_TRUE(game.StartDriving());
    EXPECT_EQ(game.phase(), GameSceneEnums::Phase::Game);
}

// A scene left while game time stands still (a reload from a paused run or an open debug
// window) must not carry the stopped clock into the next run: its count-down would never end.
TEST(GameSceneRetry, AReloadFromAPausedRunStartsTheNextRunWithTimeRunning) {
    auto options = NoMap();
    GameFixture game(options);
    ASSERT_TRUE(game.StartDriving());
    ASSERT_TRUE(game.canvas().PressPause());
    game.Step(3);
    ASSERT_EQ(Engine::Time::timeScale(), 0.0f);
    game.runtime().scenes().LoadScene(GameSceneName);
    game.Step();
    game.objects = FindGameScene();
    ASSERT_NE(game.objects.scene, nullptr);
    ASSERT_TRUE(game.StartDriving());
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(game.phase(), GameSceneEnums::Phase::Game);
}

}  // namespace
