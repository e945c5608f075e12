/*
 * Brings up the title in one routine: the save record is loaded, the buttons, shop and 3D set
 * initialise from it, and only then are they wired to each other. The parts do not know one
 * another; button, purchase and skin events all pass through the subscriptions made here.
 * References missing from the template are skipped, so a partial scene still finishes and reports
 * itself loaded.
 */
#include "Title/TitleScene.h"

#include "Common/Device/PluginManager.h"
#include "Common/MasterData/MasterDataManager.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Debug/TitleDebugManager.h"
#include "Skin/SkinAnalytics.h"
#include "Skin/SkinManager.h"
#include "Skin/SkinUI.h"
#include "Title/TitleUI.h"
#include "Title/TitleViewManager.h"

namespace Mirth::Title {

using Engine::Rx::Unit;

void TitleScene::Initialize(std::function<void()> callBackOnLoaded) { StartRoutine(InitializeRoutine(std::move(callBackOnLoaded))); }

Engine::Routine TitleScene::InitializeRoutine(std::function<void()> callBackOnLoaded) {
    co_await Engine::NextFrame{};
    // Loading comes before the Initialize calls because the view manager reads the record's
    // scores, coins and skin in its own.
    Common::Save::SaveDataManager::Load();
    if (titleUi) titleUi->Initialize();
    if (skinUi) skinUi->Initialize();
    if (viewManager) viewManager->Initialize();

    // The callbacks hold a handle instead of a raw pointer, so an event arriving after the scene
    // is destroyed finds null and does nothing.
    Engine::Handle<TitleScene> self(this);
    if (skinUi) {
        Engine::Rx::AddTo(skinUi->OnBackObservable().Subscribe([self](const Unit&) {
            // Undoes the Hide that TitleUI performs when the skin button is clicked.
            if (TitleScene* s = self.Get(); s && s->titleUi) s->titleUi->Show();
        }), this);
        Engine::Rx::AddTo(skinUi->OnBuySkin().Subscribe([self](const Unit&) {
            // The record is fetched anew at each purchase, so the board shows the balance of that
            // moment and not the one at start.
            TitleScene* s = self.Get();
            auto* record = Common::Save::SaveDataManager::SaveData();
            if (s && s->viewManager && record) s->viewManager->SetCoin(record->Coin);
        }), this);
    }
    // Subscribed after the view manager has put the taxi in the saved skin, so the painter is sent
    // to work by later changes.
    Engine::Rx::AddTo(Skin::SkinManager::CurrentSkinId().Changes().Subscribe([self](const int& id) {
        if (TitleScene* s = self.Get(); s && s->viewManager) s->viewManager->ChangeSkin(id);
    }), this);

    if (QK::BasicConfig::Instance().IsDebugMode() && versionText) {
        versionText->gameObject()->SetActive(true);
        versionText->SetText("Ver." + QK::PluginManager::GetBundleVersion() + "(#" +
                             QK::BasicConfig::Instance().BuildNumber() + ")");
    }
    if (QK::BasicConfig::Instance().IsDebugMode()) AddDebugMenu();

    if (titleUi) {
        Engine::Rx::AddTo(titleUi->OnClickSkinButtonObservable().Subscribe([self](const Unit&) {
            TitleScene* s = self.Get();
            if (!s) return;
            if (s->skinUi) s->skinUi->Show();
            Skin::SkinAnalytics::OpenShop();
        }), this);
    }
    // Set before the callback, so code that the callback runs already sees IsInitialized() as
    // true.
    initialized_ = true;
    if (callBackOnLoaded) callBackOnLoaded();
}

// The save-record buttons of debug mode, over the title's canvas.
void TitleScene::AddDebugMenu() {
    Engine::Transform* parent = titleUi ? titleUi->transform() : transform();
    std::string error;
    Engine::GameObject* menu = Engine::Templates::Instantiate(DebugMenuTemplate, parent, &error);
    auto* debug = menu ? menu->GetComponentInChildren<TitleDebugManager>() : nullptr;
    // Covers both a template that fails to build and one that builds without a TitleDebugManager;
    // the title carries on without the menu.
    if (!debug) {
        Engine::Log::Error("TitleScene: the debug menu " + std::string(DebugMenuTemplate) + " cannot be built: " + error);
        return;
    }
    // Without the master data the menu still works, but its list of skin ids stays empty.
    if (auto* masters = Common::MasterData::MasterDataManager::Instance()) {
        if (const auto* skins = masters->GetMaster(Common::MasterData::MasterData::SkinMaster)) {
            for (const auto& row : skins->param) debug->skinIds.push_back(row.Id());
        }
    }
    // Captures nothing from this scene, so it does not depend on the scene that made it, and it
    // looks up the loader when pressed.
    debug->reloadTitle = [] {
        if (auto* loader = Common::SceneManage::SceneLoader::Instance()) {
            loader->ChangeScene(Common::SceneManage::SceneName::Title);
        }
    };
}

void TitleScene::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("versionText", versionText);
    r.OptionalRef("titleUi", titleUi);
    r.OptionalRef("skinUi", skinUi);
    r.OptionalRef("viewManager", viewManager);
}

}  // namespace Mirth::Title
