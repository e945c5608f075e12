// The debug menu on a headless game scene, pressed through the real event pass by object path:
// nothing of it exists with debug mode off; the window holds game time; its switches, its pages
// and its sliders act on the run state and on the settings of the scene (a private copy per
// test). The options container and its panel key close the file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Time.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Render/Camera.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Camera/CameraController.h"
#include "Game/Debug/DebugManager.h"
#include "Game/Debug/DebugOptionsPanel.h"
#include "Game/Debug/SROptions.h"
#include "Game/Debug/SliderSet.h"
#include "Game/Taxi/PlayerInfo.h"
#include "Tests/Game/Scene/GameFixture.h"
#include "Tests/Support/LogCapture.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Phase = GameSceneEnums::Phase;

namespace {

// Presses the debug menu's buttons by object path on a headless game scene and checks the run
// state, the settings, the time scale and the texts that result. Start switches debug mode on,
// builds the GameFixture, drives until the run is going and keeps the menu; Open and Close then
// work through the real buttons. QuickRun is the light set-up, while RealTaxiRun serves the tests
// that need the speed model or the scene's camera. The configuration, the settings provider and
// the options panel are global, so settings are copied per run and TearDown clears the rest.
constexpr const char* kMenu = "GameSceneCanvas/DebugMenu";
constexpr const char* kDebugButton = "GameSceneCanvas/DebugMenu/DebugButton";
constexpr const char* kClose = "GameSceneCanvas/DebugMenu/DebugWindow/CloseButton";
constexpr const char* kNext = "GameSceneCanvas/DebugMenu/DebugWindow/NextButton";
constexpr const char* kPage1 = "GameSceneCanvas/DebugMenu/DebugWindow/Pages/Page1/";

// A missing object or text gives "<no text>" instead of a null access, so a wrong path shows up as
// a failed comparison that can be read.
std::string TextOf(Engine::GameObject* o) {
    auto* t = o ? o->GetComponentInChildren<Engine::UI::Text>() : nullptr;
    return t ? t->text() : "<no text>";
}
// Find does not return switched-off objects, so the text of a button on a hidden page comes back
// as "<no text>".
std::string TextAt(const std::string& path) { return TextOf(Engine::GameObject::Find(path)); }

// Installs a fresh configuration that differs from the defaults in this flag alone. It must run
// before the scene is built, because that is when the menu is made or left out.
void SetDebugMode(bool on) {
    auto config = std::make_shared<QK::BasicConfig>();
    config->isDebugMode = on;
    QK::BasicConfig::Override(config);
}

// The scene's settings made private to the test: the debug menu writes into them.
void PrivateSettings(GameSceneObjects&) {
    auto* provider = GameSettingsProvider::Instance();
    ASSERT_NE(provider, nullptr);
    // Copying GameSettings copies its shared pointers, not what they point to. The three parts the
    // menu writes to therefore get copies of their own; without them a slider moved in one test
    // would change the values the next test starts from.
    auto copy = std::make_shared<GameSettings>(*provider->gameSettings);
    copy->playerSettings = std::make_shared<PlayerSettings>(*copy->playerSettings);
    copy->obstacleSettings = std::make_shared<ObstacleSettings>(*copy->obstacleSettings);
    copy->passengerSettings = std::make_shared<PassengerSettings>(*copy->passengerSettings);
    provider->gameSettings = copy;
}

// The scripted taxi on an empty map, the real canvas.
GameFixtureOptions QuickRun() {
    GameFixtureOptions o;
    // With no template name there is no city to build, which keeps these runs short.
    o.scene.mapTemplate.clear();
    o.doubles = {.taxi = true, .passengers = true, .advertisement = true, .advertisementFrames = 10};
    o.beforeStart = PrivateSettings;
    return o;
}

// The real taxi on the city: the run has its speed model and its camera follows.
GameFixtureOptions RealTaxiRun() {
    GameFixtureOptions o;
    o.doubles = {.canvas = false, .advertisement = true, .advertisementFrames = 10};
    o.beforeStart = PrivateSettings;
    return o;
}

class DebugMenuTest : public ::testing::Test {
protected:
    // The scene goes first, while the configuration it was built with is still installed; then the
    // configuration and the panel are cleared for the next test.
    void TearDown() override {
        game.reset();
        QK::BasicConfig::Drop();
        DebugOptionsPanel::ResetForTests();
    }

