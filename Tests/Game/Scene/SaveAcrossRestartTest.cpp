// A finished run's coins and score reach the preference file, so a new start of the game
// (storage re-read from disk, save record loaded again) still has them.
#include <gtest/gtest.h>

#include "Tests/Game/Scene/GameFixture.h"

using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Phase = GameSceneEnums::Phase;
using Mirth::Common::Save::SaveDataManager;

TEST(SaveAcrossRestart, ARunEndedByACrashIsInTheRecordAfterARestart) {
    GameFixtureOptions o;
    o.scene.mapTemplate.clear();
    o.doubles = {.taxi = true, .canvas = true, .passengers = true, .advertisement = true, .advertisementFrames = 5};
    GameFixture game(o);
    ASSERT_TRUE(game.StartDriving());
    game.info().GetCoin().SetValue(70);
    game.info().PassengerCount().SetValue(4);
    game.info().SetContinuableCount(0);
    game.doubles().taxi->Crash();
    ASSERT_EQ(game.phase(), Phase::GameEnd);
    ASSERT_TRUE(game.StepUntil([&] { return game.canvas().gameEndShown; }, 200));

    // The process ends: what it wrote is all that is left.
    ASSERT_TRUE(Engine::Prefs::Instance().Save());
    ASSERT_TRUE(Engine::Prefs::Instance().Open(game.dataDir()));
    SaveDataManager::Load();
    auto* record = SaveDataManager::SaveData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Coin, 70);
    EXPECT_EQ(record->BestScore, 4);
    EXPECT_EQ(record->TotalScore, 4);
}
