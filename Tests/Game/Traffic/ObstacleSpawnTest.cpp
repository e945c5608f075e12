// The spawner on the shipped city: spawn counts by stage level, the kinds a level admits, red
// lights and stop lines, police cars, removal at a lane's end and after a continue.
#include <gtest/gtest.h>

#include <cmath>

#include "Tests/Game/Traffic/TrafficTestWorld.h"

namespace TrafficTest {
namespace {

int TotalSpawned(const ObstacleManager& m) {
    int n = 0;
    for (int c : m.SpawnedByType()) n += c;
    return n;
}

// Attempts per lane in the 57 s after the 3-s start wait: one every 2.02 s (the wait reaches the
// 2-s interval on the 101st step of 0.02 s), so 28.
struct CountCase {
    float spawnRate;
    // Per attempt, a spawn comes with the chance p unless three came in a row (then one attempt
    // is skipped): p(1 + p + p^2) / (1 + p + p^2 + p^3) of 28 attempts.
    double expectedPerLane;
};

class SpawnCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(SpawnCountTest, ASeededMinuteGivesTheLevelsShareOfAttemptsOnEveryLane) {
    const CountCase c = GetParam();
    for (uint64_t seed : {3u, 11u}) {
        World w(seed);
        w.OnlyTypes({ObstacleType::Normal});
        w.LightIntervals(1000.0f, 1.0f, 1.0f);  // always green: no red-light holds
        auto& levels = w.settings->ruleSettings->stageLevelMaster->param;
        levels[1].spawnRate = c.spawnRate;
        w.Build();
        GameSceneCommonInfo::Instance()->StageLevelID().SetValue(2);
        w.Seconds(60.0);
        const auto& lanes = w.manager->Lanes();
        ASSERT_EQ(lanes.size(), 6u);
        int total = TotalSpawned(*w.manager);
        // Six lanes of independent draws: the total within a quarter of its expectation, no lane
        // beyond the forced gaps (21 of 28).
        EXPECT_NEAR(total, 6.0 * c.expectedPerLane, 1.5 * c.expectedPerLane + 3) << "seed " << seed;
        for (std::size_t i = 0; i < lanes.size(); ++i) EXPECT_LE(lanes[i]->Vehicles().size(), 21u);
        EXPECT_LE(total, 6 * 21);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SpawnCountTest,
                         ::testing::Values(CountCase{0.25f, 28 * 0.2471}, CountCase{0.9f, 28 * 0.7092}));

TEST(ObstacleSpawn, TheSameSeedRepeatsTheTrafficAndAnotherSeedChangesIt) {
    auto run = [](uint64_t seed) {
        World w(seed);
        w.Build();
        GameSceneCommonInfo::Instance()->StageLevelID().SetValue(5);
        w.Seconds(40.0);
        std::vector<int> out = w.manager->SpawnedByType();
        for (const auto& lane : w.manager->Lanes()) out.push_back(static_cast<int>(lane->Vehicles().size()));
        return out;
    };
    EXPECT_EQ(run(5), run(5));
    EXPECT_NE(run(5), run(6));
}

TEST(ObstacleSpawn, NoKindAppearsBeforeItsFirstStageLevel) {
    for (int level : {1, 2, 3, 5}) {
        World w(21);
        auto& levels = w.settings->ruleSettings->stageLevelMaster->param;
        for (auto& row : levels) row.spawnRate = 1.0f;
        w.Build();
        GameSceneCommonInfo::Instance()->StageLevelID().SetValue(level);
        w.Seconds(90.0);
        const auto& master = w.settings->obstacleSettings->obstacleMaster->param;
        std::vector<int> admitted;
        for (const auto& row : w.manager->LevelInfo().Lottery().RateTable()) admitted.push_back(row.id);
        for (const auto& row : master) {
            const bool allowed = row.spawnStage <= level;
            EXPECT_EQ(std::count(admitted.begin(), admitted.end(), row.id), allowed ? 1 : 0) << "level " << level;
            if (!allowed) {
                EXPECT_EQ(w.manager->SpawnedByType()[static_cast<std::size_t>(row.id - 1)], 0)
                    << "type " << row.id << " at level " << level;
            }
        }
        EXPECT_GT(w.manager->SpawnedByType()[0], 0);
    }
}

TEST(ObstacleSpawn, ALevelPastTheTableAddsTwoToTheSpeedEachTime) {
    World w;
    auto& levels = w.settings->ruleSettings->stageLevelMaster->param;
    levels.resize(4);
    w.Build();
    auto& id = GameSceneCommonInfo::Instance()->StageLevelID();
    id.SetValue(4);
    const float level4 = w.manager->LevelInfo().StandardSpeed();
    EXPECT_FLOAT_EQ(level4, levels[3].obstacleSpeed);
    id.SetValue(5);
    EXPECT_FLOAT_EQ(w.manager->LevelInfo().StandardSpeed(), level4 + 2.0f);
    id.SetValue(6);
    EXPECT_FLOAT_EQ(w.manager->LevelInfo().StandardSpeed(), level4 + 4.0f);
    EXPECT_FLOAT_EQ(w.manager->LevelInfo().SpawnRate(), levels[3].spawnRate);
}

// Lane 0 runs west from x = 36 at z = 112.5; its first stop line lies at x = 26 (well before the
// crossing at x = 9).
TEST(ObstacleSpawn, CarsHoldAtTheStopLineOnRedAndPoliceCarsDriveThrough) {
    struct Case {
        ObstacleType type;
        bool holds;
    };
    for (Case c : {Case{ObstacleType::Normal, true}, Case{ObstacleType::Truck, true}, Case{ObstacleType::PoliceCar, false}}) {
        World w(4);
        w.OnlyTypes({c.type});
        w.LightIntervals(1000.0f, 1000.0f, 1000.0f);
        for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
        w.Build();
        w.AllLights(LightType::Red);
        // The first vehicle into a red lane is let in (lane 0 attempts first).
        w.Seconds(3.0 + 2.1 + (c.type == ObstacleType::PoliceCar ? 1.0 : 0.0));
        auto vehicles = w.Lane(0).Vehicles();
        ASSERT_EQ(vehicles.size(), 1u) << static_cast<int>(c.type);
        ObstacleChracterBase* v = vehicles[0];
        Engine::Handle<ObstacleChracterBase> handle(v);
        w.Seconds(3.0);
        if (c.holds) {
            ASSERT_TRUE(handle);
            EXPECT_TRUE(v->IsStopLine());
            EXPECT_FALSE(v->IsInterSection());
            EXPECT_NEAR(v->transform()->position().x, 26.0f, 1.5f + v->BodyLength() * 0.5f);
            EXPECT_LT(Engine::Magnitude(v->Rb()->velocity()), 0.01f);
            // Green again: it drives on and is removed at the lane's far end.
            w.AllLights(LightType::Blue);
            w.Seconds(12.0);
            EXPECT_FALSE(handle) << "not removed at the lane's end";
        } else {
            // Through both crossings and off the lane's end within the same time.
            w.Seconds(6.0);
            EXPECT_FALSE(handle) << "the police car stopped or was not removed";
        }
        EXPECT_GE(w.manager->SpawnedByType()[static_cast<std::size_t>(static_cast<int>(c.type) - 1)], 1);
    }
}

TEST(ObstacleSpawn, AVehicleThatHasEnteredTheCrossingIsNotStoppedByRed) {
    World w(4);
    w.OnlyTypes({ObstacleType::Normal});
    w.LightIntervals(1000.0f, 1000.0f, 1000.0f);
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    w.Seconds(3.0 + 2.1);
    auto vehicles = w.Lane(0).Vehicles();
    ASSERT_FALSE(vehicles.empty());
    ObstacleChracterBase* v = vehicles[0];
    // Let it reach the first crossing (x = 9) on green, then turn the light red while it is
    // beyond the first stop line; the second stop line (x = 0) must not hold it either.
    while (v->transform()->position().x > 8.0f) w.rt.RunFrame();
    EXPECT_TRUE(v->IsInterSection());
    w.AllLights(LightType::Red);
    const float x = v->transform()->position().x;
    w.Seconds(2.5);
    EXPECT_LT(v->transform()->position().x, x - 10.0f);
}

// Every lane attempts every 2.02 s from 3 s on: attempt k at 3 + 2.02 k seconds.
double AfterAttempt(int k) { return 3.0 + 2.02 * k + 0.05; }

World* Sure(World& w) {
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    return &w;
}

TEST(ObstacleSpawn, ALaneSpawnsThreeInARowThenSkipsOneAttempt) {
    World w(8);
    Sure(w);
    w.OnlyTypes({ObstacleType::Normal});
    w.LightIntervals(1000.0f, 1.0f, 1.0f);
    w.Build();
    // Cars are counted as they join the lane, so one that has already left its far end counts.
    int joined = 0, last = 0;
    auto counting = w.Lane(0).characters.ObserveCountChanged().Subscribe([&](const int& n) {
        if (n > last) joined += n - last;
        last = n;
    });
    const int expected[] = {1, 2, 3, 3, 4};
    double t = 0.0;
    for (int k = 1; k <= 5; ++k) {
        w.Seconds(AfterAttempt(k) - t);
        t = AfterAttempt(k);
        EXPECT_EQ(joined, expected[k - 1]) << "after attempt " << k;
    }
    counting->Dispose();
}

TEST(ObstacleSpawn, OnRedOneLaneIsLetInAndTheOthersRetryEveryStepUntilAGreenLaneSpawns) {
    World w(8);
    Sure(w);
    w.OnlyTypes({ObstacleType::Normal});
    w.LightIntervals(1000.0f, 1000.0f, 1000.0f);
    w.Build();
    w.AllLights(LightType::Red);
    w.Seconds(AfterAttempt(1));
    EXPECT_EQ(w.Lane(0).characters.Count(), 1u);
    for (int lane = 1; lane < 6; ++lane) {
        EXPECT_EQ(w.Lane(lane).characters.Count(), 0u) << lane;
        EXPECT_FLOAT_EQ(w.manager->WaitTimes()[lane], w.settings->obstacleSettings->spawnInterval) << "retrying " << lane;
    }
    // Lane 3 turns green: on the next step it spawns, which lets the next red lane (4) in too.
    w.Light(3)->SetLight(LightType::Blue);
    w.rt.RunFrame();
    EXPECT_EQ(w.Lane(3).characters.Count(), 1u);
    EXPECT_EQ(w.Lane(4).characters.Count(), 1u);
    EXPECT_EQ(w.Lane(1).characters.Count(), 0u);
    EXPECT_EQ(w.Lane(5).characters.Count(), 0u);
}

TEST(ObstacleSpawn, AVehicleNeverStartsFasterThanTheOneAheadOfIt) {
    struct Case {
        ObstacleType first, second;
        float firstSpeed, secondSpeed, expected;
    };
    for (Case c : {Case{ObstacleType::Normal, ObstacleType::Truck, 0.5f, 0.8f, 0.5f},
                   Case{ObstacleType::Truck, ObstacleType::Normal, 0.8f, 1.0f, 0.8f},
                   Case{ObstacleType::Truck, ObstacleType::Normal, 1.2f, 1.0f, 1.0f}}) {
        World w(8);
        Sure(w);
        auto& rows = w.settings->obstacleSettings->obstacleMaster->param;
        rows[static_cast<std::size_t>(static_cast<int>(c.first) - 1)].moveSpeed = c.firstSpeed;
        rows[static_cast<std::size_t>(static_cast<int>(c.second) - 1)].moveSpeed = c.secondSpeed;
        w.OnlyTypes({c.first});
        w.LightIntervals(1000.0f, 1.0f, 1.0f);
        w.Build();
        w.Seconds(AfterAttempt(1));
        w.OnlyTypes({c.second});
        GameSceneCommonInfo::Instance()->StageLevelID().SetValue(2);  // the lottery takes the new first levels
        w.Seconds(2.02);
        auto v = w.Lane(0).Vehicles();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[1]->Type(), c.second);
        EXPECT_FLOAT_EQ(v[1]->CurrentSpeed(), c.expected);
    }
}

TEST(ObstacleSpawn, VehiclesQueueAtAYellowLightKeepingTheirGapAndAShortGapIsAJam) {
    World w(8);
    Sure(w);
    w.OnlyTypes({ObstacleType::Normal});
    w.LightIntervals(1000.0f, 1000.0f, 1000.0f);
    w.Build();
    w.AllLights(LightType::Yellow);  // yellow holds at the stop line but lets traffic spawn
    w.Seconds(AfterAttempt(2) + 2.0);
    auto v = w.Lane(0).Vehicles();
    // The first stop line lies about 10 units from the spawn point: the second car stops right
    // behind the first, inside the jam distance, so the lane's third attempt is skipped.
    ASSERT_EQ(v.size(), 2u);
    const float d = Engine::Distance(v[0]->transform()->position(), v[1]->transform()->position());
    const float h = 0.5f * (v[0]->BodyLength() + v[1]->BodyLength());
    EXPECT_GT(d, h) << "overlap";
    EXPECT_LE(d, h + ObstacleManager::DistanceBetweenCars + 0.3f);
    EXPECT_LT(Engine::Magnitude(v[1]->Rb()->velocity()), 0.01f);
    EXPECT_EQ(w.manager->IsTrafficJam(0), d <= h + w.settings->obstacleSettings->JamDistance());
    w.Seconds(2.02);
    EXPECT_EQ(w.Lane(0).Vehicles().size(), 2u) << "a jammed lane took another vehicle";
    // Green: the queue drives off.
    w.AllLights(LightType::Blue);
    w.Seconds(1.0);
    EXPECT_GT(Engine::Magnitude(v[1]->Rb()->velocity()), 1.0f);
}

TEST(ObstacleSpawn, OnlyVehiclesMadeAtNightHaveTheirLightsOn) {
    World w(8);
    Sure(w);
    w.OnlyTypes({ObstacleType::Normal});
    w.LightIntervals(1000.0f, 1.0f, 1.0f);
    w.Build();
    w.Seconds(AfterAttempt(1));
    ObstacleChracterBase* dayCar = w.Lane(0).Vehicles().at(0);
    ASSERT_NE(dayCar->LightRoot(), nullptr);
    EXPECT_FALSE(dayCar->LightRoot()->activeSelf());
    GameSceneCommonInfo::Instance()->SpanOfTime().SetValue(GameSceneEnums::SpanOfTime::Night);
    w.Seconds(2.02);
    auto v = w.Lane(0).Vehicles();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FALSE(v[0]->LightRoot()->activeSelf());
    EXPECT_TRUE(v[1]->LightRoot()->activeSelf());
}

TEST(ObstacleSpawn, AContinueRemovesEveryVehicleAndRestartsTheWaits) {
    World w(9);
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    w.Seconds(12.0);
    ASSERT_GT(w.manager->VehicleCount(), 0);
    w.mediator->OnReturnFromGS();
    w.Seconds(0.1);
    EXPECT_EQ(w.manager->VehicleCount(), 0);
    for (const auto& lane : w.manager->Lanes()) EXPECT_EQ(lane->characters.Count(), 0u);
    for (float t : w.manager->WaitTimes()) EXPECT_LT(t, 0.2f);
}

TEST(ObstacleSpawn, NothingSpawnsOutsideTheGamePhaseOrBeforeTheStartWait) {
    World w(2);
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    w.Seconds(2.9);
    EXPECT_FALSE(w.manager->IsAbleGenerate());
    EXPECT_EQ(TotalSpawned(*w.manager), 0);
    GameSceneCommonInfo::Instance()->Phase().SetValue(Phase::Continue);
    w.Seconds(10.0);
    EXPECT_EQ(TotalSpawned(*w.manager), 0);
}

}  // namespace
}  // namespace TrafficTest