    // Debug mode comes before the fixture, since a scene built with it off has no menu. The last
    // check ties the fixture's menu to the path that the presses use.
    void Start(GameFixtureOptions o = QuickRun()) {
        SetDebugMode(true);
        game = std::make_unique<GameFixture>(std::move(o));
        ASSERT_TRUE(game->StartDriving());
        menu = game->objects.debugManager;
        ASSERT_NE(menu, nullptr) << "the debug menu was not built";
        ASSERT_EQ(menu->gameObject(), Engine::GameObject::Find(kMenu));
    }
    void Open() {
        ASSERT_TRUE(Engine::UI::Press(kDebugButton));
        ASSERT_TRUE(menu->IsWindowOpen());
    }
    void Close() {
        ASSERT_TRUE(Engine::UI::Press(kClose));
        ASSERT_FALSE(menu->IsWindowOpen());
    }
    // Looked up through the provider at each call, so it gives the private copy the run is using
    // and not the settings the provider held before.
    PlayerSettings& Player() { return *GameSettingsProvider::Instance()->gameSettings->playerSettings; }
    const GameSettings& Settings() { return *GameSettingsProvider::Instance()->gameSettings; }
    // Counts from 0, while the comments, the messages and the object names count from 1:
    // SliderRow(17) is row 18, and SliderRow(3) is the object Slider04. A row out of range throws.
    Engine::UI::Slider& SliderRow(int row) { return *menu->sliders.at(static_cast<std::size_t>(row))->slider; }

