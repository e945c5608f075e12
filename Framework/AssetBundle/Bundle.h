// A loaded bundle: the checked archive of one bundle file, from which assets of every type the
// asset system loads (data assets, templates, textures, sounds, fonts, raw bytes) and scenes
// (multi-root template files) are loaded by name. An entry is unpacked into a private folder under
// the persistent data folder the first time it is loaded, so the engine's own loaders read it
// as a file; Unload removes that folder.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Framework/AssetBundle/BundleFile.h"

namespace QK::AssetBundle {

// The objects a scene from a bundle made (its roots); UnloadScene destroys them.
struct BundleScene {
    std::string name;
    std::vector<Engine::Handle<Engine::GameObject>> roots;
    bool IsLoaded() const { return loaded; }
    bool loaded = false;
};

class Bundle {
public:
    // Checks the file (header, table, bounds); null and *error for a damaged one.
    static std::shared_ptr<Bundle> FromBytes(std::string name, Bytes data, std::string* error);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& name() const { return name_; }
    const BundleArchive& archive() const { return archive_; }
    // An entry by asset name: its full name, its name without the extension, or its file name
    // without the extension ("Crash" finds "Sound/SE/Crash.wav"), compared without regard to case.
    const BundleEntry* FindAsset(std::string_view assetName) const;
    bool Contains(std::string_view assetName) const { return FindAsset(assetName) != nullptr; }
    std::vector<std::string> GetAllAssetNames() const;

    // The asset of that name as a T; null (and *error) when missing, unloaded or unreadable.
    // The same name and type give the same object until Unload(true).
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName, std::string* error = nullptr) {
        Engine::Assets::detail::EnsureJsonLoader<T>();
        return std::static_pointer_cast<T>(LoadAssetErased(std::type_index(typeid(T)), assetName, error));
    }
    std::shared_ptr<void> LoadAssetErased(std::type_index type, std::string_view assetName, std::string* error);

    // Instantiates the scene file of that name (a template, usually { "objects": [...] }) in the
    // running scene; null (and *error) when missing or unreadable.
    std::shared_ptr<BundleScene> LoadScene(std::string_view sceneName, std::string* error = nullptr);
    static void UnloadScene(BundleScene& scene);

    // Forgets the bundle's contents; with unloadAllLoadedObjects also the assets loaded from it
    // (holders keep what they hold). Later loads fail.
    void Unload(bool unloadAllLoadedObjects);
    bool IsUnloaded() const { return unloaded_; }
    bool UnloadedObjects() const { return unloadedObjects_; }

private:
    Bundle() = default;
    std::optional<std::filesystem::path> Unpack(const BundleEntry& entry, std::string* error);
    void RemoveUnpacked();

    std::string name_;
    BundleArchive archive_;
    std::filesystem::path unpackDir_;
    std::map<std::pair<std::string, std::type_index>, std::shared_ptr<void>> loaded_;
    bool unloaded_ = false;
    bool unloadedObjects_ = false;
};

}  // namespace QK::AssetBundle
