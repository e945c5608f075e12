// The loader's sources, which differ only in where and how they fetch:
// - AssetLoaderFromUnityWebRequest: bundles from the bundle server over the engine's web requests,
//   through the version cache (load type Network);
// - AssetLoaderFromWWW: the same server fetch with the older fetch's result rules (no load type);
// - AssetLoaderFromStreamingAssets: bundle files from the streaming-assets folder, uncached
//   (load type StreamingAssets);
// - AssetLoaderFromResources: no bundles, assets straight from the built-in resources with the
//   variant search (load type ResourcesLoad).
// Each keeps its one instance on its own object that survives scene changes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Net/WebRequest.h"
#include "Framework/AssetBundle/AssetLoaderBase.h"

namespace QK::AssetBundle {

// Adds the deferral of every request until the manifest is loaded (the bundle-backed sources).
class OptimizedAssetLoaderBase : public AssetLoaderBase {
public:
    using AssetLoaderBase::Load;
    void Load(std::type_index type, const std::string& assetBundleName, const std::string& assetName, bool isAutoUnload,
              AssetCallback completedEvent, ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) override;
    void Load(std::type_index type, const std::string& assetBundleName, bool isAutoUnload, AssetCallback completedEvent,
              ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) override;
    void Load(std::type_index type, const std::string& assetBundleName, const std::vector<std::string>& assetNames,
              bool isAutoUnload, AssetsCallback completedEvent, ErrorCallback errorEvent,
              RetryHandlingDelegate retryHandlingEvent) override;
    void LoadScene(const std::string& assetBundleName, const std::string& sceneName, LoadSceneMode sceneMode,
                   SceneCallback completedEvent, ErrorCallback errorEvent) override;
};

class AssetLoaderFromUnityWebRequest : public OptimizedAssetLoaderBase {
public:
    static constexpr const char* TypeFullName = "QK.AssetBundle.AssetLoaderFromUnityWebRequest";
    static AssetLoaderFromUnityWebRequest* CreateInstance();
    static AssetLoaderFromUnityWebRequest* Instance();

    ~AssetLoaderFromUnityWebRequest() override;
    void LoadManifest(const std::string& url, BundleCallback completedEvent, ErrorCallback errorEvent) override;
    void LoadCustomManifest(const std::string& url,
                            std::function<void(std::shared_ptr<CustomAssetBundleManifest>)> completedEvent,
                            ErrorCallback errorEvent) override;
    void LoadBundle(const std::shared_ptr<CachedAssetBundleData>& cachedAssetData, BundleCallback completedEvent,
                    ErrorCallback errorEvent) override;
    void Release() override;
    void Update() override;

    // The platform manifest's location: url + "?t=" + the local time as yyyyMMddHHmmss.
    static std::string ManifestRequestUrl(const std::string& url);

protected:
    // The error type of a failed exchange: NotFound while the device has connectivity, else NotConnected.
    static ErrorType FailureType();
    virtual const char* SourceName() const { return TypeFullName; }

private:
    struct Fetch {
        Engine::Net::RequestId id = 0;
        std::uint64_t received = 0, total = 0;
        std::uint64_t lastReceived = 0;
        float lastProgress = 0.0f;
        float stallSeconds = 0.0f;
        bool done = false;
        Engine::Net::Response response;
    };
    void CancelFetches();
    std::vector<std::shared_ptr<Fetch>> fetches_;
};

class AssetLoaderFromWWW : public AssetLoaderFromUnityWebRequest {
public:
    static constexpr const char* TypeFullName = "QK.AssetBundle.AssetLoaderFromWWW";
    static AssetLoaderFromWWW* CreateInstance();
    static AssetLoaderFromWWW* Instance();
    void Release() override;

protected:
    const char* SourceName() const override { return TypeFullName; }
};

class AssetLoaderFromStreamingAssets : public OptimizedAssetLoaderBase {
public:
    static constexpr const char* TypeFullName = "QK.AssetBundle.AssetLoaderFromStreamingAssets";
    static AssetLoaderFromStreamingAssets* CreateInstance();
    static AssetLoaderFromStreamingAssets* Instance();

    void LoadManifest(const std::string& url, BundleCallback completedEvent, ErrorCallback errorEvent) override;
    void LoadCustomManifest(const std::string& url,
                            std::function<void(std::shared_ptr<CustomAssetBundleManifest>)> completedEvent,
                            ErrorCallback errorEvent) override;
    void LoadBundle(const std::shared_ptr<CachedAssetBundleData>& cachedAssetData, BundleCallback completedEvent,
                    ErrorCallback errorEvent) override;
    bool IsAlreadyDownloaded(const std::string& assetBundleName, bool isDependencies) const override;
    void Release() override;
};

class AssetLoaderFromResources : public AssetLoaderBase {
public:
    static constexpr const char* TypeFullName = "QK.AssetBundle.AssetLoaderFromResources";
    static AssetLoaderFromResources* CreateInstance();
    static AssetLoaderFromResources* Instance();

    using AssetLoaderBase::Load;
    void Load(std::type_index type, const std::string& assetBundleName, const std::string& assetName, bool isAutoUnload,
              AssetCallback completedEvent, ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) override;
    void Load(std::type_index type, const std::string& assetBundleName, bool isAutoUnload, AssetCallback completedEvent,
              ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) override;
    void Load(std::type_index type, const std::string& assetBundleName, const std::vector<std::string>& assetNames,
              bool isAutoUnload, AssetsCallback completedEvent, ErrorCallback errorEvent,
              RetryHandlingDelegate retryHandlingEvent) override;
    void LoadScene(const std::string& assetBundleName, const std::string& sceneName, LoadSceneMode sceneMode,
                   SceneCallback completedEvent, ErrorCallback errorEvent) override;
    void UnloadScene(const std::string& assetBundleName, const std::shared_ptr<BundleScene>& scene, bool isUnloadScene,
                     std::function<void()> completedEvent) override;
    void LoadManifest(const std::string&, BundleCallback, ErrorCallback) override {}
    void LoadCustomManifest(const std::string&, std::function<void(std::shared_ptr<CustomAssetBundleManifest>)>,
                            ErrorCallback) override {}
    void LoadBundle(const std::shared_ptr<CachedAssetBundleData>&, BundleCallback, ErrorCallback) override {}
    void Initialize(std::function<void()> completedEvent, ErrorCallback errorEvent) override;
    std::shared_ptr<CachedAssetBundleData> Download(const std::string& assetBundleName, std::function<void()> completedEvent,
                                                    ErrorCallback errorEvent, RetryHandlingDelegate retryHandlingEvent) override;
    float DownloadProgress(const std::string&) const override { return 1.0f; }
    bool IsAlreadyDownloaded(const std::string&, bool) const override { return false; }
    bool IsLoading() const override { return pendingLoads_ > 0; }
    void Release() override;

    void LoadResources(std::type_index type, const std::string& resourcePath, AssetCallback completedEvent,
                       ErrorCallback errorEvent, std::size_t variantIndex = 0);
    // The next path of the variant search after `path` failed, and the variant index it uses.
    // For a/b with the variants hd, sd: a/b, a.hd/b, a/b.hd, a/b, a.sd/b, a/b.sd, a/b, then nothing.
    static std::optional<std::pair<std::string, std::size_t>> NextVariantPath(const std::string& path,
                                                                              const std::vector<std::string>& variants,
                                                                              std::size_t variantIndex);
    static int PendingLoads() { return pendingLoads_; }

private:
    static inline int pendingLoads_ = 0;
};

}  // namespace QK::AssetBundle