    std::unique_ptr<GameFixture> game;
    DebugManager* menu = nullptr;
};

TEST_F(DebugMenuTest, DebugModeOffBuildsNothingAndSubscribesToNothing) {
    SetDebugMode(false);
    // Counted before the scene is built and compared afterwards, so entries that were already
    // registered do not matter.
    const std::size_t guiEntries = Engine::DebugGui::Count();
    game = std::make_unique<GameFixture>(QuickRun());
    ASSERT_TRUE(game->StartDriving());
    // Called on purpose with debug mode off: the start-up hook has to leave the panel unregistered
    // by itself.
    SROptions::OnStartup();

    EXPECT_EQ(game->objects.debugManager, nullptr);
    EXPECT_EQ(Engine::GameObject::Find(kMenu), nullptr);
    Engine::GameObject* canvas = Engine::GameObject::Find("GameSceneCanvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetComponentInChildren<DebugManager>(true), nullptr);
    EXPECT_EQ(canvas->GetComponentInChildren<SliderSet>(true), nullptr);
    EXPECT_FALSE(game->info().isOpenDebugWindow.HasObservers());
    EXPECT_FALSE(game->info().isShowDebugTimerText.HasObservers());
    EXPECT_FALSE(DebugOptionsPanel::Exists());
    EXPECT_EQ(Engine::DebugGui::Count(), guiEntries);
    // A request to open the window finds nobody to act on it.
    game->info().isOpenDebugWindow.SetValue(true);
    game->Step(3);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
}

// The scene is started with debug mode on to get a canvas to attach to; the mode is then turned
// off and a second menu is created directly, past the check that would have left it out. Two steps
// give the new menu time to notice and switch itself off.
TEST_F(DebugMenuTest, AMenuPlacedInADebugOffSceneSwitchesItselfOff) {
    Start();
    SetDebugMode(false);
    DebugManager* stray = CreateDebugMenu("Templates/UI/DebugMenu", menu->transform()->parent(), nullptr, nullptr);
    ASSERT_NE(stray, nullptr);
    game->Step(2);
    EXPECT_FALSE(stray->gameObject()->activeSelf());
}

TEST_F(DebugMenuTest, AMenuTemplateThatCannotBeBuiltIsReportedAndTheRunGoesOn) {
    SetDebugMode(true);
    // Capturing starts before the fixture is made, because the error is reported while the scene
    // is being built.
    TestSupport::LogCapture log;
    GameFixtureOptions o = QuickRun();
    o.scene.debugMenuTemplate = "Templates/UI/NoSuchDebugMenu";
    game = std::make_unique<GameFixture>(o);
    ASSERT_TRUE(game->StartDriving());
    EXPECT_EQ(game->objects.debugManager, nullptr);
    // Both names must stand in the same message; two unrelated errors that mention one each would
    // not help to find the bad template.
    const bool named = std::any_of(log.errors.begin(), log.errors.end(), [](const std::string& e) {
        return e.find("DebugManager") != std::string::npos && e.find("Templates/UI/NoSuchDebugMenu") != std::string::npos;
    });
    EXPECT_TRUE(named) << "no error names the debug menu's template";
}

TEST_F(DebugMenuTest, TheWindowStopsGameTimeAndClosingRestartsIt) {
    Start();
    // A canvas of its own, sorted over the game canvas and what the run adds to it later.
    auto* own = menu->GetComponent<Engine::UI::Canvas>();
    auto* game_canvas = Engine::GameObject::Find("GameSceneCanvas")->GetComponent<Engine::UI::Canvas>();
    ASSERT_NE(own, nullptr);
    EXPECT_GT(own->sortOrder(), game_canvas->sortOrder());
    EXPECT_FALSE(game->info().isOpenDebugWindow.Value());
    Open();
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
    EXPECT_FALSE(Engine::GameObject::Find(kDebugButton)) << "the debug button hides behind the window";
    // Taken with the window open: 30 further steps must leave it unchanged, and it has to grow
    // again after the window is closed.
    const int64_t ticks = Engine::Time::scaledTicks();
    const float restTimer = game->info().CurrentTime().Value();
    game->Step(30);
    EXPECT_EQ(Engine::Time::scaledTicks(), ticks);
    EXPECT_EQ(game->info().CurrentTime().Value(), restTimer);
    EXPECT_EQ(game->phase(), Phase::Game);

    Close();
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    EXPECT_NE(Engine::GameObject::Find(kDebugButton), nullptr);
    game->Step(30);
    EXPECT_GT(Engine::Time::scaledTicks(), ticks);

    // The options panel's request opens it too, every time it is made.
    for (int i = 0; i < 2; ++i) {
        // The second round is the real test: it passes only if closing the window leaves a new
        // request able to open it again.
        SROptions::Current().ShowDebugButtons();
        EXPECT_TRUE(menu->IsWindowOpen()) << "request " << i;
        EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
        Close();
    }
}

// The phase and the time scale are independent here: the button switches between Pause and Game,
// while the window alone holds time. A run paused from the menu therefore stays in Pause after
// closing although the time scale is back at 1.
TEST_F(DebugMenuTest, ThePauseButtonChangesOnlyThePhase) {
    Start();
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "PauseButton"));
    EXPECT_EQ(game->phase(), Phase::Pause);
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
    Close();
    EXPECT_EQ(game->phase(), Phase::Pause);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "PauseButton"));
    EXPECT_EQ(game->phase(), Phase::Game);
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
}

TEST_F(DebugMenuTest, SwitchesFlipTheirFlagAndSayTheNewState) {
    Start();
    auto& info = game->info();
    struct Case {
        const char* button;
        std::function<bool()> state;
        const char* whenTrue;
        const char* whenFalse;
    };
    // The texts are in the order true, false. In the first row true means that the game over is
    // disabled; in the second, that a tap accelerates instead of the taxi starting by itself; in
    // the third, that ads are on; in the last, that all passengers are big instead of 20 % of
    // them.
    const Case cases[] = {
        {"GameOverActivateButton", [&] { return info.isDebug; }, "ゲームオーバー無効です", "ゲームオーバー有効です"},
        {"ModeButton", [&] { return Player().IsMode01(); }, "今はタップでアクセル", "今は自動発進モード"},
        {"AddButton", [&] { return info.IsAdd; }, "広告はONです", "広告はOFFです"},
        {"BigPassengerOnlyButton", [&] { return info.IsBigPassengerOnly; }, "乗客がみんな太ります",
         "太った客の出現率２０％です"},
    };
    Open();
    for (const Case& c : cases) {
        const std::string path = std::string(kPage1) + c.button;
        const bool before = c.state();
        EXPECT_EQ(TextAt(path), before ? c.whenTrue : c.whenFalse) << c.button << " at start";
        // Two clicks bring the flag back to where it began, so the rows do not disturb one another
        // and both texts are seen whatever the starting value was.
        for (int click = 1; click <= 2; ++click) {
            ASSERT_TRUE(Engine::UI::Press(path));
            const bool now = c.state();
            EXPECT_EQ(now, click == 1 ? !before : before) << c.button << " click " << click;
            EXPECT_EQ(TextAt(path), now ? c.whenTrue : c.whenFalse) << c.button << " click " << click;
        }
    }
}

