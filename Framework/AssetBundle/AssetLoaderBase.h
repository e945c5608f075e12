// The bundle loader: one scene-independent component that fetches the manifest, then works
// through the requested bundles one at a time, a step per frame, dependencies before the bundles
// that need them. Every requested bundle is one reference-counted CachedAssetBundleData shared by
// its requesters; the last release unloads it. A failed fetch blocks the queue until the retry
// decision (retry, critical error: release everything, ignore: drop the bundle) runs. Failures
// reach requesters as AssetBundleException through their error callbacks; nothing is thrown at
// callers. Main thread only; the sources (AssetLoaderSources.h) differ only in how they fetch.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "Engine/Core/Component.h"
#include "Framework/AssetBundle/Bundle.h"
#include "Framework/AssetBundle/CustomAssetBundleManifest.h"

namespace QK::AssetBundle {

enum class ErrorType : std::int32_t { None = 0, NotFound = 1, Null = 2, Timeout = 3, NotConnected = 4 };
const char* ToString(ErrorType type);

// Its message is the empty text; the type says what went wrong.
class AssetBundleException : public std::exception {
public:
    explicit AssetBundleException(ErrorType type) : type_(type) {}
    ErrorType Type() const { return type_; }
    const char* what() const noexcept override { return ""; }

private:
    ErrorType type_;
};

enum class LoadSceneMode { Single, Additive };

// The application's decision point: it must eventually run exactly one of the three actions.
using RetryHandlingDelegate = std::function<void(const AssetBundleException& exception, std::function<void()> retryEvent,
                                                 std::function<void()> criticalErrorEvent, std::function<void()> ignoreEvent)>;
using ManifestLoadedDelegate = std::function<void()>;
using BundleCallback = std::function<void(const std::shared_ptr<Bundle>&)>;
using ErrorCallback = std::function<void(const AssetBundleException&)>;
using AssetCallback = std::function<void(const std::shared_ptr<void>&)>;
using AssetsCallback = std::function<void(const std::vector<std::shared_ptr<void>>&)>;
using SceneCallback = std::function<void(const std::shared_ptr<BundleScene>&)>;

// One requested bundle.
class CachedAssetBundleData {
public:
    std::shared_ptr<Bundle> assetBundle;
    std::vector<BundleCallback> CompletedEvent;
    std::vector<ErrorCallback> ErrorEvent;
    bool isError = false;
    std::vector<std::shared_ptr<CachedAssetBundleData>> dependenciesAssets;
    std::string AssetBundleName;
    std::int32_t ReferenceCount = 1;
    RetryHandlingDelegate RetryHandlingEvent;
    bool IsStartLoading = false;
    float Progress = 0.0f;

    bool IsLoadCompleted() const { return assetBundle != nullptr; }
    bool IsError() const { return isError; }
    bool IsReleased() const { return ReferenceCount <= 0; }
    // 1 when loaded; 0 before fetching starts; else the mean of the dependencies' and its own progress.
    float TotalProgress() const;

    // One more holder: called back at once when loaded, else queued.
    void Register(BundleCallback completed, ErrorCallback error);
    // Stores the bundle and calls the waiting requesters once.
    void SetAssetBundle(std::shared_ptr<Bundle> bundle);
    // Marks the entry failed and calls the waiting error callbacks (if any requester still waits).
    void Fail(const AssetBundleException& e);
    // Drops one holder (or all, forced); when none is left, releases the dependencies, unloads the
    // bundle and returns every entry the chain freed (this one first).
    std::vector<CachedAssetBundleData*> Release(bool unloadFlag, bool isForceRelease);
};
using CachedAssetList = std::list<std::shared_ptr<CachedAssetBundleData>>;

class AssetLoaderBase : public Engine::Component {
public:
    static constexpr const char* ManifestBundleName = "AssetBundleManifest";
    // One-shot callbacks run on the next frame once the manifest is loaded.
    static std::vector<ManifestLoadedDelegate>& ManifestLoadedEvent();

    ~AssetLoaderBase() override;

    virtual bool IsLoading() const;
    virtual const std::optional<AssetBundleException>& Exception() const { return exception_; }
    virtual void SetException(std::optional<AssetBundleException> e) { exception_ = std::move(e); }

