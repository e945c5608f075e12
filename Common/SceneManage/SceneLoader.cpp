/*
 * Carries out scene changes in stages. ChangeScene records the target, its data and whether the
 * overlay is needed, then asks the engine to load the scene. OnSceneLoaded finds the scene's
 * controller, initialises it one frame later, and reports the end of loading, after the overlay's
 * delay where one is shown. The stages are linked by callbacks that hold handles instead of raw
 * pointers, since the loader or the scene may be destroyed in between.
 */
#include "Common/SceneManage/SceneLoader.h"

#include <algorithm>

#include "Common/SceneManage/BaseScene.h"
#include "Common/SceneManage/LoadingView.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Framework/Core/QKDebug.h"

namespace Mirth::Common::SceneManage {

void SceneLoader::Awake() {
    // A second loader is not the Instance and leaves the scenes alone.
    if (Instance() != this) return;
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return;
    // An active scene whose name ParseSceneName does not know is treated as Boot.
    SceneName active = ParseSceneName(rt->scenes().ActiveSceneName()).value_or(SceneName::Boot);
    // Set before ChangeScene, which records the current scene as the one to go back to; at
    // start-up both are therefore the active scene.
    currentSceneName = active;
    backSceneData = BackSceneData{active, nullptr, {}};
    ChangeScene(active);
}

void SceneLoader::OnDestroy() {
    if (loadedSubscription) {
        // The runtime may already be gone at shutdown, in which case there is nothing to
        // unsubscribe from. An id of 0 means no subscription.
        if (Engine::Runtime* rt = Engine::Runtime::Current()) rt->scenes().Unsubscribe(loadedSubscription);
        loadedSubscription = 0;
    }
    QK::SingletonComponent<SceneLoader>::OnDestroy();
}

void SceneLoader::ChangeScene(SceneName sceneName, SceneDataPtr data, std::function<void()> callBack) {
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return;
    // One notification per change: a change asked for while another is loading replaces it.
    if (loadedSubscription) rt->scenes().Unsubscribe(loadedSubscription);
    Engine::Handle<SceneLoader> self(this);
    loadedSubscription = rt->scenes().OnSceneLoaded([self](const std::string& name) {
        if (SceneLoader* loader = self.Get()) loader->OnSceneLoaded(name);
    });
    // Must precede the assignments below, which overwrite the values of the scene being left.
    backSceneData = BackSceneData{currentSceneName, sceneData, callBackOnLoaded};
    currentSceneName = sceneName;
    sceneData = std::move(data);
    callBackOnLoaded = std::move(callBack);
    // Decided once per change and read again after loading, so the overlay is hidden by the same
    // decision that showed it.
    isLoadingViewRequired = shouldLoading && std::find(loadingSceneList.begin(), loadingSceneList.end(), sceneName) !=
                                                 loadingSceneList.end();
    if (isLoadingViewRequired) {
        if (LoadingView* view = loadingView.Get()) view->ShowLoading();
    }
    // Comes last because OnSceneLoaded relies on the data and overlay choice set above.
    rt->scenes().LoadScene(ToString(sceneName));
}

// ChangeScene records the scene being left, so two calls in a row alternate: after going from A to
// B, the first returns to A and the second to B.
void SceneLoader::BackScene() {
    BackSceneData back = backSceneData;
    ChangeScene(back.SceneName, back.SceneData, back.CallBackOnLoaded);
}

bool SceneLoader::IsLoadSceneName() const {
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return false;
    auto active = ParseSceneName(rt->scenes().ActiveSceneName());
    return active && std::find(loadingSceneList.begin(), loadingSceneList.end(), *active) != loadingSceneList.end();
}

// Takes the first controller found in root order; any further one in the scene is not initialised
// by the loader.
BaseScene* SceneLoader::FindBaseScene() {
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return nullptr;
    for (Engine::GameObject* root : rt->RootObjects()) {
        if (auto* scene = root->GetComponentInChildren<BaseScene>()) return scene;
    }
    return nullptr;
}

void SceneLoader::OnSceneLoaded(const std::string& name) {
    QK::QKDebug::Log(name + " : SceneLoaded");
    // Makes the notification one-shot; the next ChangeScene subscribes anew.
    if (Engine::Runtime* rt = Engine::Runtime::Current()) rt->scenes().Unsubscribe(loadedSubscription);
    loadedSubscription = 0;
    BaseScene* found = FindBaseScene();
    if (!found) return;
    Engine::Handle<BaseScene> scene(found);
    Engine::Handle<SceneLoader> self(this);
    // Captured now, so a change requested during the one-frame wait cannot give this scene the
    // data meant for the next.
    SceneDataPtr data = sceneData;
    Engine::Rx::AddTo(Engine::Rx::DelayFrame(this, 1).Subscribe([self, scene, data](const Engine::Rx::Unit&) {
        BaseScene* s = scene.Get();
        if (!s || !self.Get()) return;
        s->CallInitialization(data, [self, scene] {
            SceneLoader* loader = self.Get();
            if (!loader) return;
            if (!loader->isLoadingViewRequired) {
                if (BaseScene* sc = scene.Get()) sc->CallLoadEnd();
                return;
            }
            // The delay begins only when the scene reports itself initialised and adds to that
            // time: 2 seconds of initialising and a loadingTime of 3 keep the overlay up for about
            // 5. It is hidden before OnLoadEnded runs.
            Engine::Rx::AddTo(Engine::Rx::DelayTime(loader, loader->loadingTime).Subscribe([self, scene](const Engine::Rx::Unit&) {
                SceneLoader* l = self.Get();
                if (!l) return;
                if (LoadingView* view = l->loadingView.Get()) view->HideLoading();
                if (BaseScene* sc = scene.Get()) sc->CallLoadEnd();
            }), loader);
        });
    }), this);
}

void SceneLoader::ReadFields(Engine::TemplateFieldReader& r) {
    r.Optional("shouldLoading", shouldLoading);
    r.Optional("loadingTime", loadingTime);
    std::vector<std::string> names;
    // The list is replaced only when the field is present. An unknown scene name fails the
    // template instead of being skipped.
    if (r.Optional("loadingSceneList", names)) {
        loadingSceneList.clear();
        for (const auto& n : names) {
            auto parsed = ParseSceneName(n);
            if (!parsed) {
                r.Fail("loadingSceneList: no scene is named " + n);
                return;
            }
            loadingSceneList.push_back(*parsed);
        }
    }
    r.OptionalRef("loadingView", loadingView);
}

}  // namespace Mirth::Common::SceneManage