TEST_F(DebugMenuTest, TheRestButtonTurnsTheTimeOfDayAtOnce) {
    Start();
    auto& info = game->info();
    // The timer is set to 1 below, so the interval has to be longer than that, or the day would be
    // due before the button is pressed.
    ASSERT_GT(info.RestInterval(), 1.0f);
    game->rules().SetRestIntervalTime(info.RestInterval());
    info.CurrentTime().SetValue(1.0f);
    const auto span = info.SpanOfTime().Value();
    const int level = info.StageLevelID().Value();
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "GetRestButton"));
    // 1 + the interval reaches the interval: the day turns and the rest timer starts again.
    EXPECT_EQ(info.CurrentTime().Value(), 0.0f);
    EXPECT_NE(info.SpanOfTime().Value(), span);
    EXPECT_EQ(info.StageLevelID().Value(), level + 1);

    // Less than an interval to go is only added.
    game->rules().SetRestIntervalTime(info.RestInterval() / 4.0f);
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "GetRestButton"));
    // The timer stood at 0 after the turn, so a quarter of the interval is the whole sum, and it
    // stays below the limit.
    EXPECT_FLOAT_EQ(info.CurrentTime().Value(), info.RestInterval() / 4.0f);
}

TEST_F(DebugMenuTest, TheTimerAndLevelTextsFollowTheRun) {
    Start();
    Engine::GameObject* timer = Engine::GameObject::Find("GameSceneCanvas/DebugMenu/DebugTexts/TimerText");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(game->info().isShowDebugTimerText.Value());
    // 12.9 tells cutting from rounding: the text must say 12, and the single step that follows is
    // too short to reach 13.
    game->info().CurrentTime().SetValue(12.9f);
    game->Step();
    EXPECT_EQ(TextOf(timer), "[debug]休憩タイマー : 12");

    // The object found earlier is used from here on, because Find would not return the text while
    // it is hidden.
    SROptions::Current().SetShowDebugTimer(false);
    EXPECT_FALSE(timer->activeSelf());
    SROptions::Current().SetShowDebugTimer(true);
    EXPECT_TRUE(timer->activeSelf());

    const int level = game->info().StageLevelID().Value();
    EXPECT_EQ(TextAt("GameSceneCanvas/DebugMenu/DebugTexts/LevelText"), "現在のレベル: " + std::to_string(level));
    // No step follows this change, so the text has to be updated by the change itself and not by
    // the next frame.
    game->info().StageLevelID().SetValue(level + 3);
    EXPECT_EQ(TextAt("GameSceneCanvas/DebugMenu/DebugTexts/LevelText"), "現在のレベル: " + std::to_string(level + 3));
    // Row 18 sets the level.
    SliderRow(17).SetValue(7.0f);
    EXPECT_EQ(game->info().StageLevelID().Value(), 7);
    EXPECT_EQ(TextAt("GameSceneCanvas/DebugMenu/DebugTexts/LevelText"), "現在のレベル: 7");
}

