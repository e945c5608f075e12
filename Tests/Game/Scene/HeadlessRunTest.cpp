// The headless runner's game part: the scene loads directly and the summary carries the run
// state's values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Storage/Prefs.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/HeadlessRun.h"
#include "Tests/Game/Scene/SceneDoubles.h"

using namespace Mirth::Game;

namespace {

TEST(HeadlessRunTest, ABotRunReportsTheRunState) {
    auto dir = std::filesystem::temp_directory_path() / "taxi-headless-run-test";
    std::filesystem::remove_all(dir);
    Engine::Prefs::Instance().Open(dir);
    Mirth::Common::Save::SaveDataManager::Reset();
    GameSceneCommonInfo::ResetInstanceForTests();
    {
        Engine::Runtime rt(Engine::RuntimeSettings{.seed = 7});
        HeadlessRunOptions options;
        options.seconds = 20.0;
        options.bot = true;
        // Roads without traffic, so the run is still going at the limit.
        GameSceneOptions scene;
        Mirth::Game::Testing::UseDoubles(scene, {.traffic = true}, std::make_shared<Mirth::Game::Testing::SceneDoubles>());
        options.parts = scene.parts;
        HeadlessRunResult r = RunGameHeadless(rt, options);
        EXPECT_EQ(r.frames, 600);
        const auto& s = r.summary;
        EXPECT_EQ(s["phase"], "Game");
        EXPECT_EQ(s["stage_level"], 2);
        EXPECT_EQ(s["spans_of_time_passed"], 0);
        EXPECT_EQ(s["continues_left"], 1);
        EXPECT_EQ(s["result_shown"], false);
        EXPECT_EQ(s["crashes"], 0);
        EXPECT_EQ(s["final_phase"], "Game");
        EXPECT_EQ(s["score"], GameSceneCommonInfo::Instance()->PassengerCount().Value());
        EXPECT_EQ(s["coins"], GameSceneCommonInfo::Instance()->GetCoin().Value());
        // The player's taxi drove: the bot tapped through the first boarding stop and it went round.
        EXPECT_EQ(s["taxi"], "real");
        EXPECT_GT(s["check_points_passed"].get<int>(), 0);
        EXPECT_GT(s["score"].get<int>(), 0);
        EXPECT_TRUE(s.contains("laps"));
        // What the passengers did, in one group.
        ASSERT_TRUE(s.contains("passengers"));
        const auto& p = s["passengers"];
        EXPECT_EQ(p["delivered"], s["score"]);
        EXPECT_GE(p["boarded"].get<int>(), p["delivered"].get<int>());
        EXPECT_GE(p["drop_offs"].get<int>(), 1);
        EXPECT_EQ(p["fallen"], 0);
        EXPECT_GE(p["largest_tower"].get<int>(), 1);
    }
    GameSceneCommonInfo::ResetInstanceForTests();
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A map address that names no file: the run still loads and counts down on an empty map with the
// player's taxi, and the summary says how far it got.
TEST(HeadlessRunTest, AMissingMapStillPlaysOnAnEmptyMap) {
    auto dir = std::filesystem::temp_directory_path() / ("taxi-headless-nomap-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Engine::Prefs::Instance().Open(dir);
    Mirth::Common::Save::SaveDataManager::Reset();
    GameSceneCommonInfo::ResetInstanceForTests();
    {
        Engine::Runtime rt(Engine::RuntimeSettings{.seed = 3});
        HeadlessRunOptions options;
        options.frames = 300;
        options.mapTemplate = "Templates/Map/NoSuchMap";
        HeadlessRunResult r = RunGameHeadless(rt, options);
        EXPECT_EQ(r.frames, 300);
        EXPECT_EQ(r.summary["phase"], "Game");
        EXPECT_EQ(r.summary["taxi"], "real");
        EXPECT_EQ(r.summary["check_points_passed"], 0);
    }
    GameSceneCommonInfo::ResetInstanceForTests();
    std::filesystem::remove_all(dir);
}

}  // namespace