    // An asset of a type from a bundle; without an asset name, the asset named like the bundle
    // name's last path segment.
    virtual void Load(std::type_index type, const std::string& assetBundleName, const std::string& assetName,
                      bool isAutoUnload, AssetCallback completedEvent, ErrorCallback errorEvent,
                      RetryHandlingDelegate retryHandlingEvent);
    virtual void Load(std::type_index type, const std::string& assetBundleName, bool isAutoUnload,
                      AssetCallback completedEvent, ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent);
    // Several assets in the order of the names (the bundle-backed sources).
    virtual void Load(std::type_index type, const std::string& assetBundleName, const std::vector<std::string>& assetNames,
                      bool isAutoUnload, AssetsCallback completedEvent, ErrorCallback errorEvent,
                      RetryHandlingDelegate retryHandlingEvent);
    virtual void LoadScene(const std::string& assetBundleName, const std::string& sceneName, LoadSceneMode sceneMode,
                           SceneCallback completedEvent, ErrorCallback errorEvent);
    virtual void LoadManifest(const std::string& url, BundleCallback completedEvent, ErrorCallback errorEvent) = 0;
    virtual void LoadCustomManifest(const std::string& url,
                                    std::function<void(std::shared_ptr<CustomAssetBundleManifest>)> completedEvent,
                                    ErrorCallback errorEvent) = 0;
    virtual void LoadBundle(const std::shared_ptr<CachedAssetBundleData>& cachedAssetData, BundleCallback completedEvent,
                            ErrorCallback errorEvent) = 0;
    virtual void Initialize(std::function<void()> completedEvent, ErrorCallback errorEvent);
    virtual void UnloadScene(const std::string& assetBundleName, const std::shared_ptr<BundleScene>& scene,
                             bool isUnloadScene, std::function<void()> completedEvent);
    virtual std::shared_ptr<CachedAssetBundleData> Download(const std::string& assetBundleName,
                                                            std::function<void()> completedEvent, ErrorCallback errorEvent,
                                                            RetryHandlingDelegate retryHandlingEvent);
    virtual float DownloadProgress() const;
    virtual float DownloadProgress(const std::string& assetBundleName) const;
    virtual bool IsAlreadyDownloaded(const std::string& assetBundleName, bool isDependencies) const;
    // Force-releases every entry, clears the list, drops the manifest and the pending callbacks.
    virtual void Release();

    void Unload(const std::string& name, bool isForceRelease, bool unloadFlag);

    const CachedAssetList& cachedAssetList() const { return cachedAssetList_; }
    const std::shared_ptr<CustomAssetBundleManifest>& assetBundleManifest() const { return assetBundleManifest_; }
    const std::shared_ptr<CachedAssetBundleData>& loadingAsset() const { return loadingAsset_; }

    void Update() override;

    // The bundle-backed loads behind Load and LoadScene (the sources defer their calls to these).
    std::shared_ptr<CachedAssetBundleData> Request(const std::string& assetBundleName, BundleCallback completedEvent,
                                                   ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent);
    void LoadFile(std::type_index type, const std::string& assetBundleName, const std::string& assetName,
                  bool isAutoUnload, AssetCallback completedEvent, ErrorCallback errorEvent,
                  RetryHandlingDelegate retryHandlingEvent);
    void LoadFiles(std::type_index type, const std::string& assetBundleName, const std::vector<std::string>& assetNames,
                   bool isAutoUnload, AssetsCallback completedEvent, ErrorCallback errorEvent,
                   RetryHandlingDelegate retryHandlingEvent);
    void LoadSceneFile(const std::string& assetBundleName, const std::string& sceneName, LoadSceneMode sceneMode,
                       SceneCallback completedEvent, ErrorCallback errorEvent);

protected:
    // Destroys the component's object (the sources call it from Release after the base's work).
    void DestroySelf();
    // The location a bundle is fetched from (and cached at).
    static std::optional<std::string> BundleLocation(const std::string& assetBundleName);

    std::shared_ptr<CustomAssetBundleManifest> assetBundleManifest_;
    CachedAssetList cachedAssetList_;
    std::shared_ptr<CachedAssetBundleData> loadingAsset_;
    std::shared_ptr<CachedAssetBundleData> previousAsset_;
    std::optional<AssetBundleException> exception_;
    bool started_ = false;
    // Pending frame callbacks of scene loads (run on the first frame the load is done).
    std::vector<std::function<bool()>> framePolls_;
    std::uint64_t releaseGeneration_ = 0;

private:
    void StartNext();
    void OnFetched(const std::shared_ptr<CachedAssetBundleData>& entry, bool wasCached, const std::shared_ptr<Bundle>& bundle);
    void OnFetchFailed(const std::shared_ptr<CachedAssetBundleData>& entry, const AssetBundleException& e);
    std::shared_ptr<CachedAssetBundleData> FindEntry(const std::string& name) const;
    std::vector<std::string> requesting_;  // bundles whose Request is running (lower case)
};

}  // namespace QK::AssetBundle
