/*
 * Runs the title's debug buttons: three of them change the save record, store it and play the
 * title again, and the fourth hides the object that holds them. Start connects them in debug mode
 * only. A failed store is logged and the title is still played again, because the changed record
 * stays in use in memory.
 */
#include "Game/Debug/TitleDebugManager.h"

#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Framework/Core/BasicConfig.h"

namespace Mirth::Title {

namespace {

using Common::Save::SaveDataManager;

// The record to change: the one in use, read from storage first when none is yet.
Common::Save::TaxiJsonSaveData& Record() {
    if (!SaveDataManager::SaveData()) SaveDataManager::Load();
    return *SaveDataManager::SaveData();
}

// The subscription is tied to owner, so the callback, which captures the component, does not
// outlive it. A missing button costs only its own function; the others are still connected.
template <class Fn>
void OnClick(Engine::UI::Button* button, const char* name, Engine::Component* owner, Fn&& fn) {
    if (!button) {
        Engine::Log::Warning(std::string("TitleDebugManager: no ") + name + "; that button is not offered");
        return;
    }
    Engine::Rx::AddTo(button->OnClickAsObservable().Subscribe([fn = std::forward<Fn>(fn)](const Engine::Rx::Unit&) { fn(); }),
                      owner);
}

}  // namespace

void TitleDebugManager::Start() {
    if (!QK::BasicConfig::Instance().IsDebugMode()) {
        gameObject()->SetActive(false);
        return;
    }
    OnClick(saveResetButton, "saveResetButton", this, [this] { ResetSaveData(); });
    OnClick(moneyButton, "moneyButton", this, [this] { GiveCoins(); });
    OnClick(getAllSkinButton, "getAllSkinButton", this, [this] { GiveAllSkins(); });
    OnClick(inActiveDebugButton, "inActiveDebugButton", this, [this] { gameObject()->SetActive(false); });
}

void TitleDebugManager::ResetSaveData() {
    // Reset itself reports whether the new record was stored, so no Save follows.
    if (!SaveDataManager::Reset()) {
        Engine::Log::Error("TitleDebugManager: the reset record could not be stored; it is in use until the app ends");
    }
    ReloadTitle();
}

void TitleDebugManager::GiveCoins() {
    // Sets the amount rather than adding to it: 50 coins become 999999, and a second press changes
    // nothing.
    Record().Coin = DebugCoin;
    SaveAndReload();
}

void TitleDebugManager::GiveAllSkins() {
    if (skinIds.empty()) {
        // An empty list would take away every skin, the one in use included.
        Engine::Log::Warning("TitleDebugManager: no skin ids were given; the owned skins stay as they are");
        return;
    }
    // Replaces the whole list, so an owned id that is not in skinIds is dropped.
    Record().OwnedSkinIds = skinIds;
    SaveAndReload();
}

void TitleDebugManager::SaveAndReload() {
    if (!SaveDataManager::Save()) {
        Engine::Log::Error("TitleDebugManager: the record could not be stored; it is in use until the app ends");
    }
    ReloadTitle();
}

void TitleDebugManager::ReloadTitle() {
    // A callback that has been set takes the place of the scene manager entirely.
    if (reloadTitle) {
        reloadTitle();
        return;
    }
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt || !rt->scenes().HasScene(TitleSceneName)) {
        Engine::Log::Warning("TitleDebugManager: no title scene to play again");
        return;
    }
    rt->scenes().LoadScene(TitleSceneName);
}

void TitleDebugManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("saveResetButton", saveResetButton);
    r.Ref("moneyButton", moneyButton);
    r.Ref("getAllSkinButton", getAllSkinButton);
    r.Ref("inActiveDebugButton", inActiveDebugButton);
}

}  // namespace Mirth::Title
