// The tutorial hints on the real canvas of a headless run: the stop hint through its states
// (shown, a tap on the road or on the pause button, the 3-s timer, a crash) and the move hint's
// restart. The taxi is the scripted double; taps go through the engine's scripted input.
#include <gtest/gtest.h>

#include "Engine/Animation/Animator.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Input/Input.h"
#include "Engine/UI/RectTransform.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Game/UI/TutorialUI.h"
#include "Tests/Game/Scene/GameFixture.h"
#include "Tests/Support/UiPaths.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Mirth::Game::Testing::ScriptedTaxiSide;

namespace {

namespace UiPath = Mirth::Testing::UiPath;

// Frames per second of the headless run, so Step(kFps) advances the game by one second.
constexpr int kFps = 30;

GameFixtureOptions RealCanvas() {
    GameFixtureOptions o;
    o.scene.mapTemplate.clear();
    o.doubles = {.taxi = true, .passengers = true, .advertisement = true, .advertisementFrames = 10};
    return o;
}

// Reads the state on layer 0. A missing animator gives a text that matches no state name, so the
// comparison fails with a readable message instead of a crash.
std::string StateOf(Engine::Animator* animator) {
    return animator ? animator->GetCurrentStateInfo(0).name : "<no animator>";
}

class TutorialTest : public ::testing::Test {
protected:
    // The hints are fetched from the canvas and checked before driving starts. These pointers
    // belong to the scene and stay valid only as long as the game fixture does.
    void SetUp() override {
        game = std::make_unique<GameFixture>(RealCanvas());
        auto* o = Engine::GameObject::Find("GameSceneCanvas");
        canvas = o ? o->GetComponent<GameSceneCanvas>() : nullptr;
        ASSERT_NE(canvas, nullptr);
        stop = canvas->stopTutorialUI;
        move = canvas->moveTutorialUI;
        taxi = game->doubles().taxi;
        ASSERT_NE(stop, nullptr) << "the canvas has no stop hint";
        ASSERT_NE(move, nullptr) << "the canvas has no move hint";
        ASSERT_TRUE(game->StartDriving());
        game->info().IsAdd = false;
    }
    // A finger held for a few frames at a screen point.
    void TapAt(Engine::Vector2 at) {
        auto& input = game->runtime().GetService<Engine::InputSystem>();
        // The tap is scheduled for the next frame and held for 4, so nothing happens until the
        // test steps the game.
        input.Script().Tap(game->runtime().clock().frameCount + 1, at, 4);
    }
    Engine::Vector2 Centre(const char* path) {
        auto* o = Engine::GameObject::Find(path);
        // A missing object gives a point off the screen, so the tap hits nothing and the test
        // fails on its expectations.
        return o ? o->GetComponent<Engine::UI::RectTransform>()->ScreenCenter() : Engine::Vector2(-1.0f);
    }

    std::unique_ptr<GameFixture> game;
    GameSceneCanvas* canvas = nullptr;
    StopTutorialUI* stop = nullptr;
    MoveTutorialUI* move = nullptr;
    ScriptedTaxiSide* taxi = nullptr;
};

enum class Dismiss { None, TapRoad, TapPauseButton, Crash };

struct StopCase {
    const char* name;
    Dismiss action;
    // The state one frame after the action, and whether the hint is gone 1 s later.
    const char* stateAfter;
    // Compared with both IsShown and IsPlaying, which have to end together.
    bool goneSoon;
};

class StopTutorialTest : public TutorialTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTutorialTest, FollowsItsStates) {
    const StopCase& c = GetParam();
    EXPECT_FALSE(stop->IsShown());
    EXPECT_FALSE(stop->IsPlaying());
    taxi->EnterTutorialPoint();
    // No frame has run since the taxi reached the point: the hint shows, and its flag is recorded,
    // within the call.
    EXPECT_TRUE(stop->IsShown());
    EXPECT_TRUE(stop->IsPlaying());
    EXPECT_TRUE(game->info().IsTutorialExit(GameSceneEnums::TutorialFlag::Stop));
    game->Step(kFps);
    EXPECT_EQ(StateOf(stop->GetAnimator()), "Tap");

    switch (c.action) {
        case Dismiss::None: break;
        case Dismiss::TapRoad: TapAt({100.0f, 500.0f}); break;
        case Dismiss::TapPauseButton: TapAt(Centre(UiPath::kPause)); break;
        case Dismiss::Crash: taxi->Crash(); break;
    }
    // A crash acts directly and needs one frame. A tap begins on the next frame and lasts 4, so 6
    // steps take in its release.
    game->Step(c.action == Dismiss::Crash ? 1 : 6);  // past the finger's release
    EXPECT_EQ(StateOf(stop->GetAnimator()), c.stateAfter);
    EXPECT_TRUE(stop->IsPlaying()) << "playing lasts until the fade-out has ended";
    if (c.action == Dismiss::TapPauseButton) {
        EXPECT_EQ(game->phase(), GameSceneEnums::Phase::Pause);
    }
    // The untouched case has now run 30 + 6 + 30 = 66 frames, well short of the 90 that make up
    // the hint's 3 s, so it must still be shown.
    game->Step(kFps);
    EXPECT_EQ(!stop->IsShown(), c.goneSoon);
    EXPECT_EQ(!stop->IsPlaying(), c.goneSoon);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopTutorialTest,
                         ::testing::Values(StopCase{"Untouched", Dismiss::None, "Tap", false},
                                           StopCase{"TapOnTheRoad", Dismiss::TapRoad, "FadeOut", true},
                                           StopCase{"TapOnThePauseButton", Dismiss::TapPauseButton, "Tap", false},
                                           StopCase{"Crash", Dismiss::Crash, "FadeOut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TutorialTest, TheStopHintFadesOutThreeSecondsAfterItShows) {
    taxi->EnterTutorialPoint();
    // 88 frames are just under 3 s. The 3 further steps make 91, just past the 90 at which the
    // hint begins to fade.
    game->Step(3 * kFps - 2);
    EXPECT_EQ(StateOf(stop->GetAnimator()), "Tap");
    game->Step(3);
    EXPECT_EQ(StateOf(stop->GetAnimator()), "FadeOut");
    EXPECT_TRUE(stop->IsPlaying());
    // 15 frames are 0.5 s, enough for the whole fade-out.
    game->Step(kFps / 2);  // the fade-out lasts 0.4 s
    EXPECT_FALSE(stop->IsPlaying());
    EXPECT_FALSE(stop->IsShown());
    // Once per run: the point passed again shows nothing.
    taxi->EnterTutorialPoint();
    EXPECT_FALSE(stop->IsShown());
}

TEST_F(TutorialTest, TheMoveHintShowsUntilTheTaxiDrivesOnAndRestartsWhenAskedAgain) {
    EXPECT_FALSE(move->IsShown());
    taxi->CallMoveTutorial();
    EXPECT_TRUE(move->IsShown());
    game->Step(5);
    EXPECT_EQ(StateOf(move->GetAnimator()), MoveTutorialUI::StartState);
    // The progress after 5 frames is kept as the mark to compare with: after a restart and a
    // single frame the animation must be behind it, whereas one that simply ran on would be ahead.
    float early = move->GetAnimator()->GetCurrentStateInfo(0).normalizedTime;
    EXPECT_GT(early, 0.0f);
    move->SetUi();
    game->Step(1);
    EXPECT_LT(move->GetAnimator()->GetCurrentStateInfo(0).normalizedTime, early) << "SetUi plays the start again";
    // Driving on hides the hint within the call, with no frame in between.
    taxi->Restart();
    EXPECT_FALSE(move->IsShown());
}

}  // namespace
