// The crash and continue flow through the game scene's own advertisements (the wrapper over the
// local ad service's panels): the interstitial plays before the continue offer, the rewarded
// video before the return drive, and every failure of the service (a show that fails, nothing
// loaded, the player closing the video early) still leads to the offer and grants the continue
// once; and the same run on the game's own canvas, as the window shows it, with its answer in
// analytics.jsonl.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Common/Ads/AdNetworkManager.h"
#include "Common/Ads/AdServices.h"
#include "Common/Ads/LocalAdMediation.h"
#include "Common/Ads/VesperManager.h"
#include "Engine/UI/UI.h"
#include "Game/Scene/AdNetworkAdvertisement.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Tests/Game/Scene/GameFixture.h"

using namespace Mirth;
using namespace Mirth::Game;
using Mirth::Game::Testing::GameFixture;
using Mirth::Game::Testing::GameFixtureOptions;
using Phase = GameSceneEnums::Phase;

namespace {

constexpr int kFps = 30;
constexpr const char* kRewardedClose = "AdMediationOverlay/RewardedVideoPanel/CloseButton";

struct FlowCase {
    const char* name;
    AdsMode mode;
    bool closeVideoEarly;
    // Frames the interstitial and the rewarded video hold the flow up (about).
    int interstitialFrames;
    int rewardedFrames;
};

class AdvertisingFlowTest : public ::testing::TestWithParam<FlowCase> {
protected:
    void SetUp() override {
        AdNetworkManager::ResetInstanceForTests();
        AdServices::Reset();
        GameFixtureOptions o;
        o.scene.mapTemplate.clear();
        o.doubles = {.taxi = true, .canvas = true, .traffic = true, .passengers = true};
        // Started as the boot does, before the run; the analytics lines go beside the save.
        o.beforeStart = [](GameSceneObjects&) {
            AdServicesSettings settings;
            settings.dataFolder = Engine::Prefs::Instance().Folder();
            settings.adMediation.mode = GetParam().mode;
            AdServices::Configure(settings);
            AdNetworkManager::Instance()->Initialize();
        };
        game = std::make_unique<GameFixture>(o);
        local = dynamic_cast<LocalAdMediation*>(AdNetworkManager::Instance()->Service());
        ASSERT_NE(local, nullptr);
    }
    void TearDown() override {
        game.reset();
        AdNetworkManager::ResetInstanceForTests();
        AdServices::Reset();
    }

