// Whole runs with the real cross traffic: a bot that never brakes crashes, takes the one continue,
// crashes again and reaches the result with the record on disk; and a crash while the taxi is
// held at the boarding stop.
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Input/Input.h"
#include "Engine/UI/Button.h"
#include "Engine/Storage/Prefs.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Scene/HeadlessRun.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerController.h"
#include "Tests/Game/Scene/GameFixture.h"

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;

namespace {

TEST(TrafficRun, ABotThatNeverBrakesCrashesContinuesOnceAndEndsWithTheRecordSaved) {
    for (uint64_t seed : {1u, 4u}) {
        SCOPED_TRACE(seed);
        auto dir = std::filesystem::temp_directory_path() /
                   ("taxi-traffic-run-" + std::to_string(seed) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        Engine::Prefs::Instance().Open(dir);
        Mirth::Common::Save::SaveDataManager::Reset();
        GameSceneCommonInfo::ResetInstanceForTests();
        nlohmann::ordered_json s;
        int64_t frames = 0;
        {
            Engine::Runtime rt(Engine::RuntimeSettings{.seed = seed});
            HeadlessRunOptions options;
            options.bot = true;
            options.seconds = 600.0;
            HeadlessRunResult r = RunGameHeadless(rt, options);
            s = r.summary;
            frames = r.frames;
        }
        ASSERT_EQ(s["taxi"], "real");
        EXPECT_EQ(s["crashes"], 2);
        EXPECT_EQ(s["final_phase"], "GameEnd");
        EXPECT_EQ(s["result_shown"], true);
        EXPECT_EQ(s["continues_left"], 0);
        EXPECT_LT(frames, 600 * 30) << "the run did not end by crashing";
        // The record, read back from the folder.
        Mirth::Common::Save::SaveDataManager::SetSaveData({});
        Engine::Prefs::Instance().Open(dir);
        Mirth::Common::Save::SaveDataManager::Load();
        const auto* record = Mirth::Common::Save::SaveDataManager::SaveData();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Coin, s["coins"].get<int>());
        EXPECT_EQ(record->TotalScore, s["score"].get<int>());
        EXPECT_EQ(record->BestScore, s["score"].get<int>());
        GameSceneCommonInfo::ResetInstanceForTests();
        std::filesystem::remove_all(dir);
    }
}

TEST(TrafficRun, DifferentSeedsGiveDifferentTraffic) {
    auto run = [](uint64_t seed) {
        auto dir = std::filesystem::temp_directory_path() / ("taxi-traffic-seed-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        Engine::Prefs::Instance().Open(dir);
        Mirth::Common::Save::SaveDataManager::Reset();
        GameSceneCommonInfo::ResetInstanceForTests();
        Engine::Runtime rt(Engine::RuntimeSettings{.seed = seed});
        HeadlessRunOptions options;
        options.bot = true;
        options.seconds = 600.0;
        HeadlessRunResult r = RunGameHeadless(rt, options);
        std::filesystem::remove_all(dir);
        return r.frames * 1000 + r.summary["check_points_passed"].get<int64_t>();
    };
    const auto a = run(11);
    EXPECT_EQ(a, run(11));
    EXPECT_NE(a, run(12));
}

// The taxi held at the boarding stop is hit: after the continue the player must be able to go on
// as after any other crash, and the next boarding stop must hold the taxi again.
TEST(TrafficRun, ACrashWhileHeldAtTheBoardingStopLeavesNoStopBehind) {
    // No vehicles of their own: the crash below is the only one.
    Mirth::Game::Testing::GameFixtureOptions options;
    options.seed = 1;
    options.doubles.traffic = true;
    Mirth::Game::Testing::GameFixture game(options);
    ASSERT_TRUE(game.StartDriving());
    Engine::GameObject* taxiObject = Engine::GameObject::Find("PlayerController");
    PlayerController* controller = taxiObject ? taxiObject->GetComponent<PlayerController>() : nullptr;
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(game.StepUntil([&] { return controller->IsStopGetOnArea(); }, 3000)) << "never held at the stop";
    game.Step(10);

    // A vehicle drives into the waiting taxi.
    Engine::Transform* body = controller->Character()->transform();
    auto* vehicle = Engine::GameObject::Create("Vehicle");
    vehicle->SetTag("Obstacle");
    vehicle->SetLayer(PhysicsLayers::Vehicle);
    vehicle->transform()->SetPosition(body->position() + Engine::Vector3(0, 0, 2.0f));
    auto* rb = vehicle->AddComponent<Engine::Rigidbody>();
    rb->SetIsKinematic(true);
    vehicle->AddComponent<Engine::BoxCollider>()->SetSize({2, 2, 3});
    ASSERT_TRUE(game.StepUntilPhase(Phase::Continue, 30));
    Engine::Destroy(vehicle);

    ASSERT_TRUE(game.StepUntil([&] { return game.canvas().continuePanel.shown; }, 300));
    ASSERT_TRUE(game.canvas().PressContinueYes());
    ASSERT_TRUE(game.StepUntilPhase(Phase::ReturnFromContinue, 600));
    ASSERT_TRUE(game.StepUntilPhase(Phase::Game, 900));

    // Driving again, with no boarding stop left over: the speed step runs (the taxi gains speed
    // from the return route's start speed) and the restart hid the tap hint.
    EXPECT_FALSE(controller->IsStopGetOnArea());
    EXPECT_FALSE(game.canvas().moveTutorial.shown);
    const float startSpeed = game.scene().GetPlayerInfo()->CurrentSpeed();
    game.Step(30);
    EXPECT_GT(game.scene().GetPlayerInfo()->CurrentSpeed(), startSpeed);
    // A tap while driving is no restart tap: the taxi keeps its speed.
    const float speed = game.scene().GetPlayerInfo()->CurrentSpeed();
    auto& input = game.runtime().GetService<Engine::InputSystem>();
    input.Script().Tap(game.runtime().clock().frameCount + 1, Engine::Vector2(375, 667), 2);
    game.Step(3);
    EXPECT_GE(game.scene().GetPlayerInfo()->CurrentSpeed(), speed * 0.9f);
    // Round the loop to the boarding area again: the taxi is held there once more.
    EXPECT_TRUE(game.StepUntil(
        [&] { return controller->IsStopGetOnArea() && controller->Character()->Rb()->isKinematic(); }, 6000))
        << "the taxi drove through the boarding stop after the continue";
}

}  // namespace
