// The static entry point of the bundle loader: it creates the loader component of the configured
// load type on first use and offers callback and stream forms of every load. AssetBundleLog is
// the loader's own framework log ("QK.AssetBundle.AssetBundleLog", recorded only in debug builds).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Rx/Rx.h"
#include "Framework/AssetBundle/AssetLoaderBase.h"
#include "Framework/Core/QKDebug.h"

namespace QK::AssetBundle {

class AssetBundleLog {
public:
    static QKDebug& Log();
    static void Succeeded(const std::string& assetBundleName, const std::string& assetName = {}, bool isAlreadyLoaded = false);
    static void Error(const std::string& error, const std::string& assetBundleName, const std::string& assetName = {});
    template <class... A> static void Format(std::string_view format, const A&... args) { Log().AddLogFormat(format, args...); }
    static void Add(std::string_view text) { Log().AddLog(text); }
    static void AddLine() { Log().AddLine(); }
    static void LogKey(std::string_view key, std::string_view text) { Log().AddKey(key, text); }
    // Drops the log object, so that the next line starts a new one.
    static void Clear();
    static std::string Output() { return Log().Output(); }
};

class AssetLoader {
public:
    // The component of the configured load type, created on first use (needs a running runtime).
    static AssetLoaderBase* Loader();
    static bool Exists();
    // Variant names tried by the built-in-resources source.
    static std::vector<std::string>& Variants();
    static std::vector<RetryHandlingDelegate>& RetryHandlingEvent();

    static void Initialize(std::function<void()> completedEvent, ErrorCallback errorEvent);

    template <class T>
    static Engine::Rx::Observable<std::shared_ptr<T>> LoadAsObservable(std::string assetBundleName, std::string assetName,
                                                                       bool isAutoUnload = false,
                                                                       RetryHandlingDelegate retryHandlingEvent = {}) {
        Engine::Assets::detail::EnsureJsonLoader<T>();
        return Erased<T>([=](AssetCallback ok, ErrorCallback err) {
            Loader()->Load(std::type_index(typeid(T)), assetBundleName, assetName, isAutoUnload, ok, err, retryHandlingEvent);
        });
    }
    template <class T>
    static Engine::Rx::Observable<std::shared_ptr<T>> LoadAsObservable(std::string assetBundleName, bool isAutoUnload = false,
                                                                       RetryHandlingDelegate retryHandlingEvent = {}) {
        Engine::Assets::detail::EnsureJsonLoader<T>();
        return Erased<T>([=](AssetCallback ok, ErrorCallback err) {
            Loader()->Load(std::type_index(typeid(T)), assetBundleName, isAutoUnload, ok, err, retryHandlingEvent);
        });
    }
    template <class T>
    static Engine::Rx::Observable<std::vector<std::shared_ptr<T>>> LoadAsObservable(
        std::string assetBundleName, std::vector<std::string> assetNames, bool isAutoUnload = true,
        RetryHandlingDelegate retryHandlingEvent = {}) {
        using List = std::vector<std::shared_ptr<T>>;
        Engine::Assets::detail::EnsureJsonLoader<T>();
        return Engine::Rx::Observable<List>([=](Engine::Rx::ObserverPtr<List> down) {
            auto done = std::make_shared<bool>(false);
            Loader()->Load(
                std::type_index(typeid(T)), assetBundleName, assetNames, isAutoUnload,
                [down, done](const std::vector<std::shared_ptr<void>>& assets) {
                    if (*done) return;
                    *done = true;
                    List out;
                    for (const auto& a : assets) out.push_back(std::static_pointer_cast<T>(a));
                    down->Next(out);
                    down->Completed();
                },
                [down, done](const AssetBundleException& e) {
                    if (*done) return;
                    *done = true;
                    down->Error(std::make_exception_ptr(e));
                },
                retryHandlingEvent);
            return Engine::Rx::MakeDisposable([done] { *done = true; });
        });
    }
    static Engine::Rx::Observable<std::shared_ptr<BundleScene>> LoadSceneAsObservable(
        std::string assetBundleName, LoadSceneMode sceneMode = LoadSceneMode::Additive);
    // Total progress values while fetching, then 1 and completion.
    static Engine::Rx::Observable<float> DownloadAsObservable(std::string assetBundleName,
                                                              RetryHandlingDelegate retryHandlingEvent = {});
    static void LoadScene(const std::string& assetBundleName, LoadSceneMode sceneMode, SceneCallback completedEvent,
                          ErrorCallback errorEvent);
    static void UnloadScene(const std::string& assetBundleName, const std::shared_ptr<BundleScene>& scene,
                            bool isUnloadScene = true, std::function<void()> completedEvent = {});
    // The same for the scene last loaded from that bundle through LoadScene / LoadSceneAsObservable.
    static void UnloadScene(const std::string& assetBundleName, bool isUnloadScene = true,
                            std::function<void()> completedEvent = {});
    static void UnloadAsset(const std::string& assetBundleName, bool isForceRelease = false, bool unloadFlag = false);
    static float DownloadProgress();
    static float DownloadProgress(const std::string& assetBundleName);
    static bool IsAlreadyDownloaded(const std::string& assetBundleName, bool isDependencies = true);
    static bool IsLoading();
    static std::optional<AssetBundleException> Exception();
    static const CachedAssetList* GetCachedAssetList();
    // Fires once, on the first frame on which nothing is loading.
    static Engine::Rx::Observable<Engine::Rx::Unit> LoadCompletedAsObservable();
    // The request's own handler if given, else the global ones; with no retry action or no handler
    // at all, the error action runs.
    static void RetryHandling(const AssetBundleException& exception, std::function<void()> retryEvent,
                              std::function<void()> errorEvent, std::function<void()> ignoreEvent,
                              const RetryHandlingDelegate& customRetryHandlingEvent);
    static void Release();
    static void SetVariant(const std::string&) {}

private:
    template <class T>
    static Engine::Rx::Observable<std::shared_ptr<T>> Erased(std::function<void(AssetCallback, ErrorCallback)> start) {
        return Engine::Rx::Observable<std::shared_ptr<T>>([start](Engine::Rx::ObserverPtr<std::shared_ptr<T>> down) {
            auto done = std::make_shared<bool>(false);
            start(
                [down, done](const std::shared_ptr<void>& asset) {
                    if (*done) return;
                    *done = true;
                    down->Next(std::static_pointer_cast<T>(asset));
                    down->Completed();
                },
                [down, done](const AssetBundleException& e) {
                    if (*done) return;
                    *done = true;
                    down->Error(std::make_exception_ptr(e));
                });
            return Engine::Rx::MakeDisposable([done] { *done = true; });
        });
    }
};

}  // namespace QK::AssetBundle
