// The title scene: digit boards, the record on them, the painter's paint moment changing the
// taxi's look, and the version label outside debug mode.
#include <gtest/gtest.h>

#include "Common/MasterData/MasterDataManager.h"
#include "Common/Save/SaveDataManager.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/Texture.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Taxi/PlayerView.h"
#include "Game/Taxi/TaxiViewSetting.h"
#include "Skin/SkinManager.h"
#include "Skin/SkinUI.h"
#include "Skin/TaxiViewChangeManager.h"
#include "Tests/Support/AppFixture.h"
#include "Title/TitleHumanCharacter.h"
#include "Title/TitleUI.h"
#include "Title/TitleViewManager.h"
#include "Tests/Support/UiPaths.h"

namespace {

namespace UiPath = Mirth::Testing::UiPath;

using Mirth::Common::Save::SaveDataManager;
using Mirth::Testing::AppFixture;
using Mirth::Title::TitleViewManager;

// Ten distinct textures stand for the digits; a board of n renderers on objects of their own.
struct Board {
    Board(TitleViewManager& manager, int n) {
        const unsigned char pixel[4] = {255, 255, 255, 255};
        for (int d = 0; d < 10; ++d) manager.textures.push_back(Engine::Texture::Create({.width = 1, .height = 1}, pixel));
        for (int k = 0; k < n; ++k) {
            auto* r = Engine::GameObject::Create("Digit" + std::to_string(k))->AddComponent<Engine::MeshRenderer>();
            r->SetMaterial(Engine::Material::Create("Digit"));
            renderers.push_back(r);
        }
    }
    // What the board shows, top place first: the digit of each visible renderer, '.' for hidden.
    std::string Shown(const TitleViewManager& manager) const {
        std::string out;
        for (int k = static_cast<int>(renderers.size()) - 1; k >= 0; --k) {
            Engine::Renderer* r = renderers[static_cast<std::size_t>(k)];
            if (!r->enabled()) {
                out += '.';
                continue;
            }
            const auto& tex = r->sharedMaterial()->mainTexture();
            for (int d = 0; d < 10; ++d)
                if (manager.textures[static_cast<std::size_t>(d)] == tex) out += static_cast<char>('0' + d);
        }
        return out;
    }
    std::vector<Engine::Renderer*> renderers;
};

TEST(TitleDigitBoard, ShowsTheNumberWithoutLeadingZeros) {
    Engine::Runtime rt;
    auto* manager = Engine::GameObject::Create("View")->AddComponent<TitleViewManager>();
    Board four(*manager, 4);
    Board one(*manager, 1);
    manager->textures.resize(10);  // the second board's textures go; both use the first ten
    struct Case {
        int value;
        std::string four, one;
    };
    const Case cases[] = {
        {0, "...0", "0"},
        {7, "...7", "7"},
        {1234, "1234", "0"},
        // The excess quotient (12; 1234 on one renderer) has no texture: the top place shows 0.
        {12345, "0345", "0"},
        {40, "..40", "0"},
        {999999, "0999", "0"},
        {-5, "...0", "0"},  // nothing below zero is stored; it is drawn as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        manager->SetValue(c.value, four.renderers);
        manager->SetValue(c.value, one.renderers);
        EXPECT_EQ(four.Shown(*manager), c.four);
        EXPECT_EQ(one.Shown(*manager), c.one);
    }
    manager->SetValue(5, {});  // a board without renderers draws nothing
}

class TitleSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<AppFixture>();
        ASSERT_TRUE(app->StepUntilTitle());
        view = app->TitleScene()->viewManager;
        ASSERT_NE(view, nullptr);
    }
    Mirth::Skin::TaxiViewChangeManager* Changer() { return view->taxi->viewChanger; }
    // The skin texture the title taxi's paint wears now.
    Engine::TexturePtr Paint() {
        auto* v = Changer()->CurrentView();
        return v && v->Renderer() ? v->Renderer()->sharedMaterial()->mainTexture() : nullptr;
    }
    std::unique_ptr<AppFixture> app;
    TitleViewManager* view = nullptr;
};

TEST_F(TitleSceneTest, TheBoardsShowTheRecordAndTheTaxiItsSkin) {
    SaveDataManager::SaveData()->BestScore = 42;
    SaveDataManager::SaveData()->Coin = 1234;
    SaveDataManager::SaveData()->OwnedSkinIds = std::vector<int>{1, 4};
    SaveDataManager::SaveData()->CurrentSkinId = 4;
    SaveDataManager::Save();
    Mirth::Common::SceneManage::SceneLoader::Instance()->ChangeScene(Mirth::Common::SceneManage::SceneName::Title);
    app->Step(2);
    ASSERT_TRUE(app->StepUntilTitle());
    view = app->TitleScene()->viewManager;
    auto shown = [this](const std::vector<Engine::Renderer*>& board) {
        std::string out;
        for (int k = static_cast<int>(board.size()) - 1; k >= 0; --k) {
            auto* r = board[static_cast<std::size_t>(k)];
            if (!r->enabled()) continue;
            for (int d = 0; d < 10; ++d)
                if (r->sharedMaterial()->mainTexture() == view->textures[static_cast<std::size_t>(d)]) out += char('0' + d);
        }
        return out;
    };
    EXPECT_EQ(shown(view->highScores), "42");
    EXPECT_EQ(shown(view->coins), "1234");
    ASSERT_NE(Changer()->CurrentView(), nullptr);
    EXPECT_EQ(Changer()->CurrentView()->ViewId(), 3);  // the sports model
    EXPECT_EQ(Paint(), Changer()->texMaster->GetSkinTexture(4));
    // Outside debug mode the version label keeps its scene state.
    EXPECT_FALSE(app->TitleScene()->versionText->gameObject()->activeSelf());
}

