/*
 * Turns bundle names into file or network locations, using a configuration asset plus a few values
 * set at run time. Configuration values come from the cached asset when there is one and from a
 * default-constructed object otherwise, while one static state holds the run-time version, server
 * address, platform and persistent folder. The base URL and the platform folder are computed on
 * first use and then kept, so a later change of version, address or configuration reaches the URLs
 * once Reset or SetCurrentPlatform has dropped the stored base. Manifest and bundle URLs are that
 * base joined to a file name with a single slash.
 */
#include "Framework/AssetBundle/AssetBundleConfig.h"

#include "Engine/Assets/Assets.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Core/ConfigAsset.h"

namespace QK::AssetBundle {

void ReadJson(Engine::JsonReader& r, AssetBundleConfig& out) {
    r.Optional("loadType", out.loadType);
    r.Optional("assetBundleFolderName", out.assetBundleFolderName);
    r.Optional("defaultServerAddress", out.defaultServerAddress);
    r.Optional("timeOutSeconds", out.timeOutSeconds);
    r.Optional("defaultAssetVersion", out.defaultAssetVersion);
    r.Optional("filenameExtension", out.filenameExtension);
    r.Optional("customManifestExtension", out.customManifestExtension);
    // The check runs after the reads, so it also covers a value they left untouched; zero is
    // accepted.
    if (out.timeOutSeconds < 0) r.FailAt("timeOutSeconds", "must not be negative");
}

namespace {
struct UtilState {
    std::string assetVersion;
    std::optional<std::string> serverAddress;
    // The outer optional says whether the value has been worked out, the inner one whether there
    // is a result, so a known absence is remembered too.
    std::optional<std::optional<std::string>> baseUrl;
    std::optional<std::optional<std::string>> platformFolder;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::filesystem::path persistentDataPath;
};
UtilState& State() {
    static UtilState s;
    return s;
}
// The local shared pointer ends with the call, so the reference is good only while something else
// still owns the asset; the accessors below copy the field out in the same expression.
const AssetBundleConfig& Values() {
    static const AssetBundleConfig defaults;
    auto c = AssetBundleConfig::Instance();
    return c ? *c : defaults;
}
}  // namespace

std::shared_ptr<const AssetBundleConfig> AssetBundleConfig::Instance() { return CachedConfig<AssetBundleConfig>::Find(); }
void AssetBundleConfig::Drop() { CachedConfig<AssetBundleConfig>::Drop(); }
void AssetBundleConfig::Override(std::shared_ptr<const AssetBundleConfig> config) {
    CachedConfig<AssetBundleConfig>::Override(std::move(config));
}

LoadType AssetBundleConfig::LoadType() { return Values().loadType; }
std::string AssetBundleConfig::AssetBundleFolderName() { return Values().assetBundleFolderName; }
std::string AssetBundleConfig::DefaultServerAddress() { return Values().defaultServerAddress; }
float AssetBundleConfig::TimeOutSeconds() { return Values().timeOutSeconds; }
std::string AssetBundleConfig::FilenameExtension() { return Values().filenameExtension; }
std::string AssetBundleConfig::CustomManifestExtension() { return Values().customManifestExtension; }
// An empty version counts as unset, so SetAssetVersion("") returns to the configured default.
std::string AssetBundleConfig::AssetVersion() {
    const auto& v = State().assetVersion;
    return v.empty() ? Values().defaultAssetVersion : v;
}
void AssetBundleConfig::SetAssetVersion(std::string version) { State().assetVersion = std::move(version); }

std::optional<std::string> AssetBundleUtil::PlatformFolderFor(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::OSXPlayer: return "OSX";
        case RuntimePlatform::WindowsPlayer: return "Windows";
        case RuntimePlatform::IPhonePlayer: return "iOS";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::WebGLPlayer: return "WebGL";
        case RuntimePlatform::LinuxPlayer: return "Linux";
        case RuntimePlatform::Other: break;
    }
    return std::nullopt;
}

// Inverts PlatformFolderFor by trying the listed platforms, which keeps the folder names in one
// place. The match is case-sensitive: "iOS" gives IPhonePlayer, "ios" gives nothing. A new
// platform has to be added to this list as well as to the switch.
std::optional<RuntimePlatform> AssetBundleUtil::ParsePlatformFolder(std::string_view folder) {
    for (auto p : {RuntimePlatform::OSXPlayer, RuntimePlatform::WindowsPlayer, RuntimePlatform::IPhonePlayer,
                   RuntimePlatform::Android, RuntimePlatform::WebGLPlayer, RuntimePlatform::LinuxPlayer}) {
        if (PlatformFolderFor(p) == folder) return p;
    }
    return std::nullopt;
}

std::optional<std::string> AssetBundleUtil::PlatformFolderForAssetBundles() {
    auto& s = State();
    // Storing an empty result still fills the outer optional, so RuntimePlatform::Other is
    // resolved once and then reads as nothing.
    if (!s.platformFolder) s.platformFolder = PlatformFolderFor(s.platform);
    return *s.platformFolder;
}

RuntimePlatform AssetBundleUtil::CurrentPlatform() { return State().platform; }
// Both stored values depend on the platform, since the base URL ends with its folder; keeping
// either would go on producing locations for the previous platform.
void AssetBundleUtil::SetCurrentPlatform(RuntimePlatform platform) {
    State().platform = platform;
    State().platformFolder.reset();
    State().baseUrl.reset();
}

