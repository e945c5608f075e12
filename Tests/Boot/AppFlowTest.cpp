// The app as a player meets it: boot, title, a run, the result and back, by pressing buttons; the
// shop's purchase reaching the next run's taxi and surviving a restart.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/Ads/AdNetworkManager.h"
#include "Common/Ads/AdServices.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Engine/Core/Screen.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/GameScene.h"
#include "Game/Taxi/PlayerView.h"
#include "Skin/SkinUI.h"
#include "Title/TitleUI.h"
#include "Tests/Game/Scene/SceneDoubles.h"
#include "Tests/Support/AppFixture.h"
#include "Tests/Support/UiPaths.h"

namespace {

namespace UiPath = Mirth::Testing::UiPath;

using Mirth::Common::Save::SaveDataManager;
using Mirth::Game::GameSceneCommonInfo;
using Mirth::Testing::AppFixture;

constexpr const char* kBack = "TitleCanvas/SkinUI/BackButton";

// Null while no game scene is loaded. Waiting conditions test it before asking for state, because
// a pressed button only begins the scene change.
Mirth::Game::GameScene* GameScene() {
    auto* o = Engine::GameObject::Find("GameScene");
    return o ? o->GetComponent<Mirth::Game::GameScene>() : nullptr;
}

// False when the scene has no canvas yet, so it can be polled at any step.
bool ContinueShown() {
    auto o = Mirth::Game::FindGameScene();
    return o.canvas && o.canvas->ContinueUI().IsShown();
}

// Returns -1 without a taxi or a model, so a test fails on the comparison instead of crashing.
int WornViewId() {
    auto* taxi = Engine::GameObject::Find("PlayerController");
    auto* view = taxi ? taxi->GetComponentInChildren<Mirth::Game::PlayerView>() : nullptr;
    return view ? view->ViewId() : -1;
}

// Walks one full loop through the scenes. Each step waits for a condition with a limit on the
// number of steps, so a stuck transition fails the test instead of hanging it.
TEST(AppFlowTest, BootTitleGameResultAndBackByTheButtons) {
    // The scripted taxi crashes on demand; the canvas and its buttons are the game's own.
    auto doubles = std::make_shared<Mirth::Game::Testing::SceneDoubles>();
    // The callable shares the doubles with the test, so the taxi told to crash below is the one
    // driving in the scene.
    AppFixture app([doubles] {
        Mirth::Game::GameSceneOptions o;
        Mirth::Game::Testing::UseDoubles(o, {.taxi = true, .traffic = true, .passengers = true, .advertisement = true,
                                             .advertisementFrames = 2},
                                         doubles);
        return o;
    });
    EXPECT_EQ(app.Scene(), "Boot");
    ASSERT_TRUE(app.StepUntilTitle());
    // The start-up objects live on; the boot went through the loader once and passed no data.
    auto* loader = Mirth::Common::SceneManage::SceneLoader::Instance();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->Back().SceneName, Mirth::Common::SceneManage::SceneName::Boot);
    EXPECT_EQ(loader->CurrentSceneData(), nullptr);

    ASSERT_TRUE(app.Press(UiPath::kTitleStart));
    ASSERT_TRUE(app.StepUntil([] { return GameScene() && GameScene()->IsStart(); }, 600));
    EXPECT_EQ(app.Scene(), "Game");
    EXPECT_FALSE(GameScene()->stageId.has_value());  // the title starts the endless run

    doubles->taxi->Crash();
    ASSERT_TRUE(app.StepUntil(ContinueShown, 600));
    app.Step(10);
    ASSERT_TRUE(app.Press(UiPath::kContinueNo));
    ASSERT_TRUE(app.StepUntil([] { return Engine::GameObject::Find(UiPath::kResultTitle) != nullptr; }, 300));
    app.Step(40);  // the panel's buttons wait for its entrance
    ASSERT_TRUE(app.Press(UiPath::kResultTitle));
    ASSERT_TRUE(app.StepUntilTitle());
    // Returning from the result passes no data either, just like the boot.
    EXPECT_EQ(loader->CurrentSceneData(), nullptr);
}

// Runs the boot with real service settings and counts what reached the analytics log. The inner
// block destroys the app before the log is read.
TEST(AppFlowTest, TheBootStartsTheServicesOnceInPortraitThenShowsTheTitle) {
    // The random suffix keeps runs at the same time from sharing a folder.
    const auto dataDir = std::filesystem::temp_directory_path() / ("taxi-app-boot-" + std::to_string(std::random_device{}()));
    Mirth::AdServicesSettings ads;
    ads.dataFolder = dataDir;
    ads.adMediation.mode = Mirth::AdsMode::Instant;
    // Has to come before the app is created, since the boot starts the services with these
    // settings.
    Mirth::AdServices::Configure(ads);
    {
        AppFixture app({}, dataDir);
        EXPECT_FALSE(Mirth::AdNetworkManager::Instance()->IsInitialized());
        ASSERT_TRUE(app.StepUntilTitle());
        EXPECT_EQ(Engine::Screen::orientation(), Engine::ScreenOrientation::Portrait);
        EXPECT_TRUE(Mirth::AdNetworkManager::Instance()->IsInitialized());
        // Runs on after the title appears, so that a late second initialisation would still reach
        // the log.
        app.Step(30);
    }
    // The boot scene is loaded twice (by the app, then by the loader) and initialised once: one
    // connection of the attribution service and one "Boot" event straight to analytics.
    std::ifstream in(dataDir / "analytics.jsonl");
    std::string line;
    int connects = 0, boots = 0;
    while (std::getline(in, line)) {
        // The comparison adds 1 for a line that holds the text and 0 otherwise.
        connects += line.find(R"("service":"attribution","name":"Connect")") != std::string::npos;
        boots += line.find(R"("name":"Boot","parameters":{"Boot":"Boot"})") != std::string::npos;
    }
    EXPECT_EQ(connects, 1);
    EXPECT_GE(boots, 1);
    // The settings are global to the process, so they are put back before another test runs.
    Mirth::AdServices::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}

