// The run's shared state: what Initialize resets, what it keeps, and whom it tells.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Run/GameModel.h"
#include "Game/Run/GameSceneCommonInfo.h"

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;
using Span = GameSceneEnums::SpanOfTime;

namespace {

// Checks the shared state of a run, the enum numbers that tables depend on, and the constants and
// server data of the game model. The run state is a singleton, so the fixture resets it before and
// after a test and installs a config that selects a release or debug build. The tests write
// values, call Initialize as a retry would, and read back what was reset, what was kept and which
// subscribers heard of it. The build has to be chosen before Initialize, because the fate of IsAdd
// depends on it.
class CommonInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameSceneCommonInfo::ResetInstanceForTests();
        SetDebugBuild(false);
    }
    void TearDown() override {
        GameSceneCommonInfo::ResetInstanceForTests();
        QK::BasicConfig::Override(nullptr);
    }
    static void SetDebugBuild(bool on) {
        auto config = std::make_shared<QK::BasicConfig>();
        config->isDebugMode = on;
        QK::BasicConfig::Override(config);
    }
    // The arguments are stage id, time limit, target count, endless flag and rest interval, in
    // that order. The limit is 2 to the power 31, which a float holds exactly, so tests may
    // compare it with EXPECT_EQ.
    static StageParam Endless() { return StageParam(-1, 2147483648.0f, 100, true, 60.0f); }
};

TEST_F(CommonInfoTest, StartsWithTheCreationValues) {
    auto& info = *GameSceneCommonInfo::Instance();
    EXPECT_EQ(&info, GameSceneCommonInfo::Instance());
    EXPECT_EQ(info.GetCoin().Value(), 0);
    EXPECT_EQ(info.Phase().Value(), Phase::Initial);
    EXPECT_EQ(info.ContinuableCount(), 0);
    EXPECT_EQ(info.StageLevelID().Value(), 0);
    EXPECT_EQ(info.SpanOfTime().Value(), Span::Noon);
    EXPECT_EQ(info.cameraMode, GameSceneCommonInfo::CameraAngle::Diagonal);
    EXPECT_TRUE(info.IsAdd);
    EXPECT_TRUE(info.IsTimeLimit);
    EXPECT_FALSE(info.isDebug);
    EXPECT_TRUE(info.IsExitTutorialFlags().empty());
    // A flag that has not been set has no entry, and asking for it throws instead of answering
    // false. Code must call SetTutorialExit for a flag before it reads it.
    EXPECT_THROW(info.IsTutorialExit(GameSceneEnums::TutorialFlag::Stop), std::out_of_range);
}

