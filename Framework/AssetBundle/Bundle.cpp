/*
 * Loads assets and scenes by name out of one bundle archive held in memory. A load resolves the
 * name to an archive entry, looks for an earlier result, then writes the entry to a private folder
 * on disk and hands that file to the template parser or the engine's asset loaders. A scene takes
 * the same path as a template and is then instantiated. Unloading sets a flag that makes later
 * loads fail and deletes the folder, which the destructor does too.
 */
#include "Framework/AssetBundle/Bundle.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "Engine/Templates/Templates.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"

namespace fs = std::filesystem;

namespace QK::AssetBundle {

std::shared_ptr<Bundle> Bundle::FromBytes(std::string name, Bytes data, std::string* error) {
    std::string why;
    auto archive = BundleArchive::Read(std::move(data), &why);
    if (!archive) {
        if (error) *error = name + ": " + why;
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it. The object is created only after
    // the archive has passed its checks.
    std::shared_ptr<Bundle> b(new Bundle());
    b->name_ = std::move(name);
    b->archive_ = std::move(*archive);
    return b;
}

Bundle::~Bundle() { RemoveUnpacked(); }

// Three passes from the strictest match to the loosest, so a full name late in the table beats a
// shorter match near its start. Within a pass the first entry in table order wins: with
// "A/Hit.wav" before "B/Hit.wav", "hit" gives the former.
const BundleEntry* Bundle::FindAsset(std::string_view assetName) const {
    const std::string key = ToLowerAscii(assetName);
    if (key.empty()) return nullptr;
    // A dot counts only after the last slash: "v1.2/Crash" stays whole, "v1.2/Crash.wav" loses
    // ".wav".
    auto withoutExtension = [](const std::string& n) {
        const auto slash = n.rfind('/');
        const auto dot = n.rfind('.');
        return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? n.substr(0, dot) : n;
    };
    for (const auto& e : archive_.entries())
        if (ToLowerAscii(e.name) == key) return &e;
    for (const auto& e : archive_.entries())
        if (withoutExtension(ToLowerAscii(e.name)) == key) return &e;
    for (const auto& e : archive_.entries()) {
        std::string stem = withoutExtension(ToLowerAscii(e.name));
        if (auto slash = stem.rfind('/'); slash != std::string::npos) stem = stem.substr(slash + 1);
        if (stem == key) return &e;
    }
    return nullptr;
}

std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (const auto& e : archive_.entries()) out.push_back(e.name);
    return out;
}

std::optional<fs::path> Bundle::Unpack(const BundleEntry& entry, std::string* error) {
    std::error_code ec;
    if (unpackDir_.empty()) {
        // The process id and a counter shared by all bundles keep folders apart, even for two
        // bundles of the same name.
        static std::atomic<unsigned> counter{0};
        unpackDir_ = AssetBundleUtil::PersistentDataPath() / "AssetBundleCache" / ".unpacked" /
                     (std::to_string(::getpid()) + "-" + std::to_string(counter++));
    }
    // Entry names are checked addresses (relative, no "..") when the archive is read.
    const fs::path path = unpackDir_ / fs::path(entry.name);
    // The same entry asked for as a second type reuses the file already written.
    if (fs::is_regular_file(path, ec)) return path;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive_.EntryData(entry)), static_cast<std::streamsize>(entry.size));
    // Flushing here brings a failed write to light while it can still be reported; the stream's
    // destructor would swallow it.
    if (!out.flush()) {
        if (error) *error = name_ + ": cannot unpack " + entry.name + " into " + unpackDir_.string();
        return std::nullopt;
    }
    return path;
}

void Bundle::RemoveUnpacked() {
    if (unpackDir_.empty()) return;
    std::error_code ec;
    fs::remove_all(unpackDir_, ec);
    unpackDir_.clear();
}

std::shared_ptr<void> Bundle::LoadAssetErased(std::type_index type, std::string_view assetName, std::string* error) {
    // Comes before the lookup in loaded_, because after Unload(false) that map still holds assets
    // which must no longer be handed out.
    if (unloaded_) {
        if (error) *error = name_ + ": the bundle has been unloaded";
        return nullptr;
    }
    const BundleEntry* entry = FindAsset(assetName);
    if (!entry) {
        if (error) *error = name_ + ": no asset named \"" + std::string(assetName) + "\"";
        return nullptr;
    }
    // Keyed by the entry's stored name, not the requested spelling, so "crash" and
    // "Sound/SE/Crash.wav" share one object per type.
    auto key = std::make_pair(entry->name, type);
    if (auto it = loaded_.find(key); it != loaded_.end()) return it->second;
    auto path = Unpack(*entry, error);
    if (!path) return nullptr;
    Engine::AssetFile file{name_ + ":" + entry->name, path->stem().string(), *path};
    std::string why;
    std::shared_ptr<void> result;
    if (type == std::type_index(typeid(Engine::Template))) {
        // Templates need no registered loader: parsed straight from the entry.
        if (auto json = file.ReadJson(&why))
            result = std::const_pointer_cast<Engine::Template>(Engine::Templates::Parse(*json, file.address, &why));
    } else {
        result = Engine::Assets::LoadFileErased(type, file, &why);
    }
    // A failure is not remembered, so the next call tries again.
    if (!result) {
        if (error) *error = why;
        return nullptr;
    }
    loaded_[key] = result;
    return result;
}

std::shared_ptr<BundleScene> Bundle::LoadScene(std::string_view sceneName, std::string* error) {
    auto tpl = LoadAsset<Engine::Template>(sceneName, error);
    if (!tpl) return nullptr;
    std::string why;
    auto roots = Engine::Templates::InstantiateAll(*tpl, nullptr, &why);
    if (roots.empty()) {
        if (error) *error = why.empty() ? name_ + ": scene \"" + std::string(sceneName) + "\" made no objects" : why;
        return nullptr;
    }
    auto scene = std::make_shared<BundleScene>();
    scene->name = std::string(sceneName);
    for (auto* r : roots) scene->roots.emplace_back(r);
    scene->loaded = true;
    return scene;
}

// Roots destroyed elsewhere in the meantime are skipped through their handles. The list is
// emptied, so a second call has nothing left to destroy.
void Bundle::UnloadScene(BundleScene& scene) {
    for (auto& r : scene.roots)
        if (r.Alive()) Engine::Destroy(r.Get());
    scene.roots.clear();
    scene.loaded = false;
}

// With false, loaded_ keeps its references until the Bundle itself goes. The archive stays in
// memory either way, so FindAsset still answers.
void Bundle::Unload(bool unloadAllLoadedObjects) {
    unloaded_ = true;
    if (unloadAllLoadedObjects) {
        unloadedObjects_ = true;
        loaded_.clear();
    }
    RemoveUnpacked();
}

}  // namespace QK::AssetBundle
