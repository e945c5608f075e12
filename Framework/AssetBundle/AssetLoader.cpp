/*
 * Passes static load, unload and download calls on to one loader component, held through a global
 * handle and created for the configured load type when none is alive. Starting a load or download
 * creates it, while IsLoading, Exception, GetCachedAssetList and UnloadAsset make do without one.
 * The stream forms wrap the callback forms and share a done flag between success, failure and
 * disposal, so a subscriber gets at most one ending and nothing after it disposes. Scenes are
 * remembered weakly by bundle name, which lets them be unloaded without the scene pointer.
 */
#include "Framework/AssetBundle/AssetLoader.h"

#include <map>

#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/AssetLoaderSources.h"

namespace QK::AssetBundle {
namespace {
std::unique_ptr<QKDebug> gLog;
// A handle does not own the component: it stops being alive when the component is destroyed, which
// is why uses of it test Alive first.
Engine::Handle<AssetLoaderBase> gLoader;
// Scenes loaded through LoadScene, by lower-cased bundle name.
std::map<std::string, std::weak_ptr<BundleScene>> gScenes;
}  // namespace

// ---- AssetBundleLog ----

QKDebug& AssetBundleLog::Log() {
    // Created on demand and dropped by Clear, so a reference from Log must not be kept across a
    // Clear.
    if (!gLog) gLog = std::make_unique<QKDebug>("QK.AssetBundle.AssetBundleLog", true);
    return *gLog;
}

void AssetBundleLog::Succeeded(const std::string& assetBundleName, const std::string& assetName, bool isAlreadyLoaded) {
    // Leaving early avoids both the formatting and the creation of the log object while logging is
    // inactive.
    if (!QKDebug::IsActiveLog()) return;
    if (assetName.empty())
        Log().AddLogFormat(isAlreadyLoaded ? "Load cached: {0}" : "Load Succeeded: {0}", assetBundleName);
    else
        Log().AddLogFormat(isAlreadyLoaded ? "Load Cached: {0} - {1}" : "Load Succeeded: {0} - {1}", assetBundleName, assetName);
}

void AssetBundleLog::Error(const std::string& error, const std::string& assetBundleName, const std::string& assetName) {
    if (!QKDebug::IsActiveLog()) return;
    const std::string line = assetName.empty() ? QK::Format("{0}: {1}", error, assetBundleName)
                                               : QK::Format("{0}: {1} - {2}", error, assetBundleName, assetName);
    Log().AddLog(QK::Format("<color=red>{0}</color>", line));
}

void AssetBundleLog::Clear() { gLog.reset(); }

// ---- AssetLoader ----

AssetLoaderBase* AssetLoader::Loader() {
    if (gLoader.Alive()) return gLoader.Get();
    AssetLoaderBase* loader = nullptr;
    // The load type is read only when a loader is created, so a changed configuration takes effect
    // after Release or after the current component is destroyed.
    switch (AssetBundleConfig::LoadType()) {
        case LoadType::Network: loader = AssetLoaderFromUnityWebRequest::CreateInstance(); break;
        case LoadType::StreamingAssets: loader = AssetLoaderFromStreamingAssets::CreateInstance(); break;
        case LoadType::ResourcesLoad: loader = AssetLoaderFromResources::CreateInstance(); break;
    }
    gLoader = Engine::Handle<AssetLoaderBase>(loader);
    return loader;
}

bool AssetLoader::Exists() { return gLoader.Alive(); }

std::vector<std::string>& AssetLoader::Variants() {
    static std::vector<std::string> variants;
    return variants;
}

std::vector<RetryHandlingDelegate>& AssetLoader::RetryHandlingEvent() {
    static std::vector<RetryHandlingDelegate> handlers;
    return handlers;
}

void AssetLoader::Initialize(std::function<void()> completedEvent, ErrorCallback errorEvent) {
    Loader()->Initialize(std::move(completedEvent), std::move(errorEvent));
}

Engine::Rx::Observable<std::shared_ptr<BundleScene>> AssetLoader::LoadSceneAsObservable(std::string assetBundleName,
                                                                                       LoadSceneMode sceneMode) {
    using Scene = std::shared_ptr<BundleScene>;
    // Nothing runs until someone subscribes, and each subscription makes its own LoadScene
    // request. The arguments are captured by value because the subscription may come long after
    // this call returned.
    return Engine::Rx::Observable<Scene>([=](Engine::Rx::ObserverPtr<Scene> down) {
        auto done = std::make_shared<bool>(false);
        LoadScene(
            assetBundleName, sceneMode,
            [down, done](const Scene& scene) {
                if (*done) return;
                *done = true;
                down->Next(scene);
                down->Completed();
            },
            [down, done](const AssetBundleException& e) {
                if (*done) return;
                *done = true;
                down->Error(std::make_exception_ptr(e));
            });
        // Disposing only mutes the callbacks: the load goes on and the scene is still entered in
        // gScenes, so it still needs an UnloadScene.
        return Engine::Rx::MakeDisposable([done] { *done = true; });
    });
}

void AssetLoader::LoadScene(const std::string& assetBundleName, LoadSceneMode sceneMode, SceneCallback completedEvent,
                            ErrorCallback errorEvent) {
    // The scene name is the part after the last slash: "Stage/Forest" loads scene "Forest" and is
    // remembered as "stage/forest". A name without a slash is used whole.
    const auto slash = assetBundleName.rfind('/');
    const std::string sceneName = slash == std::string::npos ? assetBundleName : assetBundleName.substr(slash + 1);
    const std::string key = ToLowerAscii(assetBundleName);
    Loader()->LoadScene(
        assetBundleName, sceneName, sceneMode,
        [key, completedEvent](const std::shared_ptr<BundleScene>& scene) {
            // Recorded before the callback runs, so completedEvent can already unload the scene by
            // name. Loading the same bundle again replaces the entry, and the weak pointer does
            // not keep a scene alive.
            gScenes[key] = scene;
            if (completedEvent) completedEvent(scene);
        },
        std::move(errorEvent));
}

void AssetLoader::UnloadScene(const std::string& assetBundleName, bool isUnloadScene, std::function<void()> completedEvent) {
    std::shared_ptr<BundleScene> scene;
    if (auto it = gScenes.find(ToLowerAscii(assetBundleName)); it != gScenes.end()) {
        // The scene may already be gone, or may never have been recorded; the loader then gets
        // null, destroys no scene and still gives up the bundle reference.
        scene = it->second.lock();
        gScenes.erase(it);
    }
    UnloadScene(assetBundleName, scene, isUnloadScene, std::move(completedEvent));
}

void AssetLoader::UnloadScene(const std::string& assetBundleName, const std::shared_ptr<BundleScene>& scene,
                              bool isUnloadScene, std::function<void()> completedEvent) {
    Loader()->UnloadScene(ToLowerAscii(assetBundleName), scene, isUnloadScene, std::move(completedEvent));
}

Engine::Rx::Observable<float> AssetLoader::DownloadAsObservable(std::string assetBundleName,
                                                                RetryHandlingDelegate retryHandlingEvent) {
    return Engine::Rx::Observable<float>([=](Engine::Rx::ObserverPtr<float> down) -> Engine::Rx::Disposable {
        auto* loader = Loader();
        // A bundle cached together with its dependencies is reported as done at once, without an
        // entry or a reference being made for it.
        if (loader->IsAlreadyDownloaded(assetBundleName, true)) {
            down->Next(1.0f);
            down->Completed();
            return Engine::Rx::EmptyDisposable();
        }
        auto done = std::make_shared<bool>(false);
        // Made before Download because the callbacks capture it and may run inside that call, for
        // example when the bundle is already loaded.
        auto ticker = std::make_shared<Engine::Rx::SingleAssignmentDisposable>();
        auto entry = loader->Download(
            assetBundleName,
            [down, done, ticker] {
                if (*done) return;
                *done = true;
                ticker->Dispose();
                down->Next(1.0f);
                down->Completed();
            },
            [down, done, ticker](const AssetBundleException& e) {
                if (*done) return;
                *done = true;
                ticker->Dispose();
                down->Error(std::make_exception_ptr(e));
            },
            retryHandlingEvent);
        // If the request has already ended there is nothing to poll, so no per-frame subscription
        // is made.
        if (!entry || *done) return Engine::Rx::MakeDisposable([done] { *done = true; });
        // Lies outside the 0 to 1 range of TotalProgress, so the first value is passed on even
        // when it is 0.
        auto last = std::make_shared<float>(-1.0f);
        ticker->Set(Engine::Rx::Scheduler::OnEveryUpdate([entry, down, done, last] {
            // Nothing is reported before the fetch starts, and the final 1 is left to the
            // completion callback so that it arrives once.
            if (*done || entry->IsLoadCompleted() || !entry->IsStartLoading) return;
            // While a failure waits for a decision, progress values are held back.
            if (AssetLoader::Exists() && AssetLoader::Loader()->Exception()) return;
            const float p = entry->TotalProgress();
            if (p == *last) return;
            *last = p;
            down->Next(p);
        }));
        // Stops the polling and mutes the callbacks; the download itself goes on, and its
        // reference is dropped by the loader's own completion callback.
        return Engine::Rx::MakeDisposable([done, ticker] {
            *done = true;
            ticker->Dispose();
        });
    });
}

void AssetLoader::UnloadAsset(const std::string& assetBundleName, bool isForceRelease, bool unloadFlag) {
    // Without a live loader nothing is held, so none is created just to unload from it.
    if (gLoader.Alive()) gLoader->Unload(ToLowerAscii(assetBundleName), isForceRelease, unloadFlag);
}

float AssetLoader::DownloadProgress() { return Loader()->DownloadProgress(); }
float AssetLoader::DownloadProgress(const std::string& assetBundleName) { return Loader()->DownloadProgress(assetBundleName); }
bool AssetLoader::IsAlreadyDownloaded(const std::string& assetBundleName, bool isDependencies) {
    return Loader()->IsAlreadyDownloaded(assetBundleName, isDependencies);
}
bool AssetLoader::IsLoading() { return gLoader.Alive() && gLoader->IsLoading(); }
std::optional<AssetBundleException> AssetLoader::Exception() {
    return gLoader.Alive() ? gLoader->Exception() : std::nullopt;
}
// The pointer leads into the loader's own list and must not be used after that loader is
// destroyed.
const CachedAssetList* AssetLoader::GetCachedAssetList() { return gLoader.Alive() ? &gLoader->cachedAssetList() : nullptr; }

Engine::Rx::Observable<Engine::Rx::Unit> AssetLoader::LoadCompletedAsObservable() {
    // The test is repeated each frame after subscription. With no loader alive IsLoading is false,
    // so it fires on the first frame.
    return Engine::Rx::EveryUpdate().First([](const int64_t&) { return !AssetLoader::IsLoading(); }).AsUnitObservable();
}

void AssetLoader::RetryHandling(const AssetBundleException& exception, std::function<void()> retryEvent,
                                std::function<void()> errorEvent, std::function<void()> ignoreEvent,
                                const RetryHandlingDelegate& customRetryHandlingEvent) {
    if (retryEvent && customRetryHandlingEvent) {
        customRetryHandlingEvent(exception, retryEvent, errorEvent, ignoreEvent);
        return;
    }
    // Works on a copy, so a handler may add or remove global handlers during the loop. Each
    // non-empty handler is called with the same actions; OnFetchFailed makes sure that only the
    // first answer counts.
    auto handlers = RetryHandlingEvent();
    if (retryEvent && !handlers.empty()) {
        for (auto& h : handlers)
            if (h) h(exception, retryEvent, errorEvent, ignoreEvent);
        return;
    }
    if (errorEvent) errorEvent();
}

void AssetLoader::Release() {
    // The loader is emptied first and the handle dropped after it, so the next call that needs a
    // loader creates a new component. The registered retry handlers and variants stay.
    if (gLoader.Alive()) gLoader->Release();
    gLoader = {};
}

}  // namespace QK::AssetBundle
