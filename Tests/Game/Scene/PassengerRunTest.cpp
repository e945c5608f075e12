// The passenger side in the game scene on the city map, played by a bot that taps through the
// boarding stops: lines wait at the stop with a size from the current stage level, board onto
// the roof, and are paid for and walk off at the drop-off; the header's counts follow.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Input/Input.h"
#include "Game/Passengers/PlayerPassengerMediator.h"
#include "Game/Taxi/PlayerInfo.h"
#include "Tests/Game/Scene/GameFixture.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;

namespace {

TEST(PassengerRun, LinesSizedByTheStageLevelBoardAndAreDelivered) {
    ASSERT_TRUE(Engine::Assets::Exists(GameSceneOptions::DefaultMapTemplate));
    // Roads without traffic: four minutes of deliveries, no crash to end them.
    Mirth::Game::Testing::GameFixtureOptions options;
    options.doubles.traffic = true;
    GameFixture game(options);
    ASSERT_TRUE(game.StartDriving());
    auto* mediator = dynamic_cast<PlayerPassengerMediator*>(game.objects.passengers);
    ASSERT_NE(mediator, nullptr) << "the game scene plays with the passenger side";
    ITaxiSide* taxi = game.objects.taxi;
    ASSERT_NE(taxi, nullptr);
    auto& info = game.info();

    // Every new line: its size and the stage level it was drawn at.
    std::vector<std::pair<int, int>> lines;
    auto sub = info.WaitintgPassengerCount().Changes().Subscribe(
        [&](const int& n) { lines.emplace_back(n, info.StageLevelID().Value()); });
    int largestRiding = 0;
    for (int frame = 0; frame < 30 * 240; ++frame) {
        if (taxi->IsStopGetOnArea() && frame % 10 == 0) {
            game.runtime().GetService<Engine::InputSystem>().Script().Tap(game.runtime().clock().frameCount + 1,
                                                                          Engine::Vector2(375, 667), 2);
        }
        game.Step();
        largestRiding = std::max(largestRiding, info.CurrentPassengerCount().Value());
        ASSERT_EQ(info.CurrentPassengerCount().Value(), game.scene().GetPlayerInfo()->PassengersInfo().GetCurrentPassengerCount());
    }
    sub->Dispose();

    EXPECT_GE(mediator->DropOffCount(), 5);
    EXPECT_GT(info.PassengerCount().Value(), 0);
    // Everybody boarded was delivered, is riding now, or fell.
    EXPECT_EQ(mediator->BoardedCount(),
              info.PassengerCount().Value() + info.CurrentPassengerCount().Value() + mediator->FallenCount());
    EXPECT_GE(mediator->LargestTower(), 1);
    EXPECT_GT(largestRiding, 1);
    ASSERT_GE(lines.size(), 5u);
    bool grew = false;
    for (auto [n, level] : lines) {
        const auto& row = game.rules().GetStageLevelParam(level);
        EXPECT_GE(n, row.MinPassengerCount()) << "level " << level;
        EXPECT_LE(n, row.MaxPassengerCount()) << "level " << level;
        grew = grew || n > game.rules().GetStageLevelParam(1).MaxPassengerCount();
    }
    EXPECT_TRUE(grew) << "later levels wait with longer lines";
    // Paid per passenger plus the tower bonus.
    EXPECT_GE(info.GetCoin().Value(), info.PassengerCount().Value() * 10);
}

}  // namespace
