// Where the encrypted save store gets its key text: encryptHashKey of the basic configuration
// asset QK.Basic.Config (Assets/Resources/QK.Basic.Config.json), or a provider the app installs.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace QK {

class SaveStoreSettings {
public:
    static constexpr const char* ConfigName = "QK.Basic.Config";
    using KeyProvider = std::function<std::string()>;

    // Replaces the source of the key text (for example the app's loaded BasicConfig); an empty
    // provider goes back to reading the configuration asset.
    static void SetEncryptHashKeyProvider(KeyProvider provider);
    // Folder of the configuration assets; default <assets root>/Resources (Engine::Assets::Root()).
    static void SetResourcesFolder(const std::filesystem::path& folder);
    static std::filesystem::path ResourcesFolder();

    // The key text. Throws std::runtime_error naming the file when the asset is missing or has no
    // encryptHashKey text; the store turns that into its Save/Load errors.
    static std::string EncryptHashKey();
};

}  // namespace QK
