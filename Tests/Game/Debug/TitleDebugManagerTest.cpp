// The title's debug buttons on a headless "Title" scene made of a canvas and the buttons'
// template, pressed through the real event pass: each changes the save record, which reaches
// the preference file, and plays the title again; with debug mode off they switch themselves off.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Storage/Prefs.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/EventSystem.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Debug/DebugComponents.h"
#include "Game/Debug/TitleDebugManager.h"

using Mirth::Common::Save::SaveDataManager;
using Mirth::Common::Save::TaxiJsonSaveData;
using Mirth::Title::TitleDebugManager;

namespace {

// The canvas made by the scene builder, then the root object of the template. Press appends a
// button's name, giving for example "Canvas/TitleDebugMenu/MoneyButton".
constexpr const char* kMenu = "Canvas/TitleDebugMenu";

// Each test gets its own preference folder, a reset save record and, through StartTitle, its own
// config and runtime. A test that wants a prepared record or skin list sets it before StartTitle,
// since the scene is built there.
class TitleDebugManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // files.
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("taxi-title-debug-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dataDir_);
        ASSERT_TRUE(Engine::Prefs::Instance().Open(dataDir_));
        // The save manager is reached through static calls, so without this a record changed by
        // one test could show up in the next. It comes after Open, so that the record belongs to
        // the new folder.
        SaveDataManager::Reset();
        Mirth::Game::RegisterDebugComponents();
    }
    void TearDown() override {
        // The scene's objects go first, while the config they may still ask for is in place; the
        // folder goes last.
        rt_.reset();
        QK::BasicConfig::Drop();
        // With an error code, remove_all reports trouble instead of throwing, so a folder that
        // can't be removed doesn't fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    // The config goes in before the scene loads, because the menu decides from debug mode whether
    // to switch itself off. Returns after two frames, by which time that has happened.
    void StartTitle(bool debugMode) {
        auto config = std::make_shared<QK::BasicConfig>();
        config->isDebugMode = debugMode;
        QK::BasicConfig::Override(config);
        rt_ = std::make_unique<Engine::Runtime>(Engine::RuntimeSettings{.seed = 1});
        // The builder runs again at each load of "Title", so titleLoads is 1 after the start and
        // goes up by one whenever a button plays the title again. It captures the fixture, which
        // outlives the runtime.
        rt_->scenes().RegisterScene("Title", [this] {
            ++titleLoads;
            Engine::GameObject* canvas = Engine::GameObject::Create("Canvas");
            canvas->AddComponent<Engine::UI::Canvas>();
            std::string error;
            Engine::GameObject* menu = Engine::Templates::Instantiate("Templates/UI/TitleDebugMenu", canvas->transform(), &error);
            ASSERT_NE(menu, nullptr) << error;
            menu->GetComponent<TitleDebugManager>()->skinIds = skinIds;
        });
        rt_->scenes().LoadSceneNow("Title");
        rt_->RunFrames(2);
    }
    // What the preference file holds, read back as a new start of the app would.
    TaxiJsonSaveData Stored() {
        // Saving and then opening the same folder again makes the record come from the file rather
        // than from values still in memory. The result is separate from the save manager's own
        // record.
        EXPECT_TRUE(Engine::Prefs::Instance().Save());
        EXPECT_TRUE(Engine::Prefs::Instance().Open(dataDir_));
        return TaxiJsonSaveData::Load();
    }
    void Press(const std::string& button) {
        ASSERT_TRUE(Engine::UI::Press(std::string(kMenu) + "/" + button)) << button;
        rt_->RunFrames(1);  // the title's reload happens at the end of the frame
    }

    std::vector<std::int32_t> skinIds{1, 2, 3, 4, 5, 6, 7, 8, 9};
    int titleLoads = 0;
    std::unique_ptr<Engine::Runtime> rt_;

private:
    std::filesystem::path dataDir_;
};

TEST_F(TitleDebugManagerTest, EachButtonStoresItsChangeAndPlaysTheTitleAgain) {
    // A value that the money and skin buttons have no business with, to show that they change one
    // field and don't write a fresh record.
    SaveDataManager::SaveData()->BestScore = 12;
    ASSERT_TRUE(SaveDataManager::Save());
    StartTitle(true);
    ASSERT_EQ(titleLoads, 1);

    Press("MoneyButton");
    EXPECT_EQ(titleLoads, 2);
    EXPECT_EQ(Stored().Coin, 999999);
    EXPECT_EQ(Stored().BestScore, 12) << "the rest of the record stays";

    Press("GetAllSkinButton");
    EXPECT_EQ(titleLoads, 3);
    EXPECT_EQ(Stored().OwnedSkinIds, std::optional<std::vector<std::int32_t>>(skinIds));
    EXPECT_EQ(Stored().Coin, 999999);

    Press("SaveResetButton");
    EXPECT_EQ(titleLoads, 4);
    EXPECT_EQ(Stored(), TaxiJsonSaveData::Default());
    // The record in memory has to be reset too, or the next save would bring the old values back.
    EXPECT_EQ(*SaveDataManager::SaveData(), TaxiJsonSaveData::Default());
}

TEST_F(TitleDebugManagerTest, TheHideButtonHidesTheButtonsOnly) {
    StartTitle(true);
    Press("InActiveDebugButton");
    // Find passes over inactive objects, so null here means hidden, not destroyed.
    EXPECT_EQ(Engine::GameObject::Find(kMenu), nullptr);
    EXPECT_EQ(titleLoads, 1);
    EXPECT_EQ(Stored(), TaxiJsonSaveData::Default());
}

TEST_F(TitleDebugManagerTest, AnEmptySkinListTakesNoSkinAway) {
    skinIds.clear();
    StartTitle(true);
    // A copy taken before the press, so it can't change along with the record.
    const auto owned = SaveDataManager::SaveData()->OwnedSkinIds;
    ASSERT_TRUE(owned.has_value());
    Press("GetAllSkinButton");
    EXPECT_EQ(Stored().OwnedSkinIds, owned);
    // With nothing to store, the button doesn't play the title again either.
    EXPECT_EQ(titleLoads, 1);
}

TEST_F(TitleDebugManagerTest, WithDebugModeOffTheButtonsSwitchThemselvesOff) {
    StartTitle(false);
    EXPECT_EQ(Engine::GameObject::Find(kMenu), nullptr);
    Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    // The argument true includes inactive objects; without it the switched-off menu would not be
    // found.
    TitleDebugManager* menu = canvas->GetComponentInChildren<TitleDebugManager>(true);
    ASSERT_NE(menu, nullptr);
    // Shown again by hand and clicked, it still changes nothing: it never subscribed.
    menu->gameObject()->SetActive(true);
    rt_->RunFrames(1);
    ASSERT_NE(Engine::GameObject::Find(kMenu), nullptr);
    Press("MoneyButton");
    // One more frame than Press runs, to give a late reload the chance to show up in titleLoads.
    rt_->RunFrames(1);
    EXPECT_EQ(Stored(), TaxiJsonSaveData::Default());
    EXPECT_EQ(titleLoads, 1);
}

}  // namespace
