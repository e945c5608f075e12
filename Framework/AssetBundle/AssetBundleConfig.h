// Where bundles live: the configuration asset "QK.AssetBundle.Config", the rules that turn a bundle
// name into a location (AssetBundleUtil) and the joining of location texts (StringExtensions).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Assets/JsonReader.h"

namespace QK::AssetBundle {

enum class LoadType : std::int32_t { Network = 0, StreamingAssets = 1, ResourcesLoad = 2 };

class AssetBundleConfig {
public:
    static constexpr const char* ConfigName = "QK.AssetBundle.Config";

    // The cached asset, or null when it cannot be fetched (logged once).
    static std::shared_ptr<const AssetBundleConfig> Instance();
    static void Drop();
    static void Override(std::shared_ptr<const AssetBundleConfig> config);

    // The asset's values; the defaults of a new asset without one.
    static AssetBundle::LoadType LoadType();
    static std::string AssetBundleFolderName();
    static std::string DefaultServerAddress();
    static float TimeOutSeconds();
    static std::string FilenameExtension();
    static std::string CustomManifestExtension();
    // The run-time asset version; while empty or unset it reads as defaultAssetVersion.
    static std::string AssetVersion();
    static void SetAssetVersion(std::string version);

    AssetBundle::LoadType loadType = AssetBundle::LoadType::Network;
    std::string assetBundleFolderName;
    std::string defaultServerAddress;
    float timeOutSeconds = 0.0f;
    std::string defaultAssetVersion;
    std::string filenameExtension;
    std::string customManifestExtension;
};

void ReadJson(Engine::JsonReader& r, AssetBundleConfig& out);

// The players bundles are built for.
enum class RuntimePlatform { OSXPlayer, WindowsPlayer, IPhonePlayer, Android, WebGLPlayer, LinuxPlayer, Other };

class AssetBundleUtil {
public:
    // "OSX", "Windows", "iOS", "Android", "WebGL", "Linux"; nothing for another platform.
    static std::optional<std::string> PlatformFolderFor(RuntimePlatform platform);
    static std::optional<std::string> PlatformFolderForAssetBundles();
    // The running player (LinuxPlayer here); tools building for another platform set it.
    static RuntimePlatform CurrentPlatform();
    static void SetCurrentPlatform(RuntimePlatform platform);
    static std::optional<RuntimePlatform> ParsePlatformFolder(std::string_view folder);

    // The run-time bundle server base; unset at first use it takes defaultServerAddress and keeps it.
    static std::string ResourceServerAddress();
    static void SetResourceServerAddress(std::string address);
    // The base location of the bundles and the manifest, built on first use by the load type;
    // nothing without the configuration asset.
    static std::optional<std::string> PlatformBaseUrl();
    // UrlCombine(PlatformBaseUrl, "Custom<platform>Manifest" + customManifestExtension).
    static std::optional<std::string> ManifestUrl();
    // Lower-cased name + filenameExtension, and its location under PlatformBaseUrl.
    static std::string BundleFileName(std::string_view bundleName);
    static std::optional<std::string> BundleUrl(std::string_view bundleName);

    // The application's folders: its data (the assets root), streaming assets (<assets>/StreamingAssets)
    // and the persistent data folder that holds the bundle cache (the preference storage's folder).
    static std::filesystem::path DataPath();
    static std::filesystem::path StreamingAssetsPath();
    static std::filesystem::path PersistentDataPath();
    static void SetPersistentDataPath(std::filesystem::path path);

    // Forgets the computed locations and the run-time server address and asset version (tests,
    // tools, a new configuration); the current platform and the data folder stay as set.
    static void Reset();
};

class StringExtensions {
public:
    static std::string UrlCombine(std::string_view url, std::string_view path) { return Combine(url, path, "/"); }
    static std::string PathCombine(std::string_view url, std::string_view path) { return Combine(url, path, "\\"); }
    // Empty if any argument is empty; one delimiter at the joint.
    static std::string Combine(std::string_view url, std::string_view path, std::string_view delimiter);
};

}  // namespace QK::AssetBundle

template <>
struct Engine::JsonEnumNames<QK::AssetBundle::LoadType> {
    static constexpr std::pair<std::string_view, QK::AssetBundle::LoadType> names[] = {
        {"Network", QK::AssetBundle::LoadType::Network},
        {"StreamingAssets", QK::AssetBundle::LoadType::StreamingAssets},
        {"ResourcesLoad", QK::AssetBundle::LoadType::ResourcesLoad}};
};
