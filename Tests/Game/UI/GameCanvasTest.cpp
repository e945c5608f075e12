// The game canvas on a headless run, pressed through the real UI event pass by object path: the
// drive button, the pause button and its panel, the continue offer, the result panel and its
// retry, the click throttle, the system pause and the delivery-timer badge. The taxi is the
// scripted double (its crash is scripted); the canvas is the real template.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Time.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/UI/Text.h"
#include "Game/UI/FeedbackUI.h"
#include "Game/UI/GamePanels.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Game/UI/GameUiAnalytics.h"
#include "Game/UI/HeaderView.h"
#include "Tests/Game/Scene/GameFixture.h"
#include "Tests/Support/UiPaths.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Mirth::Game::Testing::ScriptedTaxiSide;
using Phase = GameSceneEnums::Phase;

namespace {

namespace UiPath = Mirth::Testing::UiPath;

// Plays whole runs on the real canvas and checks what its buttons and panels do to the run. Start
// builds the scene and fills the canvas and taxi pointers, Drive brings the run to the driving
// phase, and CrashToOffer goes on to the continue offer, so they are called in that order. The
// tests then press buttons by object path or set values on the run's shared info, and read back
// the phase, the time scale, panel visibility, label texts and the recorded analytics events.
constexpr int kFps = 30;
constexpr const char* kBrake = "GameSceneCanvas/BrakeButton";
constexpr const char* kReturn = "GameSceneCanvas/PausePanel/Contents/Window/ReturnButton";
constexpr const char* kPauseTitle = "GameSceneCanvas/PausePanel/Contents/Window/TitleButton";

// Without a stage id the run is endless; RealCanvas(4) plays stage 4. The map template is cleared,
// and the taxi, passengers and advertisement are doubles, with the advertisement lasting 10
// frames.
GameFixtureOptions RealCanvas(std::optional<int> stageId = std::nullopt) {
    GameFixtureOptions o;
    o.scene.mapTemplate.clear();
    o.scene.stageId = stageId;
    o.doubles = {.taxi = true, .passengers = true, .advertisement = true, .advertisementFrames = 10};
    return o;
}

// The game's own canvas, found as any object of the scene is.
GameSceneCanvas* FindCanvas() {
    Engine::GameObject* o = Engine::GameObject::Find("GameSceneCanvas");
    return o ? o->GetComponent<GameSceneCanvas>() : nullptr;
}

// A missing object or text component gives a marker naming the path, which no expected value
// matches.
std::string TextAt(const std::string& path) {
    Engine::GameObject* o = Engine::GameObject::Find(path);
    auto* t = o ? o->GetComponent<Engine::UI::Text>() : nullptr;
    return t ? t->text() : "<no text at " + path + ">";
}

// The game is built by Start and not in SetUp, so a test can choose its options and the analytics
// sink is already listening when the canvas is created.
class GameCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameUiAnalytics::SetSink([this](const GameUiAnalyticsEvent& e) { events.push_back(e); });
    }
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture goes
    // away.
    void TearDown() override { GameUiAnalytics::SetSink({}); }

    // canvas and taxi point into the new game. They are stale once that game is reset or its scene
    // is reloaded.
    void Start(GameFixtureOptions o = RealCanvas()) {
        game = std::make_unique<GameFixture>(std::move(o));
        canvas = FindCanvas();
        taxi = game->doubles().taxi;
        ASSERT_NE(canvas, nullptr) << "the real canvas was not built";
        ASSERT_NE(taxi, nullptr);
    }
    void Drive() {
        ASSERT_TRUE(game->StartDriving());
        game->info().IsAdd = false;
    }
    // Crash and wait for the continue offer.
    void CrashToOffer() {
        taxi->Crash();
        // Waits at most 2 * 30 + 10 = 70 frames.
        ASSERT_TRUE(game->StepUntil([&] { return canvas->IsContinueShown(); }, 2 * kFps + 10));
    }
    bool Pushed() { return game->info().IsPushBrakeButton(); }
    // Matches on the event name and on a string parameter with this value, whatever its key;
    // parameters of other types are passed over.
    bool Sent(const std::string& name, const std::string& value) {
        for (const auto& e : events) {
            if (e.name != name) continue;
            for (const auto& [key, v] : e.parameters) {
                if (auto* s = std::get_if<std::string>(&v); s && *s == value) return true;
            }
        }
        return false;
    }

    std::unique_ptr<GameFixture> game;
    GameSceneCanvas* canvas = nullptr;
    ScriptedTaxiSide* taxi = nullptr;
    // Destroyed before game, as members go in reverse order. TearDown has cleared the sink by
    // then, so nothing is added while the game is torn down.
    std::vector<GameUiAnalyticsEvent> events;
};