TEST_F(TitleSceneTest, SettingASkinRepaintsTheTaxiAtThePaintMoment) {
    SaveDataManager::SaveData()->OwnedSkinIds = std::vector<int>{1, 2, 4};
    SaveDataManager::Save();
    Mirth::Common::SceneManage::SceneLoader::Instance()->ChangeScene(Mirth::Common::SceneManage::SceneName::Title);
    app->Step(2);
    ASSERT_TRUE(app->StepUntilTitle());
    view = app->TitleScene()->viewManager;
    auto* shop = app->TitleScene()->skinUi;
    const auto classic = Paint();
    ASSERT_TRUE(app->Press(UiPath::kTitleSkin));
    EXPECT_FALSE(app->TitleScene()->titleUi->IsShown());
    ASSERT_TRUE(app->Press(shop->ItemFor(2)->gameObject()));  // the checker paint on the same model
    EXPECT_TRUE(view->paintMan->IsPainting());
    EXPECT_EQ(Paint(), classic);  // the brush has not reached the taxi yet
    // Leaving the shop before the paint moment still lets the change happen.
    ASSERT_TRUE(app->Press("TitleCanvas/SkinUI/BackButton"));
    EXPECT_TRUE(app->TitleScene()->titleUi->IsShown());
    ASSERT_TRUE(app->StepUntil([&] { return Paint() != classic; }, 90));
    EXPECT_EQ(Paint(), Changer()->texMaster->GetSkinTexture(2));
    EXPECT_EQ(Changer()->Views().size(), 1u);  // skins of one model share its copy
    ASSERT_TRUE(app->StepUntil([&] { return !view->paintMan->IsPainting(); }, 120));

    // Another model: a second copy, the first put away.
    ASSERT_TRUE(app->Press(UiPath::kTitleSkin));
    ASSERT_TRUE(app->Press(shop->ItemFor(4)->gameObject()));
    ASSERT_TRUE(app->StepUntil([&] { return Changer()->CurrentView()->ViewId() == 3; }, 90));
    ASSERT_EQ(Changer()->Views().size(), 2u);
    EXPECT_FALSE(Changer()->Views()[0]->gameObject()->activeSelf());
    EXPECT_FALSE(Changer()->CurrentView()->GasParticleRoot()->activeSelf());
}

TEST_F(TitleSceneTest, TheStartButtonCountsOnce) {
    int loads = 0;
    auto id = app->runtime().scenes().OnSceneLoaded([&](const std::string& name) { loads += name == "Game"; });
    ASSERT_TRUE(app->Press(UiPath::kTitleStart));
    EXPECT_EQ(app->Scene(), "Game");
    EXPECT_EQ(loads, 1);
    app->runtime().scenes().Unsubscribe(id);
}

}  // namespace

// In debug mode the title carries the save-record buttons; each changes the stored record and
// plays the title again. Outside debug mode they do not exist.
class TitleDebugMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = std::make_shared<QK::BasicConfig>();
        config->isDebugMode = true;
        QK::BasicConfig::Override(config);
        app = std::make_unique<AppFixture>();
        ASSERT_TRUE(app->StepUntilTitle());
    }
    void TearDown() override {
        app.reset();
        QK::BasicConfig::Override(nullptr);
    }
    // Presses a debug button and waits for the title that it loads again.
    void PressAndReload(const std::string& button) {
        ASSERT_TRUE(app->Press("TitleCanvas/TitleDebugMenu/" + button));
        app->Step(2);
        ASSERT_TRUE(app->StepUntilTitle());
    }
    std::unique_ptr<AppFixture> app;
};

TEST_F(TitleDebugMenuTest, TheButtonsChangeTheStoredRecordAndReloadTheTitle) {
    PressAndReload("MoneyButton");
    auto stored = Mirth::Common::Save::TaxiJsonSaveData::Peek();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Coin, 999999);

    PressAndReload("GetAllSkinButton");
    stored = Mirth::Common::Save::TaxiJsonSaveData::Peek();
    ASSERT_TRUE(stored && stored->OwnedSkinIds);
    const auto* skins = Mirth::Common::MasterData::MasterDataManager::Instance()->GetMaster(
        Mirth::Common::MasterData::MasterData::SkinMaster);
    ASSERT_NE(skins, nullptr);
    std::vector<int> all;
    for (const auto& row : skins->param) all.push_back(row.Id());
    EXPECT_EQ(*stored->OwnedSkinIds, all);

    PressAndReload("SaveResetButton");
    stored = Mirth::Common::Save::TaxiJsonSaveData::Peek();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, Mirth::Common::Save::TaxiJsonSaveData::Default());
}

TEST(TitleDebugMenuOff, NoDebugButtonsOutsideDebugMode) {
    AppFixture app;
    ASSERT_TRUE(app.StepUntilTitle());
    EXPECT_EQ(Engine::GameObject::Find("TitleCanvas/TitleDebugMenu"), nullptr);
}