TEST_F(DebugMenuTest, ThePageButtonNamesThePageItShowsNextAndWrapsToPageOne) {
    Start();
    Open();
    const std::string pages = "GameSceneCanvas/DebugMenu/DebugWindow/Pages/Page";
    struct Step {
        int shownPage;      // 1-based, the page on screen
        const char* label;  // what the button offers
    };
    // The fourth entry is the press on page 3: it returns to page 1, and the label offers page 2
    // again.
    const Step steps[] = {{1, "2ページ目へ"}, {2, "3ページ目へ"}, {3, "1ページ目へ"}, {1, "2ページ目へ"}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0) ASSERT_TRUE(Engine::UI::Press(kNext));
        // currentPage counts from 0, while the table and the object names count from 1.
        EXPECT_EQ(menu->currentPage, steps[i].shownPage - 1) << "step " << i;
        EXPECT_EQ(TextAt(kNext), steps[i].label) << "step " << i;
        for (int p = 1; p <= 3; ++p) {
            const bool shown = Engine::GameObject::Find(pages + std::to_string(p)) != nullptr;
            EXPECT_EQ(shown, p == steps[i].shownPage) << "step " << i << ", page " << p;
        }
    }
    // With a single page the next one wraps to itself: (0 + 1) modulo 1 is 0, which is shown as
    // page 1.
    EXPECT_EQ(NextPageLabel(0, 1), "1ページ目へ");
}

// Every row's label, range and whole-number flag, as the window shows them.
TEST_F(DebugMenuTest, EverySliderHasItsLabelRangeAndWholeNumberFlag) {
    struct Row {
        const char* label;
        float min, max;
        bool whole;
    };
    // The order is part of the check, because other tests and the object names reach the rows by
    // position. Moving a row here means changing the numbers given to SliderRow too.
    const Row expected[DebugSliderCount] = {
        {"加速度/秒", 1, 30, false},
        {"制動距離値", 0.1f, 10, false},
        {"アクセル中の最低速度", 1, 30, false},
        {"最高速度", 1, 30, false},
        {"乗客一人あたりの加速度の減少率", 0, 0.1f, false},
        {"乗客一人あたりの制動距離の増加率", 0, 0.1f, false},
        {"タワーの最大階数", 1, 15, true},
        {"障害物の速度（基準）", 1, 30, false},
        {"障害物の出現間隔(秒)", 1, 10, false},
        {"障害物の出現確率", 0.1f, 1, false},
        {"乗車のインターバル(秒)", 0.1f, 1, false},
        {"急ブレーキがかかる速度", 5, 30, false},
        {"青信号の時間", 0, 10, false},
        {"黄信号の時間", 0, 10, false},
        {"赤信号の時間", 0, 10, false},
        {"カメラの高さ", 10, 50, true},
        {"重力加速度", 0, 10, false},
        {"現在のレベル", 1, 20, true},
    };
    Start();
    // Checked with an assert because the loop below indexes the list without a bounds check.
    ASSERT_EQ(menu->sliders.size(), std::size_t(DebugSliderCount));
    for (int i = 0; i < DebugSliderCount; ++i) {
        const Row& row = expected[i];
        SliderSet& set = *menu->sliders[static_cast<std::size_t>(i)];
        EXPECT_EQ(set.title->text(), row.label) << "row " << i + 1;
        EXPECT_FLOAT_EQ(set.slider->minValue(), row.min) << "row " << i + 1;
        EXPECT_FLOAT_EQ(set.slider->maxValue(), row.max) << "row " << i + 1;
        EXPECT_EQ(set.slider->wholeNumbers(), row.whole) << "row " << i + 1;
        EXPECT_EQ(DebugSliderRows()[static_cast<std::size_t>(i)].label, row.label);
        // The reset value of each row lies inside its range: the reset moves without clamping.
        const float d = DebugDefaultValues()[static_cast<std::size_t>(i)];
        EXPECT_GE(d, row.min) << "row " << i + 1;
        EXPECT_LE(d, row.max) << "row " << i + 1;
    }
}

