// The game scene with the real taxi on the city map: the taxi's own triggers drive the
// delivery cycle (boarding stop, restart tap, drop-off) and a real crash against an obstacle
// box runs the continue flow, with the scene's own passenger side boarding and paying.
#include <gtest/gtest.h>

#include "Engine/Assets/Assets.h"
#include "Engine/Input/Input.h"
#include "Engine/Physics/Physics.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Run/GameTimer.h"
#include "Game/Taxi/PlayerController.h"
#include "Tests/Game/Scene/GameFixture.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Phase = GameSceneEnums::Phase;

namespace {

class RealTaxiRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Engine::Assets::Exists(GameSceneOptions::DefaultMapTemplate));
        game = std::make_unique<GameFixture>();
        Engine::GameObject* taxi = Engine::GameObject::Find("PlayerController");
        controller = taxi ? taxi->GetComponent<PlayerController>() : nullptr;
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(game->StartDriving());
        ASSERT_NE(controller->Character(), nullptr);
    }
    // One step of the bot: tap while the taxi waits at the boarding area.
    void Frame() {
        if (controller->IsStopGetOnArea() && game->runtime().clock().frameCount % 10 == 0) {
            game->runtime().GetService<Engine::InputSystem>().Script().Tap(game->runtime().clock().frameCount + 1,
                                                                             Engine::Vector2(375, 667), 2);
        }
        game->Step();
    }
    bool FrameUntil(const std::function<bool()>& pred, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }
    // An obstacle across the road ahead of the taxi.
    Engine::GameObject* PlaceObstacleAhead(float distance) {
        Engine::Transform* body = controller->Character()->transform();
        auto* o = Engine::GameObject::Create("TestObstacle");
        o->SetTag("Obstacle");
        o->SetLayer(PhysicsLayers::Vehicle);
        o->transform()->SetPosition(body->position() + body->forward() * distance);
        auto* rb = o->AddComponent<Engine::Rigidbody>();
        rb->SetIsKinematic(true);
        rb->SetMass(1000.0f);
        o->AddComponent<Engine::BoxCollider>()->SetSize(Engine::Vector3(6.0f, 3.0f, 3.0f));
        return o;
    }

    std::unique_ptr<GameFixture> game;
    PlayerController* controller = nullptr;
};

TEST_F(RealTaxiRunTest, TheBodysAreasDriveTheDeliveryCycle) {
    auto& info = game->info();
    auto& scene = game->scene();
    // The first stop at the boarding area holds the driving-time counter.
    ASSERT_TRUE(FrameUntil([&] { return controller->IsStopGetOnArea(); }, 40 * 30));
    EXPECT_FALSE(scene.countUpTimer->IsRun());
    float counted = info.CurrentTime().Value();
    game->Step(10);
    EXPECT_EQ(info.CurrentTime().Value(), counted);
    // Everyone aboard and the tap: the taxi drives on and the counter resumes.
    ASSERT_TRUE(FrameUntil([&] { return !controller->IsStopGetOnArea(); }, 10 * 30));
    EXPECT_TRUE(scene.countUpTimer->IsRun());
    // The drop-off pays, and the delivery timer starts with the following display.
    ASSERT_TRUE(FrameUntil([&] { return info.PassengerCount().Value() > 0; }, 40 * 30));
    EXPECT_TRUE(scene.countDownTimer->IsRun());
    EXPECT_GT(info.RemainTime().Value(), game->rules().PenaltyLimitTime() - 0.5f);
    EXPECT_TRUE(game->canvas().followingTimerVisible);
    EXPECT_EQ(game->canvas().shownScores.size(), 1u);
    EXPECT_GT(controller->Progress().check_points_passed(), 0);
}

TEST_F(RealTaxiRunTest, CrashesThroughTheBodyRunTheContinueAndTheEnd) {
    game->Step(30);
    auto* obstacle = PlaceObstacleAhead(8.0f);
    ASSERT_TRUE(game->StepUntilPhase(Phase::Continue, 60));
    EXPECT_EQ(game->info().ContinuableCount(), 0);
    Engine::Destroy(obstacle);
    ASSERT_TRUE(game->StepUntil([&] { return game->canvas().continuePanel.shown; }, 200));
    ASSERT_TRUE(game->canvas().PressContinueYes());
    ASSERT_TRUE(game->StepUntilPhase(Phase::ReturnFromContinue, 60));
    // The taxi's return route ends in Game.
    ASSERT_TRUE(game->StepUntilPhase(Phase::Game, 30 * 30));
    game->Step(30);
    PlaceObstacleAhead(8.0f);
    ASSERT_TRUE(game->StepUntilPhase(Phase::GameEnd, 60));
    ASSERT_TRUE(game->StepUntil([&] { return game->canvas().gameEndShown; }, 200));
}

}  // namespace
