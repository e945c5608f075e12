// The speed model's load formulas and limits, and the riders' record that feeds it.
#include <gtest/gtest.h>

#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Taxi/PassengersInfo.h"
#include "Game/Taxi/PlayerInfo.h"

using namespace Mirth::Game;
using Kind = GameSceneEnums::PassengerType;

namespace {

// Fixture that pins the few settings the formulas use, so every expected value below can be worked
// out by hand. The settings object belongs to the fixture and is handed on by reference and raw
// pointer, so it has to outlive the objects built from it.
class PlayerInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run's common info is shared by the whole process. Without the reset, riders and
        // coins from an earlier test would be added to the exact counts checked below.
        GameSceneCommonInfo::ResetInstanceForTests();
        settings = GameSettings::Defaults();
        auto& ps = *settings->playerSettings;
        ps.minSpeed = 13;
        ps.maxSpeed = 30;
        ps.minBrakeSpeed = 5;
        ps.accelerationPerSecond = 7;
        ps.brakingDistance = 0.7f;  // factor 1 / 0.7
        ps.increasedBrakingDistancePerPassenger = 0.01f;
        ps.decreasedAcceleration = 0.02f;
        ps.maxTotalWeightAffectBrakeDistance = 15;
    }
    // Gives the live settings, so a test can change a number after Make() and see when the model
    // picks it up.
    PlayerSettings& ps() { return *settings->playerSettings; }
    PlayerInfo Make() { return PlayerInfo(*settings->playerSettings, settings->passengerSettings.get()); }
    std::shared_ptr<GameSettings> settings;
};