TEST_F(GameCanvasTest, TheDriveButtonIsHeldFromPointerDownToPointerUp) {
    Start();
    Drive();
    // A press and a release in place.
    ASSERT_TRUE(Engine::UI::PointerDown(kBrake, 1));
    game->Step();
    EXPECT_TRUE(Pushed());
    // No new pointer event comes in these frames; the held state has to last by itself.
    game->Step(10);
    EXPECT_TRUE(Pushed());
    Engine::UI::PointerUp(1);
    game->Step();
    EXPECT_FALSE(Pushed());

    // The finger slides off onto the header before it is lifted: still released.
    ASSERT_TRUE(Engine::UI::PointerDown(kBrake, 2));
    game->Step();
    ASSERT_TRUE(Pushed());
    auto* bar = Engine::GameObject::Find("GameSceneCanvas/Header/Bar")->GetComponent<Engine::UI::RectTransform>();
    Engine::UI::PointerMove(2, bar->ScreenCenter());
    game->Step();
    EXPECT_TRUE(Pushed());
    // Lifted over the header bar, yet the release must reach the button that took the press, or
    // the taxi would stay driven.
    Engine::UI::PointerUp(2);
    game->Step();
    EXPECT_FALSE(Pushed());

    // Two fingers: lifting one keeps the button held.
    ASSERT_TRUE(Engine::UI::PointerDown(kBrake, 3));
    Engine::UI::TouchAt(4, {100.0f, 300.0f}, Engine::UI::PointerPhase::Began);
    game->Step();
    Engine::UI::PointerUp(3);
    game->Step();
    // The second touch is given by screen point and not by path. That the button is still held
    // after finger 3 lifts shows that the point lies on it.
    EXPECT_TRUE(Pushed());
    Engine::UI::PointerUp(4);
    game->Step();
    EXPECT_FALSE(Pushed());

    // The pause button lies over the drive button and takes its own press.
    ASSERT_TRUE(Engine::UI::Press(UiPath::kPause));
    EXPECT_FALSE(Pushed());
    EXPECT_EQ(game->phase(), Phase::Pause);
}

TEST_F(GameCanvasTest, ADriveButtonDestroyedWhileHeldLeavesTheNextRunUnpressed) {
    Start();
    Drive();
    ASSERT_TRUE(Engine::UI::PointerDown(kBrake, 1));
    game->Step();
    ASSERT_TRUE(Pushed());
    // No pointer-up will follow, so the button has to clear the flag as it is destroyed. The flag
    // sits in the run's info, which outlives the canvas. Immediate destruction lets the next line
    // check it without a frame between.
    Engine::DestroyImmediate(Engine::GameObject::Find("GameSceneCanvas"));
    EXPECT_FALSE(Pushed());
}

TEST_F(GameCanvasTest, ThePauseButtonShowsOnlyWhileDrivingOrPaused) {
    Start();
    auto* header = canvas->headerView;
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(game->StepUntilPhase(Phase::CountDown, 60));
    EXPECT_FALSE(header->IsPauseButtonShown());
    EXPECT_FALSE(Engine::UI::Press(UiPath::kPause));  // hidden: nothing to press
    EXPECT_EQ(game->phase(), Phase::CountDown);
    Drive();
    EXPECT_TRUE(header->IsPauseButtonShown());
    struct Case {
        Phase phase;
        bool shown;
    };
    // The phases are set one after another on the same header, so Game at the end also checks that
    // the button comes back after being hidden.
    const Case cases[] = {{Phase::Pause, true},         {Phase::Continue, false},
                          {Phase::RunAddContinue, false}, {Phase::ReturnFromContinue, false},
                          {Phase::GameEnd, false},       {Phase::Game, true}};
    for (const Case& c : cases) {
        // Set directly and checked without a step: the header has to follow the phase change
        // itself, not a later frame.
        game->info().Phase().SetValue(c.phase);
        EXPECT_EQ(header->IsPauseButtonShown(), c.shown) << static_cast<int>(c.phase);
    }
}