TEST_F(DebugMenuTest, SlidersShowTheSettingsInForceWithoutChangingThem) {
    Start();
    // Changed behind the menu's back after it was built, so the slider can show 17.5 only if
    // opening the window reads the settings anew.
    Player().SetMaxSpeed(17.5f);
    const float cameraY = menu->camera->transform()->position().y;
    Open();  // the window reads the settings again
    EXPECT_FLOAT_EQ(SliderRow(3).value(), 17.5f);
    EXPECT_EQ(menu->sliders[3]->val->text(), "17.5");
    // The slider shows the reciprocal of the stored braking distance, so a larger slider value
    // means a shorter distance.
    EXPECT_FLOAT_EQ(SliderRow(1).value(), 1.0f / Player().BrakingDistance());
    // The camera flies higher than row 16 reaches: shown at the top, left where it is.
    EXPECT_FLOAT_EQ(SliderRow(15).value(), std::min(50.0f, cameraY));
    // With the camera above 50 the slider is clamped to 50; if showing that value were treated as
    // a change by the user, the camera would drop to 50 here.
    EXPECT_FLOAT_EQ(menu->camera->transform()->position().y, cameraY);
}

TEST_F(DebugMenuTest, TheBrakingDistanceSliderAtTwoGivesHalfAndTheRunFollows) {
    Start(RealTaxiRun());
    // The run keeps its own speed values apart from the settings, so the test follows a slider
    // into both places.
    PlayerInfo* run = game->scene().GetPlayerInfo();
    ASSERT_NE(run, nullptr);
    Open();
    ASSERT_TRUE(Engine::UI::Press(kNext));  // page 2: rows 1-9
    SliderRow(1).SetValue(2.0f);
    // The setting is the reciprocal of the slider: 1 / 2 = 0.5, and the run's deceleration takes
    // the same number.
    EXPECT_FLOAT_EQ(Player().BrakingDistance(), 0.5f);
    EXPECT_FLOAT_EQ(run->Deceleration(), 0.5f);
    EXPECT_EQ(menu->sliders[1]->val->text(), "2");

    SliderRow(0).SetValue(12.0f);
    EXPECT_FLOAT_EQ(Player().AccelerationPerSecond(), 12.0f);
    EXPECT_FLOAT_EQ(run->AccelerationPerSecond(), 12.0f);

    // A tap on the slider's middle moves it there, as a finger does.
    ASSERT_TRUE(Engine::UI::Press("GameSceneCanvas/DebugMenu/DebugWindow/Pages/Page2/Slider04/Slider"));
    // The row runs from 1 to 30, so its middle is (1 + 30) / 2 = 15.5. The margin of 0.3 allows
    // for the press landing slightly off the exact centre.
    EXPECT_NEAR(Player().MaxSpeed(), 15.5f, 0.3f);
    EXPECT_FLOAT_EQ(Player().MaxSpeed(), SliderRow(3).value());
}

TEST_F(DebugMenuTest, TheResetButtonAppliesEveryDefault) {
    Start();
    // Three entries are needed, because a light row changes an existing entry and never adds one.
    // The value 9 differs from the defaults, so the check for 5, 1 and 3 below proves that the
    // reset wrote all three.
    game->rules().TrafficLightInterval() = {9.0f, 9.0f, 9.0f};
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "DefaultSettingsButton"));
    for (int i = 0; i < DebugSliderCount; ++i) {
        EXPECT_FLOAT_EQ(SliderRow(i).value(), DebugDefaultValues()[static_cast<std::size_t>(i)]) << "row " << i + 1;
    }
    const PlayerSettings& p = Player();
    EXPECT_FLOAT_EQ(p.AccelerationPerSecond(), 7.0f);
    // The row's default is 0.7 and the setting is its reciprocal, about 1.43.
    EXPECT_FLOAT_EQ(p.BrakingDistance(), 1.0f / 0.7f);
    EXPECT_FLOAT_EQ(p.MinSpeed(), 13.0f);
    EXPECT_FLOAT_EQ(p.MaxSpeed(), 30.0f);
    EXPECT_FLOAT_EQ(p.DecreasedAcceleration(), 0.02f);
    EXPECT_FLOAT_EQ(p.IncreasedBrakingDistancePerPassenger(), 0.01f);
    EXPECT_EQ(p.MaxTowerLayer(), 15);
    EXPECT_FLOAT_EQ(Settings().ObstacleSettings().SpawnInterval(), 2.0f);
    EXPECT_FLOAT_EQ(Settings().PassengerSettings().GetOnInterval(), 0.35f);
    EXPECT_EQ(game->rules().TrafficLightInterval(), (std::vector<float>{5.0f, 1.0f, 3.0f}));
    EXPECT_FLOAT_EQ(menu->camera->transform()->position().y, 45.0f);
    EXPECT_FLOAT_EQ(Settings().PassengerSettings().Gravity(), 2.0f);
    EXPECT_EQ(game->info().StageLevelID().Value(), 1);
}