// Starts a run on stage 4 and retries it, checking that the number survives in the loader's data
// and in the new scene.
TEST(AppFlowTest, RetryHandsTheRunsStageToTheNextGameScene) {
    auto doubles = std::make_shared<Mirth::Game::Testing::SceneDoubles>();
    AppFixture app([doubles] {
        Mirth::Game::GameSceneOptions o;
        Mirth::Game::Testing::UseDoubles(o, {.taxi = true, .traffic = true, .passengers = true, .advertisement = true,
                                             .advertisementFrames = 2},
                                         doubles);
        return o;
    });
    ASSERT_TRUE(app.StepUntilTitle());
    auto* loader = Mirth::Common::SceneManage::SceneLoader::Instance();
    // The title button starts a run without a stage, so the test asks the loader directly in order
    // to pass one.
    loader->ChangeScene(Mirth::Common::SceneManage::SceneName::Game,
                        std::make_shared<Mirth::Common::SceneManage::GameSceneData>(4));
    ASSERT_TRUE(app.StepUntil([] { return GameScene() && GameScene()->IsStart(); }, 600));
    EXPECT_EQ(GameScene()->stageId, 4);
    doubles->taxi->Crash();
    ASSERT_TRUE(app.StepUntil(ContinueShown, 600));
    app.Step(10);
    ASSERT_TRUE(app.Press(UiPath::kContinueNo));
    ASSERT_TRUE(app.StepUntil([] { return Engine::GameObject::Find(UiPath::kResultRetry) != nullptr; }, 300));
    app.Step(40);
    ASSERT_TRUE(app.Press(UiPath::kResultRetry));
    ASSERT_TRUE(app.StepUntil([] { return GameScene() && GameScene()->IsStart(); }, 600));
    // The loader hands out scene data by its base type; the cast gives null for no data or another
    // type, which the next line catches.
    auto* data = dynamic_cast<const Mirth::Common::SceneManage::GameSceneData*>(loader->CurrentSceneData().get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->StageID, 4);
    EXPECT_EQ(GameScene()->stageId, 4);
}

// Uses two app lifetimes on one data folder. The first buys and wears a skin, the second must find
// both the skin and the reduced coins, which can only have come from disk.
TEST(AppFlowTest, ABoughtSkinIsWornByTheNextRunAndAfterARestart) {
    const auto dataDir = std::filesystem::temp_directory_path() / ("taxi-app-restart-" + std::to_string(std::random_device{}()));
    {
        AppFixture app({}, dataDir);
        ASSERT_TRUE(app.StepUntilTitle());
        SaveDataManager::SaveData()->Coin = 1000;
        SaveDataManager::Save();
        ASSERT_TRUE(app.Press(UiPath::kTitleSkin));
        auto* shop = app.TitleScene()->skinUi;
        ASSERT_TRUE(shop->IsShown());
        // Skin 3 (the patrol car, 400 coins) in the shop's first column.
        ASSERT_TRUE(app.Press(shop->ItemFor(3)->gameObject()));
        app.Step(10);
        ASSERT_TRUE(app.Press(UiPath::kBuyYes));
        // 1000 coins less the price of 400 leaves 600. The purchase also puts the skin on, without
        // a separate choice.
        EXPECT_EQ(SaveDataManager::SaveData()->Coin, 600);
        EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 3);
        app.Step(10);
        // The purchase is announced in an icon popup, which has to be confirmed before the shop is
        // left.
        ASSERT_TRUE(app.Press(UiPath::kIconConfirm));
        ASSERT_TRUE(app.Press(kBack));
        EXPECT_TRUE(app.TitleScene()->titleUi->IsShown());
        ASSERT_TRUE(app.Press(UiPath::kTitleStart));
        ASSERT_TRUE(app.StepUntil([] { return GameScene() && GameScene()->IsLoaded(); }, 600));
        // Skin ids and view ids are separate numberings: skin 3 is drawn with view 2.
        EXPECT_EQ(WornViewId(), 2);  // the patrol model
    }
    {
        // The first app was destroyed at the end of its block, so nothing held in that fixture
        // carries over.
        AppFixture app({}, dataDir);
        ASSERT_TRUE(app.StepUntilTitle());
        EXPECT_EQ(SaveDataManager::SaveData()->CurrentSkinId, 3);
        EXPECT_EQ(SaveDataManager::SaveData()->Coin, 600);
        ASSERT_TRUE(app.Press(UiPath::kTitleStart));
        ASSERT_TRUE(app.StepUntil([] { return GameScene() && GameScene()->IsLoaded(); }, 600));
        EXPECT_EQ(WornViewId(), 2);
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(dataDir, ec);
}

}  // namespace