// A run that left everything changed, then a retry.
TEST_F(CommonInfoTest, InitializeResetsTheRunAndKeepsTheCarryOvers) {
    auto& info = *GameSceneCommonInfo::Instance();
    // The five parameters all differ from those of Endless(), so a value left over from this first
    // stage cannot pass for one taken from the second.
    info.Initialize(StageParam(3, 90.0f, 12, false, 30.0f));
    info.GetCoin().SetValue(120);
    info.PassengerCount().SetValue(9);
    info.Bonus().SetValue(40);
    info.Phase().SetValue(Phase::GameEnd);
    info.CurrentPassengerCount().SetValue(4);
    // Zero differs from the 1 that Initialize puts back; leaving the count alone would prove
    // nothing about the reset.
    info.SetContinuableCount(0);
    info.CurrentTime().SetValue(17.5f);
    info.StageLevelID().SetValue(6);
    info.SpanOfTime().SetValue(Span::Night);
    info.SetIsPushBrakeButton(true);
    info.WaitintgPassengerCount().SetValue(3);
    info.RemainTime().SetValue(8.0f);
    info.SetTutorialExit(GameSceneEnums::TutorialFlag::Stop, true);
    info.isDebug = true;
    info.cameraMode = GameSceneCommonInfo::CameraAngle::Vertical;
    info.IsAdd = false;
    info.IsTimeLimit = false;
    info.IsBigPassengerOnly = true;
    info.isOpenDebugWindow.SetValue(true);
    info.isShowDebugTimerText.SetValue(true);

    info.Initialize(Endless());

    // reset
    EXPECT_EQ(info.GetCoin().Value(), 0);
    EXPECT_EQ(info.PassengerCount().Value(), 0);
    EXPECT_EQ(info.Bonus().Value(), 0);
    EXPECT_EQ(info.ContinuableCount(), 1);
    EXPECT_EQ(info.CurrentTime().Value(), 0.0f);
    EXPECT_EQ(info.StageLevelID().Value(), 1);
    EXPECT_EQ(info.SpanOfTime().Value(), Span::Noon);
    // The flag set before the retry is now false but still has its entry: had Initialize cleared
    // the map, this call would throw. The size of 1 confirms that no other entries were added.
    EXPECT_FALSE(info.IsTutorialExit(GameSceneEnums::TutorialFlag::Stop));
    EXPECT_EQ(info.IsExitTutorialFlags().size(), 1u);
    EXPECT_TRUE(info.IsAdd);  // release build: every run shows advertisements
    // from the stage parameters
    EXPECT_EQ(info.StageID(), -1);
    EXPECT_EQ(info.LimitTime(), 2147483648.0f);
    EXPECT_EQ(info.TargetCount(), 100.0f);
    EXPECT_TRUE(info.IsEndless());
    EXPECT_EQ(info.RestInterval(), 60.0f);
    // kept
    EXPECT_EQ(info.Phase().Value(), Phase::GameEnd);
    EXPECT_EQ(info.CurrentPassengerCount().Value(), 4);
    EXPECT_TRUE(info.IsPushBrakeButton());
    EXPECT_EQ(info.WaitintgPassengerCount().Value(), 3);
    // Initialize leaves the delivery time alone. GameTimer::ResetTimer is what refills it, so a
    // retry needs both calls.
    EXPECT_EQ(info.RemainTime().Value(), 8.0f);
    EXPECT_TRUE(info.isDebug);
    EXPECT_EQ(info.cameraMode, GameSceneCommonInfo::CameraAngle::Vertical);
    EXPECT_FALSE(info.IsTimeLimit);
    EXPECT_TRUE(info.IsBigPassengerOnly);
    EXPECT_TRUE(info.isOpenDebugWindow.Value());
    EXPECT_TRUE(info.isShowDebugTimerText.Value());
}

TEST_F(CommonInfoTest, AdvertisementsSwitchedOffSurviveARetryOnlyInADebugBuild) {
    for (bool debugBuild : {false, true}) {
        SCOPED_TRACE(debugBuild ? "debug build" : "release build");
        // A fresh instance for each pass keeps the debug pass from starting with what the release
        // pass left behind.
        GameSceneCommonInfo::ResetInstanceForTests();
        SetDebugBuild(debugBuild);
        auto& info = *GameSceneCommonInfo::Instance();
        info.IsAdd = false;
        info.Initialize(Endless());
        // Both passes switch IsAdd off first. Initialize turns it back on in the release pass and
        // leaves it off in the debug pass.
        EXPECT_EQ(info.IsAdd, debugBuild ? false : true);
    }
}

TEST_F(CommonInfoTest, InitializeTellsSubscribersOnlyOfValuesThatChange) {
    auto& info = *GameSceneCommonInfo::Instance();
    // Run once before subscribing, because the stage level goes from 0 at creation to 1 here.
    // Without this call the list of levels would begin with 0 and then 1.
    info.Initialize(Endless());
    std::vector<Span> spans;
    std::vector<int> levels;
    auto a = info.SpanOfTime().Subscribe([&](Span s) { spans.push_back(s); });
    auto b = info.StageLevelID().Subscribe([&](int l) { levels.push_back(l); });
    EXPECT_EQ(spans, std::vector<Span>{Span::Noon});  // the current value at once
    info.Initialize(Endless());
    EXPECT_EQ(spans.size(), 1u);  // still noon: nobody told
    EXPECT_EQ(levels, std::vector<int>{1});
    info.SpanOfTime().SetValue(Span::Evening);
    info.StageLevelID().SetValue(3);
    // Evening and level 3 differ from the starting values, so this reset is announced: each list
    // gains its changed value and then the value restored, three entries in all.
    info.Initialize(Endless());
    EXPECT_EQ(spans, (std::vector<Span>{Span::Noon, Span::Evening, Span::Noon}));
    EXPECT_EQ(levels, (std::vector<int>{1, 3, 1}));
    // The callbacks hold references to the two local lists, while the singleton lives on past the
    // end of this body. Disposing here ensures that no later change writes to lists that are gone.
    a->Dispose();
    b->Dispose();
}

TEST_F(CommonInfoTest, TargetCountIsTheIntegerTargetAsAFloat) {
    auto& info = *GameSceneCommonInfo::Instance();
    info.Initialize(StageParam(2, 120.0f, 15, false, 45.0f));
    EXPECT_EQ(info.TargetCount(), 15.0f);
    EXPECT_EQ(info.StageID(), 2);
    EXPECT_FALSE(info.IsEndless());
}

