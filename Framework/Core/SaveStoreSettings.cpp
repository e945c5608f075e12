/*
 * Supplies the key text for the save store from an installed provider or, failing that, from a
 * JSON file in the resources folder. Provider, folder and cached text share one function-local
 * static State. The provider is asked on every call and its answer is not cached, while the file
 * is read once until the folder is set again.
 */
#include "Framework/Core/SaveStoreSettings.h"

#include "Engine/Assets/Assets.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <stdexcept>

namespace QK {
namespace {

struct State {
    SaveStoreSettings::KeyProvider provider;
    std::filesystem::path folder;
    // Optional, so that an empty key text in the file still counts as read.
    std::optional<std::string> cachedKey;
};

State& Settings() {
    static State state;
    return state;
}

std::string ReadKeyFromAsset(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("configuration " + file.string() + " not found");
    // With exceptions off, a syntax error yields a discarded value, so the error thrown below can
    // name the file.
    nlohmann::json config = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (config.is_discarded() || !config.is_object()) {
        throw std::runtime_error("configuration " + file.string() + " is not a JSON object");
    }
    auto it = config.find("encryptHashKey");
    if (it == config.end() || !it->is_string()) {
        throw std::runtime_error("configuration " + file.string() + " has no encryptHashKey text");
    }
    return it->get<std::string>();
}

}  // namespace

void SaveStoreSettings::SetEncryptHashKeyProvider(KeyProvider provider) {
    Settings().provider = std::move(provider);
}

void SaveStoreSettings::SetResourcesFolder(const std::filesystem::path& folder) {
    Settings().folder = folder;
    // A text read from the former folder must not be served for the new one.
    Settings().cachedKey.reset();
}

std::filesystem::path SaveStoreSettings::ResourcesFolder() {
    if (!Settings().folder.empty()) return Settings().folder;
    // The same root the configuration assets are fetched from ($TAXI_ASSETS_DIR included), so a
    // tool and the game never read two different key texts.
    return Engine::Assets::Root() / "Resources";
}

std::string SaveStoreSettings::EncryptHashKey() {
    State& s = Settings();
    if (s.provider) return s.provider();
    // Read once and kept, like the configuration asset itself.
    if (!s.cachedKey) s.cachedKey = ReadKeyFromAsset(ResourcesFolder() / (std::string(ConfigName) + ".json"));
    return *s.cachedKey;
}

}  // namespace QK