TEST_F(DebugMenuTest, LightRowsLeaveRulesWithoutThatLightAlone) {
    Start();
    // Entry 0 is the green light and the rules hold nothing else. The yellow row must leave the
    // list as it is and not lengthen it, while the green row changes 4 to 7.
    game->rules().TrafficLightInterval() = {4.0f};
    Open();
    SliderRow(13).SetValue(6.0f);  // yellow: not in these rules
    SliderRow(12).SetValue(7.0f);
    EXPECT_EQ(game->rules().TrafficLightInterval(), (std::vector<float>{7.0f}));
}

TEST_F(DebugMenuTest, TheCameraButtonCyclesTheLayoutAndPlaysTheSceneAgain) {
    Start(RealTaxiRun());
    auto& info = game->info();
    info.cameraMode = GameSceneCommonInfo::CameraAngle::Horizontal;
    // A handle gives null once its object is destroyed, which shows that the scene was really
    // replaced and not just switched to another layout.
    Engine::Handle<GameScene> before(&game->scene());
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "CameraModeButton"));
    game->Step(2);
    EXPECT_EQ(info.cameraMode, GameSceneCommonInfo::CameraAngle::Diagonal);
    EXPECT_EQ(before.Get(), nullptr) << "the scene was played again";
    // The objects stored in the fixture belong to the scene that was destroyed, so the new ones
    // are looked up.
    GameSceneObjects reloaded = FindGameScene();
    ASSERT_NE(reloaded.scene, nullptr);
    ASSERT_NE(reloaded.camera, nullptr);
    ASSERT_TRUE(game->StepUntil([&] { return reloaded.scene->IsStart(); }, 600));
    EXPECT_EQ(reloaded.camera->Layout(), GameSceneCommonInfo::CameraAngle::Diagonal);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    ASSERT_NE(Engine::GameObject::Find(kMenu), nullptr) << "the new scene has its own menu";

    // Diagonal is the last layout: the next one is the first.
    menu = Engine::GameObject::Find(kMenu)->GetComponent<DebugManager>();
    // Open checks the window through the menu member, which therefore had to be pointed at the new
    // scene's menu first.
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "CameraModeButton"));
    EXPECT_EQ(info.cameraMode, GameSceneCommonInfo::CameraAngle::Vertical);
}

TEST_F(DebugMenuTest, SwitchingTheMenuOffWithTheWindowOpenLeavesTheRunGoing) {
    Start();
    Open();
    ASSERT_TRUE(Engine::UI::Press(std::string(kPage1) + "InActiveDebugButton"));
    EXPECT_FALSE(menu->gameObject()->activeSelf());
    // The close button was never pressed, so switching the menu off has to give back the time
    // scale that the open window was holding at 0.
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(Engine::GameObject::Find(kDebugButton), nullptr);
    // A later request from the options panel does not freeze the run behind a hidden window.
    SROptions::Current().ShowDebugButtons();
    game->Step();
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
}

// ---- the options container and the panel ----