// The run pauses only while driving and resumes only from the pause; in every other phase both
// leave the phase and the clock alone.
TEST_F(CommonInfoTest, PauseAndResumeActOnlyFromGameAndFromPause) {
    Engine::Runtime rt;
    auto& info = *GameSceneCommonInfo::Instance();
    // Max is 11, so the loop runs 0 to 10, and a phase added ahead of Max is tested without a
    // change here.
    for (int i = 0; i < static_cast<int>(Phase::Max); ++i) {
        const Phase phase = static_cast<Phase>(i);
        SCOPED_TRACE(static_cast<int>(phase));
        info.Phase().SetValue(phase);
        // Starting from 1 makes an unwanted pause visible, since that would set the scale to 0.
        // The resume half starts from 0 for the same reason.
        Engine::Time::SetTimeScale(1.0f);
        EXPECT_EQ(info.PauseRun(), phase == Phase::Game);
        EXPECT_EQ(info.Phase().Value(), phase == Phase::Game ? Phase::Pause : phase);
        EXPECT_EQ(Engine::Time::timeScale(), phase == Phase::Game ? 0.0f : 1.0f);

        // PauseRun has just turned Game into Pause, so the phase must be set again. Otherwise the
        // round for Game would resume from Pause and return true where false is expected.
        info.Phase().SetValue(phase);
        Engine::Time::SetTimeScale(0.0f);
        EXPECT_EQ(info.ResumeRun(), phase == Phase::Pause);
        EXPECT_EQ(info.Phase().Value(), phase == Phase::Pause ? Phase::Game : phase);
        EXPECT_EQ(Engine::Time::timeScale(), phase == Phase::Pause ? 1.0f : 0.0f);
    }
}

TEST(GameSceneEnumsTest, ValuesMatchTheTablesThatIndexByThem) {
    EXPECT_EQ(static_cast<int>(GameSceneEnums::Phase::RunAddRestTime), 10);
    EXPECT_EQ(static_cast<int>(GameSceneEnums::Phase::Max), 11);
    // None lies below zero and so must be ruled out before a passenger type is used as an index.
    EXPECT_EQ(static_cast<int>(GameSceneEnums::PassengerType::None), -1);
    EXPECT_EQ(static_cast<int>(GameSceneEnums::ObstacleType::PoliceCar), 6);
    EXPECT_EQ(static_cast<int>(GameSceneEnums::LightType::Red), 2);
    EXPECT_EQ(GameSceneTagList::GetOffArea, "GetOffArea");
    EXPECT_EQ(GameSceneTagList::PlayerCheckPointCollider, "PlayerCheckPointCollider");
}

// Stands in for the server's answer without deriving from anything: SetServerData needs just these
// three getters.
struct FakeGateOpen {
    std::string res = "https://res.example/", web = "https://web.example/", ver = "42";
    const std::string& EpRes() const { return res; }
    const std::string& EpWebview() const { return web; }
    const std::string& ResVer() const { return ver; }
};

TEST(GameModelTest, ConstantsAndServerData) {
    // The model's data is static and outside the fixture's reset, so the test clears it at both
    // ends. The checks for a missing address and a policy version of -1 rely on this first call.
    Mirth::GameModel::ResetForTests();
    EXPECT_EQ(Mirth::GameModel::FrameRate, 30);
    EXPECT_FLOAT_EQ(Mirth::GameModel::IdealAspectRate(), 1334.0f / 750.0f);
    EXPECT_FLOAT_EQ(Mirth::GameModel::MaxAspectRate(), 1624.0f / 750.0f + 0.001f);
    EXPECT_EQ(Mirth::GameModel::PolicyVersion(), -1);
    EXPECT_FALSE(Mirth::GameModel::ResourceServerAddress());
    // The argument is a temporary that ends with this statement, while the three values are read
    // back afterwards.
    Mirth::GameModel::SetServerData(FakeGateOpen{});
    EXPECT_EQ(Mirth::GameModel::ResourceServerAddress(), "https://res.example/");
    EXPECT_EQ(Mirth::GameModel::WebviewServerAddress(), "https://web.example/");
    EXPECT_EQ(Mirth::GameModel::ResourceVersion(), "42");
    Mirth::GameModel::ResetForTests();
}

}  // namespace
