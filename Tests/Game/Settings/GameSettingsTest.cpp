// The tuning assets: the shipped values, the look-up rules with their out-of-range failures,
// and a bad asset answered by a clear message and the built-in defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Settings/ColliderSettings.h"
#include "Game/Settings/GameSettings.h"

namespace fs = std::filesystem;
using namespace Mirth::Game;

namespace {

// Collects engine log lines for the duration of a test.
struct LogCapture {
    std::vector<Engine::LogLine> lines;
    Engine::Log::Sink previous;
    // SetSink hands back the sink it replaces, and the destructor restores that one, so captures
    // can nest. The lambda holds this, so the object has to stay where it was built until it is
    // destroyed.
    LogCapture() {
        previous = Engine::Log::SetSink([this](const Engine::LogLine& l) { lines.push_back(l); });
    }
    ~LogCapture() { Engine::Log::SetSink(previous); }
    // Matches the exact level and any line that contains the part, so the tests need not repeat a
    // whole message.
    bool Has(Engine::LogLevel level, const std::string& part) const {
        for (auto& l : lines)
            if (l.level == level && l.text.find(part) != std::string::npos) return true;
        return false;
    }
};

// One list of expected values serves the shipped asset, the built-in defaults, the fallback after
// a bad asset and the template-built provider. Changing a shipped value means changing the
// defaults and this list with it.
void ExpectDesignersValues(const GameSettings& s) {
    const auto& p = s.PlayerSettings();
    EXPECT_FLOAT_EQ(p.AccelerationPerSecond(), 7);
    // The getter returns the reciprocal of the stored field, so it is inverted again here to
    // compare with the 0.7 that stands in the asset.
    EXPECT_FLOAT_EQ(1.0f / p.BrakingDistance(), 0.7f);  // the stored distance value
    EXPECT_FLOAT_EQ(p.MinSpeed(), 13);
    EXPECT_FLOAT_EQ(p.MaxSpeed(), 30);
    EXPECT_FLOAT_EQ(p.DecreasedAcceleration(), 0.02f);
    EXPECT_FLOAT_EQ(p.IncreasedBrakingDistancePerPassenger(), 0.01f);
    EXPECT_EQ(p.MaxTowerLayer(), 15);
    EXPECT_FALSE(p.IsMode01());
    EXPECT_EQ(p.MaxTotalWeightAffectBrakeDistance(), 15);
    EXPECT_FLOAT_EQ(s.ObstacleSettings().SpawnInterval(), 2);
    EXPECT_FLOAT_EQ(s.PassengerSettings().GetOnInterval(), 0.35f);
    EXPECT_FLOAT_EQ(s.PassengerSettings().Gravity(), 2);
    const auto& r = s.RuleSettings();
    // The brake list counts from 0, so layer count 1 reads its second entry.
    EXPECT_FLOAT_EQ(r.GetBrakeSpeed(1), 25);
    // Stops before the three index reads below when the list is shorter. The assertion leaves only
    // this helper, and the calling test carries on with the failure recorded.
    ASSERT_EQ(r.TrafficLightInterval().size(), 3u);
    EXPECT_FLOAT_EQ(r.TrafficLightInterval()[0], 5);
    EXPECT_FLOAT_EQ(r.TrafficLightInterval()[1], 1);
    EXPECT_FLOAT_EQ(r.TrafficLightInterval()[2], 3);
    // Only a lower bound, so levels can be added to the table without touching this check.
    EXPECT_GE(r.StageLevelCount(), 10);
}

TEST(GameSettingsAsset, ShippedAssetAndBuiltInDefaultsHoldTheDesignersValues) {
    // Clears any root left by another test, so that the address below resolves to the shipped
    // assets.
    Engine::Assets::SetRoot({});
    std::string error;
    auto loaded = GameSettings::Load(GameSettings::DefaultAddress, &error);
    ASSERT_TRUE(loaded) << error;
    {
        // Both blocks call the same helper with the same line numbers, and the trace tells which
        // of the two sources failed.
        SCOPED_TRACE("shipped asset");
        ExpectDesignersValues(*loaded);
    }
    {
        SCOPED_TRACE("built-in defaults");
        ExpectDesignersValues(*GameSettings::Defaults());
    }
}

// The fallback must play like the shipped asset, so the two are kept equal row by row.
TEST(GameSettingsAsset, BuiltInDefaultsEqualTheShippedTables) {
    Engine::Assets::SetRoot({});
    auto a = GameSettings::Load(GameSettings::DefaultAddress);
    ASSERT_TRUE(a);
    auto b = GameSettings::Defaults();
    const auto &ra = *a->ruleSettings, &rb = *b->ruleSettings;
    // EXPECT_EQ on these values asks for exact equality, so the defaults must be written with the
    // same literals as the asset.
    EXPECT_EQ(ra.restIntervalTime, rb.restIntervalTime);
    EXPECT_EQ(ra.penaltyLimitTime, rb.penaltyLimitTime);
    EXPECT_EQ(ra.penaltyInterval, rb.penaltyInterval);
    EXPECT_EQ(ra.penaltyCoin, rb.penaltyCoin);
    EXPECT_EQ(ra.brakeMaster->brakeSpeedList, rb.brakeMaster->brakeSpeedList);
    // The loop indexes both tables by the size of the first, so unequal sizes must end the test
    // here.
    ASSERT_EQ(ra.stageLevelMaster->param.size(), rb.stageLevelMaster->param.size());
    for (std::size_t i = 0; i < ra.stageLevelMaster->param.size(); ++i) {
        const auto &x = ra.stageLevelMaster->param[i], &y = rb.stageLevelMaster->param[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_FLOAT_EQ(x.obstacleSpeed, y.obstacleSpeed);
        EXPECT_FLOAT_EQ(x.spawnRate, y.spawnRate);
        EXPECT_EQ(x.minPassengerCount, y.minPassengerCount);
        EXPECT_EQ(x.maxPassengerCount, y.maxPassengerCount);
    }
    ASSERT_EQ(ra.stageMaster->param.size(), rb.stageMaster->param.size());
    for (std::size_t i = 0; i < ra.stageMaster->param.size(); ++i) {
        EXPECT_EQ(ra.stageMaster->param[i].clearTarget, rb.stageMaster->param[i].clearTarget);
        EXPECT_FLOAT_EQ(ra.stageMaster->param[i].limitTime, rb.stageMaster->param[i].limitTime);
    }
    const auto &pa = *a->playerSettings, &pb = *b->playerSettings;
    EXPECT_EQ(pa.minBrakeSpeed, pb.minBrakeSpeed);
    // The curves are compared by what they give at four speeds, not key by key. 13 and 30 are the
    // shipped minimum and maximum speed, 20 lies between them and 0 lies below the range.
    for (float v : {0.0f, 13.0f, 20.0f, 30.0f})
        EXPECT_FLOAT_EQ(pa.BrakingDistanceCurve().Evaluate(v), pb.BrakingDistanceCurve().Evaluate(v)) << v;
    const auto &oa = *a->obstacleSettings, &ob = *b->obstacleSettings;
    EXPECT_EQ(oa.continuousGeneratableCount, ob.continuousGeneratableCount);
    EXPECT_EQ(oa.jamDistance, ob.jamDistance);
    // Only the asset's row count is asserted. A row absent from the defaults would show as an
    // out_of_range exception from GetParam in the loop.
    ASSERT_EQ(oa.obstacleMaster->param.size(), 6u);
    // Obstacle rows are looked up by type, counted from 1, while texture sets count from 0. Type 1
    // therefore goes with set 0 and type 6 with set 5.
    for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(oa.ObstacleMaster().GetParam(t).Color(), ob.ObstacleMaster().GetParam(t).Color());
        EXPECT_FLOAT_EQ(oa.ObstacleMaster().GetParam(t).SpawnRate(), ob.ObstacleMaster().GetParam(t).SpawnRate());
        EXPECT_EQ(oa.ObstacleMaster().GetParam(t).SpawnStage(), ob.ObstacleMaster().GetParam(t).SpawnStage());
        EXPECT_EQ(oa.GetTextures(t - 1), ob.GetTextures(t - 1));
    }
    const auto &qa = *a->passengerSettings, &qb = *b->passengerSettings;
    EXPECT_EQ(qa.scoreMaster->passengerLayerScoreTbl, qb.scoreMaster->passengerLayerScoreTbl);
    EXPECT_EQ(qa.ScorePerPassenger(), qb.ScorePerPassenger());
    EXPECT_EQ(qa.MaxFallPassenger(), qb.MaxFallPassenger());
    EXPECT_EQ(qa.MinFallPassenger(), qb.MinFallPassenger());
    // Passenger rows and their texture sets both count from 0, so the same k serves both look-ups,
    // unlike the obstacle tables above.
    ASSERT_EQ(qa.PassengerParamCount(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(qa.GetPassengerParam(k).Size(), qb.GetPassengerParam(k).Size());
        EXPECT_EQ(qa.GetPassengerParam(k).Color(), qb.GetPassengerParam(k).Color());
        EXPECT_EQ(qa.GetTextures(k), qb.GetTextures(k));
    }
}

// The shipped stage levels get harder as the run goes on.
TEST(GameSettingsAsset, StageLevelsRiseSteadily) {
    Engine::Assets::SetRoot({});
    auto s = GameSettings::Load(GameSettings::DefaultAddress);
    ASSERT_TRUE(s);
    const auto& rows = s->ruleSettings->stageLevelMaster->param;
    // Starts at the second row because each row is compared with the one before it.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Speed must rise at every level, while the spawn rate and the passenger maximum may stay
        // level but not drop. The minimum passenger count is not held to any order.
        EXPECT_GT(rows[i].obstacleSpeed, rows[i - 1].obstacleSpeed) << i;
        EXPECT_GE(rows[i].spawnRate, rows[i - 1].spawnRate) << i;
        EXPECT_GE(rows[i].maxPassengerCount, rows[i - 1].maxPassengerCount) << i;
    }
}

// ---- look-ups ----

RuleSettings RulesWith(int levelRows, std::vector<float> brakes, int stageRows) {
    // Builds rules with made-up tables, so the look-up tests do not depend on shipped values. A
    // new RuleSettings already holds its tables, and the rows are pushed straight into them. A row
    // count of 0 leaves that table empty, which the failure checks use.
    RuleSettings r;
    // A recognisable value that the stage test expects to find again in both the endless and the
    // normal stage parameters.
    r.restIntervalTime = 42;
    for (int i = 1; i <= levelRows; ++i) {
        QK::Excel::StageLevelMaster::Param p;
        p.id = i;
        p.obstacleSpeed = 10.0f * i;
        r.stageLevelMaster->param.push_back(p);
    }
    r.brakeMaster->brakeSpeedList = std::move(brakes);
    for (int i = 1; i <= stageRows; ++i) {
        QK::Excel::StageMaster::Param p;
        p.id = i;
        // Target and time differ in every row, so a wrong row shows in the result: row 2 has
        // target 102 and time 120.
        p.clearTarget = 100 + i;
        p.limitTime = 60.0f * i;
        r.stageMaster->param.push_back(p);
    }
    return r;
}

// Level numbers count from 1. With five rows, level 7 gives row 5, so a run can outlast the table,
// while 0 and -3 throw. An empty table throws even for level 1, because there is no last row to
// fall back on.
TEST(RuleSettingsLookup, StageLevelRowsClampPastTheEndAndFailBelowOne) {
    RuleSettings r = RulesWith(5, {1}, 1);
    EXPECT_EQ(r.StageLevelCount(), 5);
    EXPECT_EQ(r.GetStageLevelParam(1).Id(), 1);
    EXPECT_EQ(r.GetStageLevelParam(5).Id(), 5);
    EXPECT_EQ(r.GetStageLevelParam(7).Id(), 5);
    EXPECT_THROW(r.GetStageLevelParam(0), std::out_of_range);
    EXPECT_THROW(r.GetStageLevelParam(-3), std::out_of_range);
    EXPECT_THROW(RulesWith(0, {1}, 1).GetStageLevelParam(1), std::out_of_range);
}

// GetStageParam accepts a pointer to any type with a StageID method, so this small struct is
// enough and no real scene data is needed.
struct FakeSceneData {
    int stageId;
    int StageID() const { return stageId; }
};

TEST(RuleSettingsLookup, StageParamIsEndlessWithoutSceneDataAndByPositionWithIt) {
    RuleSettings r = RulesWith(1, {1}, 3);
    r.stageMaster->param[1].id = 77;  // position, not a search of the id column
    // A bare nullptr would carry no type for the call, so the cast names one. A null pointer is
    // the way to ask for the endless stage.
    auto endless = r.GetStageParam(static_cast<const FakeSceneData*>(nullptr));
    EXPECT_EQ(endless.Id(), -1);
    // This is 2 to the power 31, which a float holds exactly, so comparing with EXPECT_EQ works.
    EXPECT_EQ(endless.LimitTime(), 2147483648.0f);
    // The rows made above start at target 101, so 100 cannot have come from the stage table.
    EXPECT_EQ(endless.TargetCount(), 100);
    EXPECT_TRUE(endless.IsEndless());
    EXPECT_EQ(endless.RestIntervalTime(), 42);

    // Stage 2 is read from index 1, the row whose id was changed to 77. Its target is 100 + 2 =
    // 102 and its time 60 * 2 = 120.
    FakeSceneData second{2};
    auto stage = r.GetStageParam(&second);
    EXPECT_EQ(stage.Id(), 77);
    EXPECT_EQ(stage.TargetCount(), 102);
    EXPECT_EQ(stage.LimitTime(), 120);
    EXPECT_FALSE(stage.IsEndless());
    EXPECT_EQ(stage.RestIntervalTime(), 42);

    // With three rows, stage 4 throws instead of clamping, unlike stage levels. The endless stage
    // reports id -1, but passing -1 in is an error; only the absence of scene data selects it.
    for (int bad : {0, 4, -1}) EXPECT_THROW(r.GetStageParam(std::optional<int>(bad)), std::out_of_range) << bad;
    EXPECT_THROW(RulesWith(1, {1}, 0).GetStageParam(std::optional<int>(1)), std::out_of_range);
}

// The layer count is used as an index from 0, so 0 gives 21 and 3 gives 24. From 4 upward the last
// entry is repeated, a negative count throws, and so does an empty list, which has no last entry.
TEST(RuleSettingsLookup, BrakeSpeedByLayerCountUsesTheLastPastTheEnd) {
    RuleSettings r = RulesWith(1, {21, 22, 23, 24}, 1);
    EXPECT_EQ(r.GetBrakeSpeed(0), 21);
    EXPECT_EQ(r.GetBrakeSpeed(1), 22);
    EXPECT_EQ(r.GetBrakeSpeed(3), 24);
    EXPECT_EQ(r.GetBrakeSpeed(4), 24);
    EXPECT_EQ(r.GetBrakeSpeed(9), 24);
    EXPECT_THROW(r.GetBrakeSpeed(-1), std::out_of_range);
    EXPECT_THROW(RulesWith(1, {}, 1).GetBrakeSpeed(1), std::out_of_range);
}

// The next id is the current one plus 1 until the row count is reached: with ten rows, 9 gives 10
// and 10 gives 1. Without rows there is no first stage to return to, so the call throws.
TEST(RuleSettingsLookup, NextStageWrapsPastTheLastId) {
    RuleSettings r = RulesWith(1, {1}, 10);
    EXPECT_EQ(r.GetNextStageId(3), 4);
    EXPECT_EQ(r.GetNextStageId(9), 10);
    EXPECT_EQ(r.GetNextStageId(10), 1);
    EXPECT_THROW(RulesWith(1, {1}, 0).GetNextStageId(1), std::out_of_range);
}

TEST(PlayerSettingsProperty, BrakingDistanceIsTheReciprocalOfTheStoredValue) {
    PlayerSettings p;
    // The setter stores 1 / 2 = 0.5 and the getter gives back 1 / 0.5 = 2. Code that touches the
    // field directly must use the reciprocal.
    p.SetBrakingDistance(2);
    EXPECT_FLOAT_EQ(p.brakingDistance, 0.5f);
    EXPECT_FLOAT_EQ(p.BrakingDistance(), 2);
    p.brakingDistance = 0.7f;
    // Writing back what was read must leave the field unchanged. That holds only while getter and
    // setter both invert.
    p.SetBrakingDistance(p.BrakingDistance());
    EXPECT_FLOAT_EQ(p.brakingDistance, 0.7f);
}

// Three index rules meet here: obstacle rows run from 1 to 6, their texture sets from 0 to 5, and
// passenger rows and textures from 0 to 1. These look-ups throw at both ends and do not clamp.
TEST(SettingsTables, RowLookupsFailOutsideTheirRows) {
    auto s = GameSettings::Defaults();
    const auto& o = s->ObstacleSettings();
    EXPECT_EQ(o.ObstacleMaster().GetParam(1).Name(), "Normal");
    EXPECT_EQ(o.ObstacleMaster().GetParam(6).Name(), "PoliceCar");
    EXPECT_THROW(o.ObstacleMaster().GetParam(0), std::out_of_range);
    EXPECT_THROW(o.ObstacleMaster().GetParam(7), std::out_of_range);
    // 6 is a valid obstacle type but one past the last texture set. A caller holding a type must
    // subtract 1 first.
    EXPECT_THROW(o.GetTextures(6), std::out_of_range);
    const auto& p = s->PassengerSettings();
    EXPECT_EQ(p.GetPassengerParam(1).Size(), 2);
    EXPECT_THROW(p.GetPassengerParam(2), std::out_of_range);
    EXPECT_THROW(p.GetTextures(-1), std::out_of_range);
}

// Layers count from 1, so layer 1 gives 5 and layer 3 gives 20, and layer 9 repeats the 20. Layer
// 0 throws here, although the brake speed look-up accepts 0.
TEST(SettingsTables, LayerScorePastTheTableGivesTheLastEntry) {
    PassengerScoreMaster m;
    m.passengerLayerScoreTbl = {5, 10, 20};
    EXPECT_EQ(m.GetPassengerLayerScore(1), 5);
    EXPECT_EQ(m.GetPassengerLayerScore(3), 20);
    EXPECT_EQ(m.GetPassengerLayerScore(9), 20);
    EXPECT_THROW(m.GetPassengerLayerScore(0), std::out_of_range);
    // An empty table leaves no last entry to repeat, so even the first layer throws.
    m.passengerLayerScoreTbl.clear();
    EXPECT_THROW(m.GetPassengerLayerScore(1), std::out_of_range);
}

TEST(SettingsTables, SetDataCopiesWholeRows) {
    QK::Excel::StageLevelMaster::Param a, b;
    // Each field gets a value of its own, so a field that SetData mixes up with another shows in
    // the checks.
    b.id = 3;
    b.obstacleSpeed = 12.5f;
    b.spawnRate = 0.4f;
    b.minPassengerCount = 2;
    b.maxPassengerCount = 5;
    a.SetData(b);
    EXPECT_EQ(a.Id(), 3);
    EXPECT_EQ(a.ObstacleSpeed(), 12.5f);
    EXPECT_EQ(a.SpawnRate(), 0.4f);
    EXPECT_EQ(a.MinPassengerCount(), 2);
    EXPECT_EQ(a.MaxPassengerCount(), 5);
}

TEST(CollisionTables, HoldTheCrashImpulsesByObstacleType) {
    // These arrays are indexed from 0, so Normal is entry 0 here but row 1 in the obstacle master.
    EXPECT_EQ(CollisionParamaters::torqueFromFrontToPlayer[3], 40000);  // SuperCar
    EXPECT_EQ(CollisionParamaters::addForceToPlayer[4], 2500);          // MotorBike
    EXPECT_EQ(CollisionParamaters::addForceToObstacle[0], 15000);       // Normal
    EXPECT_EQ(CollisionParamaters::torqueFromSideToObstacle[1], 2500);  // Truck
    // The first three numbers are the scale and the last three the position. Distinct values
    // reveal a swapped axis.
    ColliderSettings c{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(c.Scale(), Engine::Vector3(1, 2, 3));
    EXPECT_EQ(c.Pos(), Engine::Vector3(4, 5, 6));
}

// ---- bad assets ----

class BadSettingsAsset : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart when several tests or test processes
        // run at once.
        root = fs::temp_directory_path() / ("taxi-settings-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder of the same name may remain from an earlier run, or from the previous case when
        // a test calls SetUp again.
        fs::remove_all(root);
        // The parent has to exist before the copy, which creates only the last folder, Game.
        fs::create_directories(root / "DataAsset");
        // The tests edit this copy, so the files in the source tree stay as they are. With its
        // default options fs::copy takes the files in the folder but does not descend into
        // subfolders.
        fs::copy(fs::path(TAXI_SOURCE_DIR) / "Assets/DataAsset/Game", root / "DataAsset/Game");
        Engine::Assets::SetRoot(root);
    }
    void TearDown() override {
        // The root is put back before its folder goes, so the asset system is not left pointing at
        // a deleted path.
        Engine::Assets::SetRoot({});
        fs::remove_all(root);
    }
    // Replaces the first occurrence of `from` in the asset's file.
    void Edit(const std::string& name, const std::string& from, const std::string& to) {
        fs::path p = root / "DataAsset/Game" / (name + ".json");
        std::ifstream in(p);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        auto at = text.find(from);
        // An edit that finds nothing would leave a good asset and make the case meaningless, so a
        // changed layout or value in the shipped file is reported here with the text that was
        // sought.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        // The temporary stream is closed at the end of this statement, so the new text is on disk
        // before the caller loads the asset.
        std::ofstream(p, std::ios::trunc) << text;
    }
    fs::path root;
};

struct BadCase {
    const char* name;
    // The asset's name without its extension, which Edit adds.
    const char* file;
    // Must match the file's text exactly, including spaces and line breaks, and its first
    // occurrence must be the place meant.
    const char* from;
    const char* to;
    const char* expected;  // part of the message
};

TEST_F(BadSettingsAsset, AClearMessageNamesTheAssetAndPathAndTheRunFallsBack) {
    // The cases run from broken syntax, wrong types and missing fields to values out of range and
    // rules that span rows or tables. A braking distance of 0 is refused because its reciprocal is
    // what the getter returns. Taking the 5 out of the traffic light list leaves two lengths where
    // three are needed.
    const BadCase cases[] = {
        {"syntax", "PlayerSettings", "\"maxSpeed\": 30,", "\"maxSpeed\": 30,,", "DataAsset/Game/PlayerSettings"},
        {"wrong type", "PlayerSettings", "\"maxSpeed\": 30", "\"maxSpeed\": \"fast\"", "$.maxSpeed"},
        {"missing field", "PlayerSettings", "\"accelerationPerSecond\"", "\"acceleration\"", "$.accelerationPerSecond"},
        {"zero braking distance", "PlayerSettings", "\"brakingDistance\": 0.7", "\"brakingDistance\": 0", "$.brakingDistance"},
        {"two light lengths", "RuleSettings", "\"trafficLightInterval\": [\n    5,", "\"trafficLightInterval\": [",
         "$.trafficLightInterval"},
        {"spawn rate above 1", "StageLevelMaster", "\"spawnRate\": 0.3,", "\"spawnRate\": 3,", "$.param[0].spawnRate"},
        {"missing table", "RuleSettings", "DataAsset/Game/StageMaster", "DataAsset/Game/NoSuchTable", "NoSuchTable"},
        {"wrong obstacle row order", "ObstacleMaster", "\"id\": 2,", "\"id\": 5,", "$.param[1].id"},
        {"no obstacle type at level 1", "ObstacleMaster", "\"spawnStage\": 1", "\"spawnStage\": 2", "stage level 1"},
        {"obstacle type without a texture weight", "ObstacleMaster", "3,\n        3,\n        2,\n        2",
         "0,\n        0,\n        0,\n        0", "texture weight above 0"},
        {"no spawn run", "ObstacleSettings", "\"continuousGeneratableCount\": 3", "\"continuousGeneratableCount\": 0",
         "$.continuousGeneratableCount"},
        {"motor bike body texture without its rider texture", "ObstacleMaster", "1,\n        1,\n        0,\n        0",
         "1,\n        0,\n        0,\n        1", "rider texture"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes a fresh copy for every case, on top of the call the framework has already made.
        // Without it the edits would pile up and an earlier error could hide the one under test.
        SetUp();
        Edit(c.file, c.from, c.to);
        std::string error;
        EXPECT_FALSE(GameSettings::Load(GameSettings::DefaultAddress, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find("DataAsset/Game/"), std::string::npos) << error;

        // Starts after the direct load above, so the lines it holds come from LoadOrDefaults
        // alone.
        LogCapture log;
        // The same broken asset now goes through the path the game uses, which must log the reason
        // and still return usable settings.
        auto settings = GameSettings::LoadOrDefaults();
        ASSERT_TRUE(settings);
        ExpectDesignersValues(*settings);
        EXPECT_TRUE(log.Has(Engine::LogLevel::Error, c.expected));
        EXPECT_TRUE(log.Has(Engine::LogLevel::Error, "built-in default"));
        // The framework calls TearDown once more after the last case. That does no harm, since
        // remove_all on an absent folder removes nothing.
        TearDown();
    }
}

TEST_F(BadSettingsAsset, EmbeddedSettingsReadAsWellAsReferences) {
    // The first three settings are given by address and the rules as an object written in place,
    // with their own tables nested inside. The penalty coin and interval are left out on purpose,
    // and the stage table is present but empty.
    std::ofstream(root / "DataAsset/Game/Inline.json")
        << R"({"playerSettings": "DataAsset/Game/PlayerSettings",
              "obstacleSettings": "DataAsset/Game/ObstacleSettings",
              "passengerSettings": "DataAsset/Game/PassengerSettings",
              "ruleSettings": {"trafficLightInterval": [4, 2, 6], "restIntervalTime": 30, "penaltyLimitTime": 20,
                               "stageLevelMaster": {"param": [{"id": 1, "obstacleSpeed": 9, "spawnRate": 0.5,
                                                               "minPassengerCount": 1, "maxPassengerCount": 2}]},
                               "brakeMaster": {"brakeSpeedList": [20]},
                               "stageMaster": {"param": []}}})";
    std::string error;
    auto s = GameSettings::Load("DataAsset/Game/Inline", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->RuleSettings().TrafficLightInterval()[2], 6);
    EXPECT_EQ(s->RuleSettings().PenaltyCoin(), 50);  // a new asset's default
    EXPECT_EQ(s->RuleSettings().PenaltyInterval(), 1);
    // The embedded table has one row, so level 4 clamps to it and gives 9.
    EXPECT_EQ(s->RuleSettings().GetStageLevelParam(4).ObstacleSpeed(), 9);
    EXPECT_FLOAT_EQ(s->PlayerSettings().MaxSpeed(), 30);
}

TEST(GameSettingsProviderTest, IsTheSceneSingletonAndLoadsTheAssetWhenTheSceneSetNone) {
    Engine::Assets::SetRoot({});
    Engine::Runtime rt;
    // No settings are assigned to the component, so the getter used below has to load the asset
    // itself.
    auto* provider = Engine::GameObject::Create("Settings")->AddComponent<GameSettingsProvider>();
    EXPECT_EQ(GameSettingsProvider::Instance(), provider);
    EXPECT_FLOAT_EQ(GameSettingsProvider::Instance()->GameSettings().PlayerSettings().MaxSpeed(), 30);
    // A retune through the interface lasts: later loads hand out the same objects.
    provider->GameSettings().PlayerSettings().SetMaxSpeed(25);
    EXPECT_FLOAT_EQ(GameSettings::LoadOrDefaults()->PlayerSettings().MaxSpeed(), 25);
    // The cached player settings still hold 25. Clearing the cache makes later tests read 30 from
    // the file again.
    Engine::Assets::ClearCache();
}

}  // namespace

