// The one scene loader of the process: every scene change goes through ChangeScene, which loads
// the scene by name, finds its BaseScene, hands it the scene data one frame after the load and
// calls its OnLoadEnded when it has initialised (after the loading overlay's time, for the scenes
// that show it). Creating the loader loads the active scene again through it, so the first scene
// is initialised like every other.
#pragma once
#include <functional>
#include <vector>

#include "Common/SceneManage/SceneData.h"
#include "Common/SceneManage/SceneName.h"
#include "Engine/Core/SceneManager.h"
#include "Framework/Core/SingletonComponent.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Common::SceneManage {

class BaseScene;
class LoadingView;

struct BackSceneData {
    SceneManage::SceneName SceneName = SceneManage::SceneName::Boot;
    SceneDataPtr SceneData;
    std::function<void()> CallBackOnLoaded;
};

class SceneLoader : public QK::SingletonComponent<SceneLoader> {
public:
    static const char* TypeFullName() { return "Mirth.Common.SceneManage.SceneLoader"; }
    const char* TypeName() const override { return TypeFullName(); }

    // Replaces the current scene; data and callback may be absent.
    void ChangeScene(SceneName sceneName, SceneDataPtr data = nullptr, std::function<void()> callBackOnLoaded = {});
    // ChangeScene with the previous scene, its data and its callback.
    void BackScene();
    // Whether the active scene is one that shows the overlay.
    bool IsLoadSceneName() const;

    SceneName CurrentSceneName() const { return currentSceneName; }
    const SceneDataPtr& CurrentSceneData() const { return sceneData; }
    const BackSceneData& Back() const { return backSceneData; }
    LoadingView* View() const { return loadingView.Get(); }

    void Awake() override;
    void OnDestroy() override;
    // "shouldLoading" (bool), "loadingTime" (seconds, default 3), "loadingSceneList" (scene names),
    // "loadingView" (LoadingView reference).
    void ReadFields(Engine::TemplateFieldReader& r);

    bool shouldLoading = false;
    float loadingTime = 3.0f;
    std::vector<SceneName> loadingSceneList;
    Engine::Handle<LoadingView> loadingView;

private:
    void OnSceneLoaded(const std::string& sceneName);
    static BaseScene* FindBaseScene();

    SceneName currentSceneName = SceneName::Boot;
    SceneDataPtr sceneData;
    std::function<void()> callBackOnLoaded;
    BackSceneData backSceneData;
    bool isLoadingViewRequired = false;
    Engine::SceneManager::CallbackId loadedSubscription = 0;
};

}  // namespace Mirth::Common::SceneManage