std::string AssetBundleUtil::ResourceServerAddress() {
    auto& s = State();
    // The test is on the optional and not on the text, so an address set to empty text stays
    // empty, unlike an empty asset version.
    if (!s.serverAddress) s.serverAddress = AssetBundleConfig::DefaultServerAddress();
    return *s.serverAddress;
}
void AssetBundleUtil::SetResourceServerAddress(std::string address) { State().serverAddress = std::move(address); }

std::optional<std::string> AssetBundleUtil::PlatformBaseUrl() {
    auto& s = State();
    // A stored "no configuration" result is returned here as well, so a configuration that arrives
    // later is not noticed until the stored base is dropped.
    if (s.baseUrl) return *s.baseUrl;
    auto config = AssetBundleConfig::Instance();
    std::optional<std::string> url;
    if (config) {
        const std::string folder = config->assetBundleFolderName;
        const std::string version = AssetBundleConfig::AssetVersion();
        const std::string platform = PlatformFolderForAssetBundles().value_or("");
        switch (config->loadType) {
            case LoadType::Network:
                // Address and folder are joined without a separator, so the address has to bring
                // its own trailing slash: "base/" with folder "Bundles", version "3" and Linux
                // gives "base/Bundles/3/Linux".
                url = ResourceServerAddress() + folder + "/" + version + "/" + platform;
                break;
            case LoadType::StreamingAssets:
                url = StreamingAssetsPath().string() + "/" + folder + "/" + version + "/" + platform;
                break;
            case LoadType::ResourcesLoad: {
                std::string data = DataPath().string();
                std::string replaced;
                const std::string what = "Assets";
                std::size_t at = 0;
                for (std::size_t hit; (hit = data.find(what, at)) != std::string::npos; at = hit + what.size())
                    replaced += data.substr(at, hit - at) + folder;
                replaced += data.substr(at);
                url = "file://" + replaced + "/" + version + "/" + platform;
                break;
            }
        }
    }
    s.baseUrl = url;
    return url;
}

std::optional<std::string> AssetBundleUtil::ManifestUrl() {
    auto base = PlatformBaseUrl();
    if (!base) return std::nullopt;
    // For Linux and the extension ".json" the file is "CustomLinuxManifest.json". Without a
    // platform folder the base already ends in a slash, and UrlCombine adds no second one.
    return StringExtensions::UrlCombine(*base, "Custom" + PlatformFolderForAssetBundles().value_or("") + "Manifest" +
                                                   AssetBundleConfig::CustomManifestExtension());
}

// Lower-cases ASCII letters only, independent of the locale, and appends the extension as
// configured: "UI/Main" with ".bundle" gives "ui/main.bundle".
std::string AssetBundleUtil::BundleFileName(std::string_view bundleName) {
    std::string out(bundleName);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out + AssetBundleConfig::FilenameExtension();
}

std::optional<std::string> AssetBundleUtil::BundleUrl(std::string_view bundleName) {
    auto base = PlatformBaseUrl();
    if (!base) return std::nullopt;
    return StringExtensions::UrlCombine(*base, BundleFileName(bundleName));
}

std::filesystem::path AssetBundleUtil::DataPath() { return Engine::Assets::Root(); }
std::filesystem::path AssetBundleUtil::StreamingAssetsPath() { return Engine::Assets::Root() / "StreamingAssets"; }
// An explicitly set path wins, then the folder of open preferences, then the default folder. The
// fallback is not stored, so the answer can change once the preferences are opened.
std::filesystem::path AssetBundleUtil::PersistentDataPath() {
    auto& s = State();
    if (!s.persistentDataPath.empty()) return s.persistentDataPath;
    auto& prefs = Engine::Prefs::Instance();
    return prefs.IsOpen() ? prefs.Folder() : Engine::Prefs::DefaultFolder();
}
void AssetBundleUtil::SetPersistentDataPath(std::filesystem::path path) { State().persistentDataPath = std::move(path); }

void AssetBundleUtil::Reset() {
    auto& s = State();
    // Saved ahead of the whole-state assignment, so a field added to UtilState is cleared by Reset
    // unless it is carried over here too.
    const auto path = s.persistentDataPath;
    const auto platform = s.platform;
    s = UtilState{};
    s.persistentDataPath = path;
    s.platform = platform;
}

// With "/" as delimiter, "a/" and "/b", "a/" and "b", "a" and "/b", and "a" and "b" each give
// "a/b".
std::string StringExtensions::Combine(std::string_view url, std::string_view path, std::string_view delimiter) {
    if (url.empty() || path.empty() || delimiter.empty()) return {};
    // The size test comes first because the unsigned subtraction would wrap for a url shorter than
    // the delimiter.
    const bool urlEnds = url.size() >= delimiter.size() && url.substr(url.size() - delimiter.size()) == delimiter;
    const bool pathStarts = path.substr(0, delimiter.size()) == delimiter;
    if (urlEnds && pathStarts) return std::string(url) + std::string(path.substr(1));
    if (urlEnds || pathStarts) return std::string(url) + std::string(path);
    return std::string(url) + std::string(delimiter) + std::string(path);
}

}  // namespace QK::AssetBundle