namespace {

TEST(GameSettingsTemplates, TheProviderLoadsItsBundleAndFallsBackOnABadOne) {
    Engine::Assets::SetRoot({});
    // Starts from the files and not from objects that an earlier test may have changed.
    Engine::Assets::ClearCache();
    Engine::Runtime rt;
    // The template names the component by a type string, which must be registered before the
    // template is used.
    RegisterSettingsComponents();
    // The first address exists and the second does not. Both must end in the same values, because
    // the defaults equal the shipped asset.
    for (const char* address : {"DataAsset/Game/GameSettings", "DataAsset/Game/Missing"}) {
        SCOPED_TRACE(address);
        // The doubled braces make components an array holding one object; the inner pairs are that
        // object's keys and values.
        auto json = nlohmann::json{{"name", "Settings"},
                                   {"components", {{{"type", "Mirth.Game.GameSettingsProvider"}, {"gameSettings", address}}}}};
        std::string error;
        auto tpl = Engine::Templates::Parse(json, "test", &error);
        ASSERT_TRUE(tpl) << error;
        auto* go = Engine::Templates::Instantiate(*tpl, nullptr, &error);
        ASSERT_TRUE(go) << error;
        auto* provider = go->GetComponent<GameSettingsProvider>();
        // The field must be filled even for the missing address, so the fallback has to be in
        // place once Instantiate returns.
        ASSERT_TRUE(provider && provider->gameSettings);
        ExpectDesignersValues(*provider->gameSettings);
        // The provider is a scene singleton, so this one is removed at once, before the next pass
        // creates another.
        Engine::DestroyImmediate(go);
    }
}

}  // namespace
