// Warning arrows before fast vehicles, and the police sirens' audio sources.
#include <gtest/gtest.h>

#include "Engine/Audio/Audio.h"
#include "Engine/UI/Graphic.h"
#include "Tests/Game/Traffic/TrafficTestWorld.h"

namespace TrafficTest {
namespace {

// Checks that a fast vehicle is announced by a blinking arrow about a second before it enters its
// lane, and that the siren component adds, reuses and caps its audio sources. The timing tests
// tune a World first (allowed types, spawn rates), then call Build, then step frames to moments
// just after a spawn attempt and compare lane 0's vehicles with its arrow. The siren tests skip
// Build: they call PlaySiren on a bare object and let frames pass between calls.
struct WarningCase {
    ObstacleType type;
    const char* animation;  // "" = no arrow
};

class WarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningTest, FastKindsAreAnnouncedForASecondBeforeTheyComeAndSlowOnesNever) {
    const WarningCase c = GetParam();
    World w(13);
    w.OnlyTypes({c.type});
    // Blue for 1000 s outlasts the roughly 65 s this test can take, so no light change upsets the
    // vehicle counts.
    w.LightIntervals(1000.0f, 1.0f, 1.0f);
    // A full rate on every level row takes chance out of the first attempt, on which the exact
    // counts below depend.
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    ObstacleUiManager* ui = w.manager->uiManager;
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->Arrows().size(), 6u);
    // The first attempt comes 2.02 s after the 3-s start wait.
    w.Seconds(5.1);
    // Only the first character is read, so a kind without an arrow needs an empty string, never a
    // null pointer.
    if (*c.animation == '\0') {
        EXPECT_FALSE(ui->IsBlinking(0));
        EXPECT_EQ(w.Lane(0).Vehicles().size(), 1u);
        // 1800 frames are a minute at 30 a second; each one is checked because a brief blink could
        // slip between coarser samples.
        for (int i = 0; i < 60 * 30; ++i) {
            w.rt.RunFrame();
            for (int lane = 0; lane < 6; ++lane) ASSERT_FALSE(ui->Arrows()[lane]->gameObject()->activeSelf());
        }
        return;
    }
    EXPECT_TRUE(w.manager->IsWaitHighSpeedVehicle(0));
    EXPECT_TRUE(ui->IsBlinking(0));
    EXPECT_TRUE(ui->Arrows()[0]->gameObject()->activeSelf());
    EXPECT_EQ(ui->ArrowAnimation(0), c.animation);
    EXPECT_TRUE(w.Lane(0).Vehicles().empty()) << "the vehicle came before its warning second";
    // At 5.1 s the warning is about 0.08 s old; one more second reaches 6.1 s, just past its end
    // near 6.02 s.
    w.Seconds(1.0);
    EXPECT_EQ(w.Lane(0).Vehicles().size(), 1u);
    EXPECT_FALSE(ui->IsBlinking(0));
    EXPECT_FALSE(ui->Arrows()[0]->gameObject()->activeSelf());
    EXPECT_FALSE(w.manager->IsWaitHighSpeedVehicle(0));
    // Looked up after the vehicle has come, because for the other kinds the absence of the
    // component is itself the check.
    auto* sound = w.manager->GetComponent<ObstacleSoundManger>();
    if (c.type == ObstacleType::PoliceCar) {
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(sound->Sources().empty());
    } else {
        EXPECT_EQ(sound, nullptr) << "only police cars bring sirens";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WarningTest,
                         ::testing::Values(WarningCase{ObstacleType::SuperCar, "Yellow"},
                                           WarningCase{ObstacleType::MotorBike, "Yellow"},
                                           WarningCase{ObstacleType::PoliceCar, "Police"},
                                           WarningCase{ObstacleType::Normal, ""},
                                           WarningCase{ObstacleType::CargoTruck, ""}));

TEST(ObstacleWarning, AFastVehicleForABusyLaneWaitsUntilTheLaneIsEmpty) {
    World w(17);
    w.OnlyTypes({ObstacleType::Normal});
    w.LightIntervals(1000.0f, 1.0f, 1.0f);
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    w.Seconds(3.0 + 2.1 + 2.1);  // two cars per lane
    ASSERT_EQ(w.Lane(0).Vehicles().size(), 2u);
    // Now only super cars; the next attempt draws one for a lane that still holds its cars.
    w.OnlyTypes({ObstacleType::SuperCar});
    // Changed after the rows, so whatever reacts to the new level finds super cars admitted (first
    // level 1) and the rest out of reach (99).
    GameSceneCommonInfo::Instance()->StageLevelID().SetValue(2);
    w.Seconds(2.1);
    ASSERT_TRUE(w.manager->IsWaitHighSpeedVehicle(0));
    ObstacleUiManager* ui = w.manager->uiManager;
    // The vehicle is already pending here, but its warning must not start while the lane holds
    // cars.
    EXPECT_FALSE(ui->IsBlinking(0));
    while (!w.Lane(0).Vehicles().empty()) {
        w.rt.RunFrame();
        // Emptiness is tested again after the frame, since the frame that removes the last car may
        // also start the arrow.
        if (!w.Lane(0).Vehicles().empty()) ASSERT_FALSE(ui->IsBlinking(0));
    }
    // One further frame gives the manager a chance to see the empty lane if it had not yet done
    // so.
    w.rt.RunFrame();
    EXPECT_TRUE(ui->IsBlinking(0));
    w.Seconds(1.05);
    ASSERT_EQ(w.Lane(0).Vehicles().size(), 1u);
    EXPECT_EQ(w.Lane(0).Vehicles()[0]->Type(), ObstacleType::SuperCar);
}

TEST(ObstacleWarning, ArrowsPointFromTheSideTheVehicleComesFromAndTiltInTheDiagonalCamera) {
    World w;
    w.Build();
    ObstacleUiManager* ui = w.manager->uiManager;
    for (int lane = 0; lane < 6; ++lane) {
        const bool fromRight = w.Lane(lane).IsFromRight();
        // The city's westbound lanes (even) start at +x.
        EXPECT_EQ(fromRight, lane % 2 == 0);
        Engine::Vector3 p = ui->ArrowWorldPoint(lane, fromRight);
        // The side sets the sign and posX only the distance, so the expectation holds whichever
        // sign posX is stored with.
        EXPECT_FLOAT_EQ(p.x, fromRight ? std::fabs(ui->posX) : -std::fabs(ui->posX));
        EXPECT_FLOAT_EQ(p.z, w.Lane(lane).spawnPoint->position().z);
    }
    // A reference into the shared info: the static ArrowAngle takes no camera argument, so
    // assigning here is what changes its result. Diagonal turns both angles by -15 degrees: 90 to
    // 75 and -90 to -105.
    auto& mode = GameSceneCommonInfo::Instance()->cameraMode;
    mode = GameSceneCommonInfo::CameraAngle::Vertical;
    EXPECT_FLOAT_EQ(ObstacleUiManager::ArrowAngle(true), 90.0f);
    EXPECT_FLOAT_EQ(ObstacleUiManager::ArrowAngle(false), -90.0f);
    mode = GameSceneCommonInfo::CameraAngle::Diagonal;
    EXPECT_FLOAT_EQ(ObstacleUiManager::ArrowAngle(true), 75.0f);
    EXPECT_FLOAT_EQ(ObstacleUiManager::ArrowAngle(false), -105.0f);
    EXPECT_EQ(ObstacleUiManager::GetArrowAnimationName(ObstacleType::Truck), "Police");
}

TEST(ObstacleWarning, ArrowsStopAtTheRunsEnd) {
    World w(13);
    w.OnlyTypes({ObstacleType::SuperCar});
    for (auto& row : w.settings->ruleSettings->stageLevelMaster->param) row.spawnRate = 1.0f;
    w.Build();
    w.Seconds(5.1);
    ObstacleUiManager* ui = w.manager->uiManager;
    ASSERT_TRUE(ui->IsBlinking(0));
    GameSceneCommonInfo::Instance()->Phase().SetValue(Phase::GameEnd);
    // Longer than the 0.9 s or so left of the warning, so a vehicle that was still pending would
    // have shown up by now.
    w.Seconds(1.5);
    for (int lane = 0; lane < 6; ++lane) EXPECT_FALSE(ui->IsBlinking(lane));
    EXPECT_TRUE(w.Lane(0).Vehicles().empty()) << "a pending fast vehicle came after the run ended";
}

class SirenTest : public ::testing::Test {
protected:
    // The body runs after the members are constructed, so World's runtime already exists when the
    // object is created.
    SirenTest() { siren = Engine::GameObject::Create("Sirens")->AddComponent<ObstacleSoundManger>(); }
    World world;
    ObstacleSoundManger* siren = nullptr;
};

TEST_F(SirenTest, SourcesAreAddedWhileBusyAndReusedOnceIdle) {
    siren->PlaySiren();
    world.Seconds(1.0);
    ASSERT_EQ(siren->Sources().size(), 1u);
    EXPECT_TRUE(siren->Sources()[0]->isPlaying());
    EXPECT_LT(siren->Sources()[0]->volume(), ObstacleSoundManger::StartVolume);
    siren->PlaySiren();
    world.Seconds(0.2);
    EXPECT_EQ(siren->Sources().size(), 2u);
    // Five seconds after the first, source 1 has faded and stopped.
    world.Seconds(3.9);
    EXPECT_FALSE(siren->Sources()[0]->isPlaying());
    siren->PlaySiren();
    world.Seconds(0.1);
    EXPECT_EQ(siren->Sources().size(), 2u);
    EXPECT_TRUE(siren->Sources()[0]->isPlaying());
}

TEST_F(SirenTest, EightBusySourcesAreTheLimit) {
    // Eight calls 0.1 s apart span 0.8 s, less than the 1.0 s after which the test above still
    // finds a source playing, so none is idle for the ninth call.
    for (int i = 0; i < 8; ++i) {
        siren->PlaySiren();
        world.Seconds(0.1);
    }
    EXPECT_EQ(siren->Sources().size(), 8u);
    siren->PlaySiren();
    world.Seconds(0.1);
    EXPECT_EQ(siren->Sources().size(), 8u);
}

}  // namespace
}  // namespace TrafficTest
