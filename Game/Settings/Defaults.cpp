// The designers' tuning built into the code: the run falls back to it when the settings asset
// cannot be read. Keep it equal to Assets/DataAsset/Game (the settings tests compare the two).
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

// Writes into the nested settings and master tables that the constructors have already created,
// which is why they are dereferenced without a check. Each call builds new objects, so changing
// one result leaves the others alone.
std::shared_ptr<GameSettings> GameSettings::Defaults() {
    auto s = std::make_shared<GameSettings>();
    s->assetName = "GameSettings";
    s->assetAddress = "(built-in defaults)";

    auto& p = *s->playerSettings;
    p.minSpeed = 13.0f;
    p.maxSpeed = 30.0f;
    p.minBrakeSpeed = 0.0f;
    p.accelerationPerSecond = 7.0f;
    p.brakingDistance = 0.7f;
    p.increasedBrakingDistancePerPassenger = 0.01f;
    p.decreasedAcceleration = 0.02f;
    // Two tables below are sized for this height: the brake speeds have 16 entries for 0 to 15
    // layers, and the layer scores have 15 entries for 1 to 15 layers. Change them together, since
    // a taller tower would just reuse the last entry.
    p.maxTowerLayer = 15;
    // Braking from top speed takes a little longer than from the lowest speed.
    p.brakingDistanceCurve.keys = {{0.0f, 1.0f, 0.0f, 0.0f}, {13.0f, 1.0f, 0.0f, -0.006f}, {30.0f, 0.8f, -0.018f, 0.0f}};
    p.isMode01 = false;
    p.slowMoveTime = 1.0f;
    p.maxTotalWeightAffectBrakeDistance = 15;

    auto& o = *s->obstacleSettings;
    o.spawnInterval = 2.0f;
    o.continuousGeneratableCount = 3;
    o.jamDistance = 3;
    // One vehicle type per row; the loop below splits it into a master row and a texture set.
    struct ObstacleRow {
        const char* asset;
        const char* name;
        std::vector<std::int32_t> color;
        float moveSpeed, spawnRate;
        std::int32_t spawnStage;
        std::vector<std::string> textures;
    };
    // The order is significant: position i becomes type i + 1, and the crash tables in
    // CollisionParamaters list the types in the same order. Each row has as many weights as
    // textures, so add or remove both together.
    const std::vector<ObstacleRow> obstacles = {
        {"ObstacleNormal", "Normal", {3, 3, 2, 2}, 1.0f, 10.0f, 1,
         {"Textures/Obstacle/Normal_0", "Textures/Obstacle/Normal_1", "Textures/Obstacle/Normal_2", "Textures/Obstacle/Normal_3"}},
        {"ObstacleTruck", "Truck", {1, 1}, 0.8f, 4.0f, 2, {"Textures/Obstacle/Truck_0", "Textures/Obstacle/Truck_1"}},
        {"ObstacleCargoTruck", "CargoTruck", {1, 1}, 0.7f, 3.0f, 3,
         {"Textures/Obstacle/CargoTruck_0", "Textures/Obstacle/CargoTruck_1"}},
        {"ObstacleSuperCar", "SuperCar", {1, 1}, 1.6f, 1.5f, 4,
         {"Textures/Obstacle/SuperCar_0", "Textures/Obstacle/SuperCar_1"}},
        // Body textures first, rider textures from index 2 (drawn with the body's weights + 2).
        {"ObstacleMotorBike", "MotorBike", {1, 1, 0, 0}, 1.4f, 2.0f, 3,
         {"Textures/Obstacle/MotorBike_0", "Textures/Obstacle/MotorBike_1", "Textures/Obstacle/MotorBikeRider_0",
          "Textures/Obstacle/MotorBikeRider_1"}},
        {"ObstaclePoliceCar", "PoliceCar", {1}, 1.5f, 1.0f, 5, {"Textures/Obstacle/PoliceCar_0"}},
    };
    // Pushes the master row and the texture set in the same pass, so both lists share one index.
    // SuperCar at i = 3 gets id 4 and sits at index 3 in each.
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        QK::Excel::ObstacleMaster::Param row;
        row.id = static_cast<std::int32_t>(i) + 1;
        row.assetName = obstacles[i].asset;
        row.name = obstacles[i].name;
        row.color = obstacles[i].color;
        row.moveSpeed = obstacles[i].moveSpeed;
        row.spawnRate = obstacles[i].spawnRate;
        row.spawnStage = obstacles[i].spawnStage;
        o.obstacleMaster->param.push_back(row);
        ObstacleTextures set;
        set.textures = obstacles[i].textures;
        o.textures.push_back(set);
    }

    auto& ps = *s->passengerSettings;
    ps.getOnInterval = 0.35f;
    ps.gravity = 2.0f;
    ps.scorePerPassenger = 10;
    ps.penaltyPerPassenger = 10;
    {
        // The ids are written by hand here, so they must keep matching the position in param plus
        // one, as in the tables filled by loops.
        QK::Excel::PassengerMaster::Param normal;
        normal.id = 1;
        normal.assetName = "PassengerNormal";
        normal.name = "Normal";
        normal.color = {1, 1, 1, 1};
        normal.size = 1;
        normal.spawnRate = 80;
        QK::Excel::PassengerMaster::Param big;
        big.id = 2;
        big.assetName = "PassengerBig";
        big.name = "Big";
        big.color = {1, 1};
        big.size = 2;
        big.spawnRate = 20;
        // Normal before big: the texture sets below follow the same order, because a kind's row
        // and its set are found by position.
        ps.passengerMaster->param = {normal, big};
        PassengerTextures normalSet;
        normalSet.textures = {"Textures/Passenger/Normal_0", "Textures/Passenger/Normal_1", "Textures/Passenger/Normal_2",
                              "Textures/Passenger/Normal_3"};
        PassengerTextures bigSet;
        bigSet.textures = {"Textures/Passenger/Big_0", "Textures/Passenger/Big_1"};
        ps.textures = {normalSet, bigSet};
    }
    // Entry k is 5 * k * (k + 1), so each further layer adds 10 more than the one before: 2 layers
    // give 10, 3 give 30, 4 give 60, and 15 give 1050.
    ps.scoreMaster->passengerLayerScoreTbl = {0, 10, 30, 60, 100, 150, 210, 280, 360, 450, 550, 660, 780, 910, 1050};
    ps.maxFallPassenger = 3;
    ps.minFallPassenger = 1;
    ps.passengerDistance = 2;

    auto& r = *s->ruleSettings;
    r.trafficLightInterval = {5.0f, 1.0f, 3.0f};
    r.restIntervalTime = 60.0f;
    r.penaltyLimitTime = 45.0f;
    r.penaltyInterval = 2.0f;
    r.penaltyCoin = 20;
    struct LevelRow {
        float speed, rate;
        std::int32_t minCount, maxCount;
    };
    // Twelve levels, ordered from easy to hard: speed and rate rise with every row, and neither
    // passenger bound ever drops. Keep each minimum at or below its maximum.
    const std::vector<LevelRow> levels = {
        {8.0f, 0.30f, 1, 2},  {9.0f, 0.35f, 1, 3},  {10.0f, 0.40f, 2, 3},  {10.5f, 0.45f, 2, 4},
        {11.0f, 0.50f, 2, 4}, {12.0f, 0.55f, 3, 5}, {12.5f, 0.60f, 3, 5},  {13.0f, 0.62f, 3, 6},
        {14.0f, 0.65f, 4, 6}, {14.5f, 0.68f, 4, 7}, {15.0f, 0.70f, 4, 7},  {16.0f, 0.72f, 5, 8},
    };
    // Ids follow the position, so a level inserted in the middle renumbers those after it; the
    // first row gets id 1 and the last id 12.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        QK::Excel::StageLevelMaster::Param row;
        row.id = static_cast<std::int32_t>(i) + 1;
        row.obstacleSpeed = levels[i].speed;
        row.spawnRate = levels[i].rate;
        row.minPassengerCount = levels[i].minCount;
        row.maxPassengerCount = levels[i].maxCount;
        r.stageLevelMaster->param.push_back(row);
    }
    r.stageLevelMaster->assetName = "StageLevelMaster";
    // Indexed by layer count, starting with the empty roof. The limit stays at 25 for 0 and 1
    // layers, falls by 1 per layer to 15 at 11 layers, and is flat from there on.
    r.brakeMaster->brakeSpeedList = {25, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 15, 15, 15, 15};
    r.brakeMaster->assetName = "BrakeSpeedMaster";
    // Pairs of clear target and time limit; the first becomes stage 1 with target 10 and limit
    // 180, the last stage 5 with 30 and 300.
    const std::vector<std::pair<std::int32_t, float>> stages = {{10, 180}, {15, 180}, {20, 240}, {25, 240}, {30, 300}};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        QK::Excel::StageMaster::Param row;
        row.id = static_cast<std::int32_t>(i) + 1;
        row.clearTarget = stages[i].first;
        row.limitTime = stages[i].second;
        r.stageMaster->param.push_back(row);
    }
    r.stageMaster->assetName = "StageMaster";
    return s;
}

}  // namespace Mirth::Game