TEST_F(GameCanvasTest, PauseStopsTimeAndReturnResumes) {
    Start();
    Drive();
    EXPECT_FALSE(canvas->IsPausePanelShown());
    ASSERT_TRUE(Engine::UI::Press(UiPath::kPause));
    EXPECT_EQ(game->phase(), Phase::Pause);
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(canvas->IsPausePanelShown());
    // Frames go on at time scale 0 and nothing of the run moves.
    float counted = game->info().CurrentTime().Value();
    game->Step(30);
    EXPECT_EQ(game->info().CurrentTime().Value(), counted);
    EXPECT_EQ(game->phase(), Phase::Pause);

    ASSERT_TRUE(Engine::UI::Press(kReturn));
    EXPECT_EQ(game->phase(), Phase::Game);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(canvas->IsPausePanelShown());
    // Three frames are enough to see the run's time move on from the value taken during the pause.
    game->Step(3);
    EXPECT_GT(game->info().CurrentTime().Value(), counted);
}

// The header's button and the focus loss pause the run by the same steps, and the pause panel's
// return resumes it by the reverse ones: whoever hears the phase change sees the clock as it was.
TEST_F(GameCanvasTest, EveryPauseAndTheResumeTakeTheSameSteps) {
    struct Case {
        const char* name;
        std::function<bool()> pause;
    };
    const Case cases[] = {
        {"the header's pause button", [] { return Engine::UI::Press(UiPath::kPause); }},
        {"the window losing focus", [] { return PauseGameSceneFromSystem(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Drive();
        // Pairs each phase heard with the time scale at that very moment, which shows the order of
        // the two steps.
        std::vector<std::pair<Phase, float>> heard;
        auto listening = game->info().Phase().Changes().Subscribe(
            [&](const Phase& p) { heard.emplace_back(p, Engine::Time::timeScale()); });
        ASSERT_TRUE(c.pause());
        EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
        EXPECT_TRUE(canvas->IsPausePanelShown());
        ASSERT_TRUE(Engine::UI::Press(kReturn));
        EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
        EXPECT_FALSE(canvas->IsPausePanelShown());
        // The callback refers to heard, which ends with this round of the loop, so the
        // subscription is dropped first.
        listening->Dispose();
        // Pausing changes the phase while the scale is still 1 and then stops time; resuming
        // changes the phase while it is still 0 and then restarts it. Comparing the whole list
        // also rules out extra changes.
        EXPECT_EQ(heard, (std::vector<std::pair<Phase, float>>{{Phase::Pause, 1.0f}, {Phase::Game, 0.0f}}));
        // Start assigns over game, which would construct the next fixture before destroying this
        // one. The reset keeps two games from existing together.
        game.reset();
    }
}

// A canvas template that cannot be built leaves a canvas without panels: the count-down still
// runs from its own template and the run drives, with nothing to press.
TEST_F(GameCanvasTest, ACanvasThatCannotBeBuiltLeavesARunWithoutPanels) {
    GameFixtureOptions o = RealCanvas();
    o.scene.canvasTemplate = "Templates/UI/NoSuchCanvas";
    Start(o);
    ASSERT_TRUE(game->StartDriving());
    EXPECT_NE(canvas->GetCountDownView(), nullptr);
    EXPECT_EQ(Engine::GameObject::Find(UiPath::kPause), nullptr);
    // ContinueUI() can still be asked when the panel was not built, and answers that it is not
    // shown.
    EXPECT_FALSE(canvas->ContinueUI().IsShown());
    EXPECT_TRUE(PauseGameSceneFromSystem());
    EXPECT_FALSE(canvas->IsPausePanelShown());
    // There is no return button to press here, so the run is resumed through its info.
    EXPECT_TRUE(game->info().ResumeRun());
}

TEST_F(GameCanvasTest, PauseClicksCloserThanThirtyFramesCountOnce) {
    Start();
    Drive();
    auto* pause = Engine::GameObject::Find(UiPath::kPause);
    ASSERT_TRUE(Engine::UI::Press(pause));  // the click lands in the second frame
    // Press has just returned, so this is the frame of the click, from which the 30 frames are
    // counted.
    int64_t clicked = game->runtime().clock().frameCount;
    ASSERT_EQ(game->phase(), Phase::Pause);
    // Accepted although the pause click is less than 30 frames old, so the limit holds for a
    // button and not for the canvas as a whole.
    ASSERT_TRUE(Engine::UI::Press(kReturn));
    ASSERT_EQ(game->phase(), Phase::Game);
    // Again at once: dropped.
    ASSERT_TRUE(Engine::UI::Press(pause));
    EXPECT_EQ(game->phase(), Phase::Game);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    // A click 30 frames after the first passes again.
    game->Step(static_cast<int>(clicked + 30 - game->runtime().clock().frameCount) - 2);
    // If the first click came at frame 100 and the two presses since then brought the clock to
    // 104, the step above ran 130 - 104 - 2 = 24 frames, to 128. The 2 is for the press itself,
    // which then clicks at frame 130.
    ASSERT_TRUE(Engine::UI::Press(pause));
    EXPECT_EQ(game->runtime().clock().frameCount, clicked + 30);
    EXPECT_EQ(game->phase(), Phase::Pause);
}

TEST_F(GameCanvasTest, TheSystemPauseOpensThePausePanelOnlyWhileDriving) {
    Start();
    ASSERT_TRUE(game->StepUntilPhase(Phase::CountDown, 60));
    // The return value tells whether a pause took place; during the count-down the phase and the
    // time scale stay as they are.
    EXPECT_FALSE(PauseGameSceneFromSystem());
    EXPECT_EQ(game->phase(), Phase::CountDown);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    Drive();
    auto* sound = Mirth::Common::Sound::SoundManager::Instance();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->BgmSource()->isPlaying());
    EXPECT_TRUE(PauseGameSceneFromSystem());
    EXPECT_EQ(game->phase(), Phase::Pause);
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(canvas->IsPausePanelShown());
    EXPECT_FALSE(sound->BgmSource()->isPlaying());  // the music stops with the window
    // A second focus loss changes nothing; only the player resumes.
    EXPECT_FALSE(PauseGameSceneFromSystem());
    // Sixty frames at time scale 0, to see that the pause does not end by itself.
    game->Step(60);
    EXPECT_EQ(game->phase(), Phase::Pause);
    EXPECT_FALSE(sound->BgmSource()->isPlaying());
    ASSERT_TRUE(Engine::UI::Press(kReturn));
    EXPECT_EQ(game->phase(), Phase::Game);
    EXPECT_TRUE(sound->BgmSource()->isPlaying());
}

TEST_F(GameCanvasTest, ThePausePanelsTitleButtonLeavesWithoutSaving) {
    Start();
    Drive();
    // Values other than zero, so that a save on leaving would show in the record checked at the
    // end.
    game->info().GetCoin().SetValue(40);
    game->info().PassengerCount().SetValue(3);
    // The handle can be asked whether the old scene is alive after the reload, when a plain
    // pointer would dangle.
    Engine::Handle<GameScene> before(&game->scene());
    ASSERT_TRUE(Engine::UI::Press(UiPath::kPause));
    ASSERT_TRUE(Engine::UI::Press(kPauseTitle));
    // Time runs again and the game scene (reloaded where no title scene is registered) is loading.
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    GameSceneObjects reloaded = FindGameScene();
    ASSERT_NE(reloaded.scene, nullptr);
    EXPECT_FALSE(before.Alive());
    // Leaving by the title button drops the stage id.
    EXPECT_FALSE(reloaded.scene->stageId.has_value());
    auto* save = Mirth::Common::Save::SaveDataManager::SaveData();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Coin, 0);
    EXPECT_EQ(save->BestScore, 0);
}

TEST_F(GameCanvasTest, AcceptingTheContinueShowsThePlaceholderAdThenDrivesBack) {
    Start();
    Drive();
    CrashToOffer();
    EXPECT_EQ(game->phase(), Phase::Continue);
    ASSERT_TRUE(Engine::UI::Press(UiPath::kContinueYes));
    EXPECT_FALSE(canvas->IsContinueShown());
    EXPECT_TRUE(Sent("ContinueScene", "YESButton"));
    EXPECT_EQ(game->phase(), Phase::RunAddContinue);
    EXPECT_TRUE(canvas->IsRunAddShown());
    // 35 frames leave ample room for the advertisement double's 10.
    ASSERT_TRUE(game->StepUntilPhase(Phase::ReturnFromContinue, kFps + 5));
    EXPECT_FALSE(canvas->IsRunAddShown());
    // The taxi is told to continue once the advertisement is over, and a second call would show as
    // 2.
    EXPECT_EQ(taxi->continueCount, 1);
}

TEST_F(GameCanvasTest, DecliningTheContinueShowsTheResult) {
    Start();
    Drive();
    CrashToOffer();
    ASSERT_TRUE(Engine::UI::Press(UiPath::kContinueNo));
    EXPECT_FALSE(canvas->IsContinueShown());
    EXPECT_TRUE(Sent("ContinueScene", "NOButton"));
    EXPECT_FALSE(Sent("ContinueScene", "YESButton"));
    EXPECT_EQ(game->phase(), Phase::GameEnd);
    EXPECT_TRUE(canvas->IsGameEndShown());
    EXPECT_EQ(taxi->continueCount, 0);
}

// One finished run: bestBefore is the saved record before it ends, and the three strings are the
// texts expected on the result panel.
struct ResultCase {
    const char* name;
    int passengers, coins, bestBefore;
    const char* score;
    const char* coinText;
    const char* best;
};

class ResultPanelTest : public GameCanvasTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultPanelTest, ShowsTheRunAndTheBestScoreOfTheSaveRecord) {
    const ResultCase& c = GetParam();
    Start();
    Drive();
    // Set before the crash, because the result panel compares the run with the record when the run
    // ends. The best is measured in passengers and not coins: 12 passengers against a record of 10
    // show 12, while 7 passengers with 15 coins leave it at 10.
    Mirth::Common::Save::SaveDataManager::SaveData()->BestScore = c.bestBefore;
    game->info().PassengerCount().SetValue(c.passengers);
    game->info().GetCoin().SetValue(c.coins);
    CrashToOffer();
    ASSERT_TRUE(Engine::UI::Press(UiPath::kContinueNo));
    ASSERT_TRUE(canvas->IsGameEndShown());
    const std::string w = "GameSceneCanvas/GameEndPanel/Contents/Window/";
    EXPECT_EQ(TextAt(w + "Score/Value"), c.score);
    EXPECT_EQ(TextAt(w + "Coin/Value"), c.coinText);
    EXPECT_EQ(TextAt(w + "Best/Value"), c.best);
    bool scoreSent = false;
    for (const auto& e : events) {
        // The first parameter has to hold an int; std::get throws on another type, which fails the
        // test.
        if (e.name == "ResultSceneScore") scoreSent = std::get<int>(e.parameters.at(0).second) == c.passengers;
    }
    EXPECT_TRUE(scoreSent);
}

