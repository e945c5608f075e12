/*
 * Wires the whole app together and starts it. StartApp leads the sequence: component types and
 * scenes are registered first, then the save is loaded, the start-up objects are requested and
 * "Boot" is loaded by name. The scenes share no state here. They reach each other through
 * SceneLoader::Instance(), which is looked up at the moment a change is requested. TapTitleStart
 * stands apart from that sequence and drives the running title through scripted input.
 */
#include "Boot/App.h"

#include <memory>

#include "Boot/BootScene.h"
#include "Common/MasterData/MasterDataManager.h"
#include "Common/Popup/PopupComponents.h"
#include "Common/Save/SaveDataManager.h"
#include "Common/SceneManage/RuntimeInitializer.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Common/SceneManage/SceneManageComponents.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Input/Input.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/RectTransform.h"
#include "Game/UI/GamePanels.h"
#include "Skin/SkinComponents.h"
#include "Title/TitleComponents.h"
#include "Title/TitleScene.h"
#include "Title/TitleUI.h"

namespace Mirth::Boot {

using Common::SceneManage::GameSceneData;
using Common::SceneManage::SceneLoader;
using Common::SceneManage::SceneName;

// RegisterAppScenes calls this first, so a caller of that function or of StartApp need not call
// it. A scene file can only be built from types that are registered by the time it loads.
void RegisterAppComponents() {
    Game::RegisterGameSceneComponents();
    Common::Sound::RegisterSoundComponents();
    Common::RegisterPopupComponents();
    Common::SceneManage::RegisterSceneManageComponents();
    Common::MasterData::RegisterMasterDataComponents();
    Skin::RegisterSkinComponents();
    Title::RegisterTitleComponents();
    Engine::TemplateRegistry::Register<BootScene>(BootScene::TypeFullName);
}

void RegisterAppScenes(Engine::SceneManager& scenes, std::function<Game::GameSceneOptions()> gameOptions) {
    RegisterAppComponents();
    Engine::Templates::RegisterSceneFile(scenes, "Boot", BootSceneFile);
    Engine::Templates::RegisterSceneFile(scenes, "Title", TitleSceneFile);
    // The lambda keeps its own copy of gameOptions, so it stays usable after this function
    // returns. An empty function gives default options.
    Game::RegisterGameScene(scenes, [gameOptions] {
        Game::GameSceneOptions o = gameOptions ? gameOptions() : Game::GameSceneOptions{};
        // The loader initialises the scene and hands it its data.
        o.autoInitialize = false;
        return o;
    });
    // The loader is looked up inside each handler because it does not exist yet when the scenes
    // are registered.
    Game::GameUiNavigation::SetHandlers(
        [](std::optional<int> stageId) {
            if (auto* loader = SceneLoader::Instance()) {
                // A stage id of 3 travels as GameSceneData(3); without an id the scene gets null
                // data.
                loader->ChangeScene(SceneName::Game, stageId ? std::make_shared<GameSceneData>(*stageId) : nullptr);
            } else {
                Engine::Log::Error("App: no scene loader; the game scene cannot be reloaded");
            }
        },
        [] {
            if (auto* loader = SceneLoader::Instance()) {
                loader->ChangeScene(SceneName::Title);
            } else {
                Engine::Log::Error("App: no scene loader; the title cannot be shown");
            }
        });
}

void StartApp(Engine::Runtime& runtime, std::function<Game::GameSceneOptions()> gameOptions) {
    RegisterAppScenes(runtime.scenes(), std::move(gameOptions));
    // The save comes before the start-up objects and the boot scene, so code run by either finds
    // it loaded.
    Common::Save::SaveDataManager::Load();
    Common::RuntimeInitializer::InitializeBeforeSceneLoad();
    runtime.scenes().LoadSceneNow("Boot");
}

// Each unmet condition returns false without scripting anything, so a caller can repeat the call
// every frame until it returns true. A pending load counts as not ready, because the title may be
// about to go.
bool TapTitleStart(Engine::Runtime& runtime) {
    if (runtime.scenes().ActiveSceneName() != "Title" || runtime.scenes().HasPendingLoad()) return false;
    Engine::GameObject* sceneObject = Engine::GameObject::Find("TitleScene");
    auto* title = sceneObject ? sceneObject->GetComponent<Title::TitleScene>() : nullptr;
    if (!title || !title->IsInitialized() || !title->titleUi || !title->titleUi->IsShown()) return false;
    Engine::UI::Button* start = title->titleUi->endlessButton.Get();
    if (!start || !start->IsInteractable()) return false;
    auto* rect = start->gameObject()->GetComponent<Engine::UI::RectTransform>();
    if (!rect) return false;
    // The tap is set for the coming frame: called at frame 100, it is scripted for frame 101.
    runtime.GetService<Engine::InputSystem>().Script().Tap(runtime.clock().frameCount + 1, rect->ScreenCenter(), 2);
    return true;
}

}  // namespace Mirth::Boot