TEST_F(PlayerInfoTest, StartsFromTheSettingsAtRest) {
    PlayerInfo info = Make();
    EXPECT_EQ(info.CurrentSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(info.AccelerationPerSecond(), 7.0f);
    EXPECT_FLOAT_EQ(info.Deceleration(), 1.0f / 0.7f);
    EXPECT_EQ(info.PassengersInfo().LayerCount(), 1);
    EXPECT_EQ(info.PassengersInfo().TotlaWeight().Value(), 0);
}

// Acceleration is 7 * (1 - weight * 0.02), not below 0. The braking factor is base * (1 -
// min(weight, 15) * 0.01). For weight 20 that gives 7 * 0.6 = 4.2 and 0.85 / 0.7, about 1.214.
TEST_F(PlayerInfoTest, LoadFormulas) {
    struct Case {
        int weight;
        float acceleration;
        float factor;
    };
    const float base = 1.0f / 0.7f;
    const Case cases[] = {
        {0, 7.0f, base},
        {10, 7.0f * (1 - 0.2f), base * (1 - 0.1f)},
        // Braking stops growing at the weight cap of 15; acceleration does not.
        {20, 7.0f * (1 - 0.4f), base * (1 - 0.15f)},
        // Acceleration never below 0.
        {60, 0.0f, base * (1 - 0.15f)},
    };
    for (const auto& c : cases) {
        // A new model per row, so no row starts from the load of the one before.
        PlayerInfo info = Make();
        info.UpdateAcceleration(c.weight);
        info.UpdateBrakingDistance(c.weight);
        EXPECT_NEAR(info.AccelerationPerSecond(), c.acceleration, 1e-5f) << "weight " << c.weight;
        EXPECT_NEAR(info.Deceleration(), c.factor, 1e-5f) << "weight " << c.weight;
    }
}

TEST_F(PlayerInfoTest, BrakingFactorFloorsAtOneTenth) {
    ps().increasedBrakingDistancePerPassenger = 0.1f;  // 1 - 15 * 0.1 < 0
    PlayerInfo info = Make();
    info.UpdateBrakingDistance(15);
    // 1 - 15 * 0.1 is -0.5, so the result is replaced by 0.1 itself, not by a tenth of the base
    // factor, which would be about 0.143.
    EXPECT_FLOAT_EQ(info.Deceleration(), 0.1f);
    ps().increasedBrakingDistancePerPassenger = 1.0f / 15.0f;  // exactly 0 is not positive either
    info.UpdateBrakingDistance(15);
    EXPECT_FLOAT_EQ(info.Deceleration(), 0.1f);
}

TEST_F(PlayerInfoTest, SpeedLimitsAndRereadingTheSettings) {
    PlayerInfo info = Make();
    info.SetCurrentSpeed(29);
    // Both steps overshoot on purpose: speeding up ends at maxSpeed, and slowing down ends at
    // minBrakeSpeed 5 instead of 0.
    info.Accelerate(5);
    EXPECT_FLOAT_EQ(info.CurrentSpeed(), 30.0f);
    info.Decelerate(40);
    EXPECT_FLOAT_EQ(info.CurrentSpeed(), 5.0f);
    // Lifts the speed from the braking limit 5 to the driving minimum 13; the two lower limits are
    // separate.
    info.SetMinSpeed();
    EXPECT_FLOAT_EQ(info.CurrentSpeed(), 13.0f);

    // Drops acceleration to 7 * 0.8 = 5.6 first, so the 9 expected after UpdateInfo() shows that
    // both the new setting was read and the load reduction was dropped.
    info.UpdateAcceleration(10);
    ps().accelerationPerSecond = 9;
    ps().SetBrakingDistance(0.25f);
    info.UpdateInfo();
    EXPECT_FLOAT_EQ(info.AccelerationPerSecond(), 9.0f);
    EXPECT_FLOAT_EQ(info.Deceleration(), 0.25f);
}

// The riders' record: seats, layers, weight and the run's counters.
class PassengersInfoTest : public PlayerInfoTest {
protected:
    PassengersInfo Record() { return PassengersInfo(settings->passengerSettings.get()); }
    static int RunCount() { return GameSceneCommonInfo::Instance()->CurrentPassengerCount().Value(); }
};

TEST_F(PassengersInfoTest, FiveNormalsThenABigOneThenANormal) {
    PassengersInfo p = Record();
    int normal = p.SizeOf(Kind::Normal), big = p.SizeOf(Kind::Big);
    ASSERT_EQ(normal, 1);
    // Seats are pairs of layer and place within the layer.
    std::vector<std::pair<int, int>> seats;
    for (int i = 0; i < 5; ++i) seats.push_back(p.OnGetOn(Kind::Normal));
    seats.push_back(p.OnGetOn(Kind::Big));
    seats.push_back(p.OnGetOn(Kind::Normal));
    // Four normal riders fill layer 0 and the fifth opens layer 1. The big one shares with nobody,
    // so it takes layer 2 although layer 1 has free places, and the last normal rider has to open
    // layer 3.
    const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(seats, expected);
    EXPECT_EQ(p.LayerCount(), 4);
    EXPECT_EQ(p.GetCurrentPassengerCount(), 7);
    EXPECT_EQ(RunCount(), 7);
    EXPECT_EQ(p.TotlaWeight().Value(), 6 * normal + big);
    EXPECT_EQ(p.GetTailPassenger(), (std::pair<int, int>{3, 0}));
}

TEST_F(PassengersInfoTest, FreeingSeatsDropsEmptiedUpperLayersOnly) {
    PassengersInfo p = Record();
    p.OnGetOn(Kind::Big);  // the empty layer 0 takes a big one first
    EXPECT_EQ(p.PassengerLayers()[0][0], static_cast<int>(Kind::Big));
    p.OnGetOn(Kind::Normal);  // next to a big one: a new layer
    EXPECT_EQ(p.LayerCount(), 2);
    // An upper layer goes away with its last rider, while layer 0 stays even when empty, so the
    // layer count does not fall below 1 here.
    p.GetOff(1, 0);
    EXPECT_EQ(p.LayerCount(), 1);
    p.GetOff(0, 0);
    EXPECT_EQ(p.LayerCount(), 1);
    EXPECT_EQ(p.TotlaWeight().Value(), 0);
    // With nobody aboard there is no tail, which is reported as -1 for both layer and place.
    EXPECT_EQ(p.GetTailPassenger(), (std::pair<int, int>{-1, -1}));
    p.GetOff(0, 0);  // already empty: ignored
    EXPECT_EQ(p.TotlaWeight().Value(), 0);
}

TEST_F(PassengersInfoTest, PaymentAddsTheLayerBonusAndResets) {
    PassengersInfo p = Record();
    auto& info = *GameSceneCommonInfo::Instance();
    for (int i = 0; i < 3; ++i) p.OnGetOn(Kind::Normal);
    p.OnGetOff();
    const auto& s = *settings->passengerSettings;
    // Three riders on one layer pay the bonus for one layer plus three single fares. The same call
    // empties the record and the run's rider count, while the served count and the bonus stay.
    EXPECT_EQ(info.GetCoin().Value(), s.LayerScore(1) + 3 * s.ScorePerPassenger());
    EXPECT_EQ(info.PassengerCount().Value(), 3);
    EXPECT_EQ(info.Bonus().Value(), s.LayerScore(1));
    EXPECT_EQ(p.GetCurrentPassengerCount(), 0);
    EXPECT_EQ(RunCount(), 0);
}

TEST_F(PassengersInfoTest, TheWeightFeedsTheSpeedModel) {
    PlayerInfo info = Make();
    // Subscribed before anyone boards, so each change of the total weight reaches both formulas.
    // Ten normal riders of weight 1 lead to 7 * 0.8 = 5.6.
    auto sub = info.PassengersInfo().TotlaWeight().Subscribe([&info](const int& w) {
        info.UpdateAcceleration(w);
        info.UpdateBrakingDistance(w);
    });
    for (int i = 0; i < 10; ++i) info.PassengersInfo().OnGetOn(Kind::Normal);
    EXPECT_NEAR(info.AccelerationPerSecond(), 7.0f * (1 - 0.02f * 10), 1e-5f);
    // The handler holds info by reference, so it is cut off before info goes out of scope.
    sub->Dispose();
}

}  // namespace