// The lambda makes the case name part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Runs, ResultPanelTest,
                         ::testing::Values(ResultCase{"BelowTheBest", 7, 15, 10, "7", "15", "10"},
                                           ResultCase{"ANewBest", 12, 15, 10, "12", "15", "12"},
                                           ResultCase{"Nothing", 0, 0, 0, "0", "0", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The button path serves both as the button to press and as the choice of the expected outcome.
struct RetryCase {
    const char* name;
    std::optional<int> stage;
    const char* button;
};

class RetryTest : public GameCanvasTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, TheResultPanelsButtonsReloadTheGameScene) {
    const RetryCase& c = GetParam();
    Start(RealCanvas(c.stage));
    Drive();
    if (c.stage) {
        ASSERT_EQ(game->info().StageID(), *c.stage);
    }
    CrashToOffer();
    ASSERT_TRUE(Engine::UI::Press(UiPath::kContinueNo));
    ASSERT_TRUE(canvas->IsGameEndShown());
    Engine::Handle<GameScene> before(&game->scene());
    auto* retry = Engine::GameObject::Find(c.button);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(Engine::UI::Press(retry));
    GameSceneObjects reloaded = FindGameScene();
    ASSERT_NE(reloaded.scene, nullptr);
    EXPECT_FALSE(before.Alive());
    // The scene's own reference must be the canvas now found by name, not the one of the run
    // before.
    ASSERT_EQ(reloaded.canvas, FindCanvas());
    ASSERT_NE(FindCanvas(), nullptr);
    // Retry keeps the stage and the title button drops it: from stage 4 the first reloads with 4,
    // the second with none. Wrapping the path in std::string compares the characters instead of
    // the pointers.
    EXPECT_EQ(reloaded.scene->stageId, std::string(c.button) == UiPath::kResultRetry ? c.stage : std::nullopt);
    EXPECT_TRUE(Sent("ResultScene", std::string(c.button) == UiPath::kResultRetry ? "RetryButton" : "TitleButton"));
    // The new run loads and counts down on its own.
    game->objects = reloaded;
    // The fixture was just given the reloaded scene's objects, because those it started with went
    // with the old scene.
    ASSERT_TRUE(game->StepUntilPhase(Phase::CountDown, 60));
    EXPECT_FALSE(reloaded.canvas->GameEndUI().IsShown());
}

INSTANTIATE_TEST_SUITE_P(Stages, RetryTest,
                         ::testing::Values(RetryCase{"RetryEndless", std::nullopt, UiPath::kResultRetry},
                                           RetryCase{"RetryStage4", 4, UiPath::kResultRetry},
                                           RetryCase{"TitleFromStage4", 4, UiPath::kResultTitle}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameCanvasTest, TheEndlessHeaderShowsCoinsAndTheCountWithoutTheTarget) {
    Start();
    Drive();
    ASSERT_TRUE(game->info().IsEndless());
    const std::string bar = "GameSceneCanvas/Header/Bar/";
    game->info().GetCoin().SetValue(1234);
    game->info().PassengerCount().SetValue(9);
    EXPECT_EQ(TextAt(bar + "Coins/Score"), "1234");
    EXPECT_EQ(TextAt(bar + "Counts/CurrentCount"), "9");
    HeaderView* h = canvas->headerView;
    EXPECT_FALSE(h->targetCount->gameObject()->activeSelf());
    EXPECT_FALSE(h->slash->gameObject()->activeSelf());
    // With the slash and the target hidden, the count moves to the same x as the coin text above.
    EXPECT_EQ(h->currentCount->rectTransform()->anchoredPosition().x, h->score->rectTransform()->anchoredPosition().x);
}

TEST(FloatTextTest, WholeTargetsShowWithoutDecimals) {
    EXPECT_EQ(FloatText(10.0f), "10");
    EXPECT_EQ(FloatText(120.0f), "120");
    EXPECT_EQ(FloatText(12.5f), "12.5");
}

TEST_F(GameCanvasTest, TheDeliveryBadgeShowsWholeSecondsAndPulsesAtTheEnd) {
    Start();
    Drive();
    auto* timer = canvas->followingPenaltyTimer;
    ASSERT_NE(timer, nullptr);
    PenaltyTimerUI* badge = timer->timerUi;
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->IsShown());
    // The scripted taxi reports its arrival, and the badge must be visible without a frame
    // between.
    taxi->EnterGetOffArea();  // the delivery cycle starts the timer and shows the badge
    ASSERT_TRUE(badge->IsShown());
    struct Case {
        float remain;
        const char* shown;
        bool pulsing;
    };
    // Seconds are rounded up, so 4.1 shows 5, and time below zero shows 0. The text is a single
    // character, which is why 65.2 gives 6. Pulsing is still off at 5.5 and on at 4.1.
    const Case cases[] = {{65.2f, "6", false}, {5.5f, "6", false}, {4.1f, "5", true}, {-1.0f, "0", true}};
    for (const Case& c : cases) {
        game->info().RemainTime().SetValue(c.remain);
        EXPECT_EQ(badge->penaltyTimeText->text(), c.shown) << c.remain;
        EXPECT_EQ(badge->IsPulsing(), c.pulsing) << c.remain;
    }
    // The last case left the badge pulsing, hence the warning colour.
    EXPECT_EQ(badge->penaltyTimeText->color(), badge->warningColor);
    game->Step(5);
    EXPECT_GT(badge->penaltyTimer->transform()->localScale().x, 1.0f);
    // Ends the pulse and restores scale and colour at once, but does not hide the badge.
    badge->ResetTimer();
    EXPECT_FALSE(badge->IsPulsing());
    EXPECT_EQ(badge->penaltyTimer->transform()->localScale().x, 1.0f);
    EXPECT_EQ(badge->penaltyTimeText->color(), badge->normalColor);
    EXPECT_TRUE(badge->IsShown());
    // A crash hides it.
    taxi->Crash();
    EXPECT_FALSE(badge->IsShown());
}

}  // namespace