    std::unique_ptr<GameFixture> game;
    LocalAdMediation* local = nullptr;
};

TEST_P(AdvertisingFlowTest, TheContinueRunsThroughTheAdvertisements) {
    const FlowCase& c = GetParam();
    GameFixture& g = *game;
    ASSERT_NE(dynamic_cast<AdNetworkAdvertisement*>(g.objects.advertisement), nullptr)
        << "the scene's own advertisements go through the wrapper";
    Testing::ScriptedTaxiSide* taxi = g.doubles().taxi;
    ASSERT_NE(taxi, nullptr);
    ASSERT_TRUE(g.StartDriving());
    ASSERT_TRUE(g.info().IsAdd);

    taxi->Crash();
    g.Step(2 * kFps + 1);
    EXPECT_EQ(local->IsShowingPanel(), c.interstitialFrames > 0) << "the interstitial comes 2 s after the crash";
    int frames = 0;
    ASSERT_TRUE(g.StepUntil(
        [&] {
            ++frames;
            return g.canvas().continuePanel.shown;
        },
        c.interstitialFrames + 10));
    EXPECT_GE(frames, c.interstitialFrames - 2);
    EXPECT_FALSE(local->IsShowingPanel());

    ASSERT_TRUE(g.canvas().PressContinueYes());
    EXPECT_EQ(local->IsShowingPanel(), c.rewardedFrames > 0);
    if (c.closeVideoEarly) {
        g.Step(kFps);
        ASSERT_TRUE(Engine::UI::Press(kRewardedClose));
    }
    frames = 0;
    ASSERT_TRUE(g.StepUntil(
        [&] {
            ++frames;
            return g.phase() == Phase::ReturnFromContinue;
        },
        c.rewardedFrames + 10));
    EXPECT_GE(frames, c.closeVideoEarly ? 0 : c.rewardedFrames - 2);
    EXPECT_FALSE(local->IsShowingPanel());
    ASSERT_TRUE(g.StepUntilPhase(Phase::Game, 90));
    g.Step(kFps);
    EXPECT_EQ(taxi->continueCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AdvertisingFlowTest,
    ::testing::Values(FlowCase{"Normal", AdsMode::Normal, false, 3 * kFps, 5 * kFps},
                      FlowCase{"NormalVideoClosedEarly", AdsMode::Normal, true, 3 * kFps, 5 * kFps},
                      FlowCase{"Instant", AdsMode::Instant, false, 0, 0},
                      FlowCase{"Fail", AdsMode::Fail, false, 0, 0},
                      FlowCase{"None", AdsMode::None, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The run as the window shows it: the game's own canvas pressed by object path, the ad panels
// over it, and the analytics events of the answer in analytics.jsonl.
TEST(AdvertisingInTheWindow, ACrashShowsTheInterstitialThenTheOfferAndTheVideoDrivesBack) {
    AdNetworkManager::ResetInstanceForTests();
    AdServices::Reset();
    VesperManager::ResetForTests();
    GameFixtureOptions o;
    o.scene.mapTemplate.clear();
    o.doubles = {.taxi = true, .passengers = true};
    o.beforeStart = [](GameSceneObjects&) {
        AdServicesSettings settings;
        settings.dataFolder = Engine::Prefs::Instance().Folder();
        settings.adMediation.mode = AdsMode::Normal;
        AdServices::Configure(settings);
        AdNetworkManager::Instance()->Initialize();
        VesperManager::Initialize({}, {});
    };
    auto game = std::make_unique<GameFixture>(o);
    GameFixture& g = *game;
    auto* canvas = dynamic_cast<GameSceneCanvas*>(g.objects.canvas);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(g.StartDriving());
    // The analytics start-up answers from its own thread.
    for (int i = 0; i < 1000 && !VesperManager::IsInitialized(); ++i) {
        g.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(VesperManager::IsInitialized());

    g.doubles().taxi->Crash();
    g.Step(2 * kFps + 1);
    Engine::GameObject* interstitial = Engine::GameObject::Find("AdMediationOverlay/InterstitialPanel");
    ASSERT_NE(interstitial, nullptr) << "the interstitial shows 2 s after the crash";
    EXPECT_FALSE(canvas->IsContinueShown());
    EXPECT_FALSE(Engine::UI::Press("GameSceneCanvas/BrakeButton")) << "the panel covers the game";
    ASSERT_TRUE(g.StepUntil([&] { return canvas->IsContinueShown(); }, 3 * kFps + 10));
    EXPECT_FALSE(interstitial->activeSelf());

    ASSERT_TRUE(Engine::UI::Press("GameSceneCanvas/ContinuePanel/Contents/Window/YesButton"));
    EXPECT_EQ(g.phase(), Phase::RunAddContinue);
    EXPECT_NE(Engine::GameObject::Find("AdMediationOverlay/RewardedVideoPanel"), nullptr);
    ASSERT_TRUE(g.StepUntilPhase(Phase::ReturnFromContinue, 5 * kFps + 10));
    ASSERT_TRUE(g.StepUntilPhase(Phase::Game, 90));
    EXPECT_EQ(g.doubles().taxi->continueCount, 1);

    std::ifstream in(Engine::Prefs::Instance().Folder() / "analytics.jsonl");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(R"("name":"ContinueScene","parameters":{"ClickButton":"YESButton"})"), std::string::npos)
        << text;
    game.reset();
    AdNetworkManager::ResetInstanceForTests();
    AdServices::Reset();
    VesperManager::ResetForTests();
}

}  // namespace