TEST_F(DebugMenuTest, OptionsActOnTheSettingsAndTheRunAndAnnounceThemselves) {
    Start();
    SROptions& options = SROptions::Current();
    std::vector<std::string> changed;
    // Collects the names in the order they are announced; the comparison further down checks the
    // order and the repeats as well as the names.
    auto sub = options.PropertyChangedAsObservable().Subscribe([&](const std::string& n) { changed.push_back(n); });

    options.SetMoveSpeed(2.5f);
    EXPECT_FLOAT_EQ(Player().SlowMoveTime(), 2.5f);
    EXPECT_FLOAT_EQ(options.MoveSpeed(), 2.5f);
    options.SetLimitTime(30.0f);
    EXPECT_FLOAT_EQ(game->rules().PenaltyLimitTime(), 30.0f);
    EXPECT_FLOAT_EQ(options.LimitTime(), 30.0f);
    options.SetPenaltyInterval(0.5f);
    EXPECT_FLOAT_EQ(game->rules().PenaltyInterval(), 0.5f);
    EXPECT_FLOAT_EQ(options.PenaltyInterval(), 0.5f);

    const bool limit = game->info().IsTimeLimit;
    options.SetIsTimeLimit(!limit);
    EXPECT_EQ(game->info().IsTimeLimit, !limit);
    // The setter takes a value and does not toggle, so the flag stays put, yet the call is
    // announced again. That is why IsTimeLimit appears three times in the list below.
    options.SetIsTimeLimit(!limit);  // the same value again keeps it
    EXPECT_EQ(options.IsTimeLimit(), !limit);
    options.SetIsTimeLimit(limit);
    EXPECT_EQ(options.IsTimeLimit(), limit);

    options.SetShowDebugTimer(false);
    EXPECT_FALSE(options.ShowDebugTimer());
    EXPECT_EQ(changed, (std::vector<std::string>{"MoveSpeed", "LimitTime", "PenaltyInterval", "IsTimeLimit",
                                                 "IsTimeLimit", "IsTimeLimit", "ShowDebugTimer"}));
    // The callback writes into a local vector while the options object is shared, so the
    // subscription ends before the vector goes out of scope.
    sub->Dispose();
}

TEST_F(DebugMenuTest, StartUpRegistersThePanelWhichF1Toggles) {
    Start();
    SROptions::OnStartup();
    ASSERT_TRUE(DebugOptionsPanel::Exists());
    EXPECT_TRUE(DebugOptionsPanel::HasOptionContainer("SROptions"));
    for (const char* name : {"ShowDebugButtons", "ShowDebugTimer", "MoveSpeed", "IsTimeLimit", "LimitTime", "PenaltyInterval"}) {
        EXPECT_NE(DebugOptionsPanel::Find(name), nullptr) << name;
    }
    // The panel's entries are the container's members.
    DebugOptionsPanel::Find("MoveSpeed")->setFloat(3.0f);
    // The entry's setter has to end in the run's settings, the same place the container's own
    // MoveSpeed setter writes to.
    EXPECT_FLOAT_EQ(Player().SlowMoveTime(), 3.0f);
    DebugOptionsPanel::Find("ShowDebugButtons")->invoke();
    EXPECT_TRUE(menu->IsWindowOpen());

    EXPECT_FALSE(DebugOptionsPanel::IsVisible());
    // Zeroed first, so the repeat count starts at 0 and the event reads as a fresh key press.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F1;
    // The return value tells whether the panel used the event. Here that holds for a fresh press
    // of F1, and not for a repeat, another key or the release.
    EXPECT_TRUE(DebugOptionsPanel::HandleEvent(e));
    EXPECT_TRUE(DebugOptionsPanel::IsVisible());
    e.key.repeat = 1;  // a held key does not flicker the panel
    EXPECT_FALSE(DebugOptionsPanel::HandleEvent(e));
    EXPECT_TRUE(DebugOptionsPanel::IsVisible());
    e.key.repeat = 0;
    e.key.keysym.sym = SDLK_F2;
    EXPECT_FALSE(DebugOptionsPanel::HandleEvent(e));
    e.key.keysym.sym = SDLK_F1;
    e.type = SDL_KEYUP;
    EXPECT_FALSE(DebugOptionsPanel::HandleEvent(e));
    e.type = SDL_KEYDOWN;
    // The second fresh press hides the panel again, which shows that the ignored events in between
    // left its state alone.
    EXPECT_TRUE(DebugOptionsPanel::HandleEvent(e));
    EXPECT_FALSE(DebugOptionsPanel::IsVisible());
}

}  // namespace
