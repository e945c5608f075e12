// Content by address: "Sound/SE/Crash", "DataAsset/Game/GameSettings", "Textures/Road" name files
// under the assets root. Synchronous and asynchronous loads, a cache, typed loaders, built-in resources.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Engine/Assets/JsonReader.h"
#include "Engine/Core/Log.h"

namespace Engine {

// Base for typed data assets: the loader fills in the asset's name (the file stem, e.g.
// "SkinMaster") and address. Records that derive from it get both; others load just as well.
struct DataAsset {
    std::string assetName;
    std::string assetAddress;
    const std::string& AssetName() const { return assetName; }
};

// A JSON file loaded by address (Load<JsonAsset>).
struct JsonAsset {
    std::string name;     // file stem
    std::string address;
    nlohmann::json json;
};

// The raw bytes of a file loaded by address (Load<BytesAsset>); any extension.
struct BytesAsset {
    std::string name;
    std::string address;
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;
};

// What a loader gets: the resolved file. Bytes are read lazily by ReadBytes / ReadText.
struct AssetFile {
    std::string address;
    std::string name;  // file stem
    std::filesystem::path path;
    bool ReadBytes(std::vector<std::uint8_t>& out, std::string* error) const;
    bool ReadText(std::string& out, std::string* error) const;
    // Parses the file as JSON; errors name the address and the line.
    std::optional<nlohmann::json> ReadJson(std::string* error) const;
};

enum class AssetStatus { None, Loading, Succeeded, Failed };

// The state of one asynchronous load. Completion is delivered by the runtime at a fixed point:
// a LoadAsync made during frame F (or before the first frame, F = 0) completes in frame F + 1,
// at the start of the FrameStreams phase (after Update, before timers, routines and tweens),
// whether or not the asset was already cached. Callbacks run then, in request order.
template <class T>
class AssetRequest {
public:
    AssetStatus status() const { return status_; }
    bool IsDone() const { return status_ == AssetStatus::Succeeded || status_ == AssetStatus::Failed; }
    const std::shared_ptr<T>& result() const { return result_; }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }
    // fn runs once when the load completes (at once if it already has).
    void OnCompleted(std::function<void(const AssetRequest<T>&)> fn) {
        if (IsDone())
            fn(*this);
        else
            callbacks_.push_back(std::move(fn));
    }

    // Used by the loader.
    explicit AssetRequest(std::string address) : address_(std::move(address)) {}
    void Complete(std::shared_ptr<T> result, std::string error) {
        result_ = std::move(result);
        error_ = std::move(error);
        status_ = result_ ? AssetStatus::Succeeded : AssetStatus::Failed;
        auto callbacks = std::move(callbacks_);
        callbacks_.clear();
        for (auto& fn : callbacks) fn(*this);
    }
    void SetLoading() { status_ = AssetStatus::Loading; }

private:
    std::string address_;
    AssetStatus status_ = AssetStatus::None;
    std::shared_ptr<T> result_;
    std::string error_;
    std::vector<std::function<void(const AssetRequest<T>&)>> callbacks_;
};

template <class T>
using AssetHandle = std::shared_ptr<AssetRequest<T>>;

namespace Assets {

// ---- root and addresses ----

// The one place that finds the content. Per process (it is where the content is installed):
// SetRoot's value if set, else $TAXI_ASSETS_DIR if set, else the nearest "Assets" folder (one
// holding Resources/) beside the executable or above it, else ./Assets with a warning.
std::filesystem::path Root();
// Root() without SetRoot's value: where the shipped content is.
std::filesystem::path DefaultRoot();
// Tests and tools point the root elsewhere; an empty path restores the default. Clears the
// current runtime's cache.
void SetRoot(const std::filesystem::path& root);

// Checks an address: relative, '/'-separated, no "." or ".." segment, no backslash, no NUL, not empty.
bool ValidateAddress(std::string_view address, std::string* error);
// The file an address names: the address itself if it is a file (it may carry its extension),
// else the address with the first of `extensions` (default: KnownExtensions()) that exists.
// Fails with a message naming the address when invalid, outside the root, or missing.
std::optional<std::filesystem::path> Resolve(std::string_view address, std::string* error,
                                             const std::vector<std::string>* extensions = nullptr);
bool Exists(std::string_view address);
// ".json", ".wav", ".ogg", ".png", ".ttf", then extensions added by RegisterLoader.
const std::vector<std::string>& KnownExtensions();
// The asset's name: the last segment of the address without its extension.
std::string AssetName(std::string_view address);

// ---- loaders ----
// Loaders and the cache belong to the current runtime (Engine/Core/Services.h).

// A loader turns a resolved file into a T, or returns null and sets *error (without the address;
// the caller prefixes it). Registered at start-up (each module's RegisterXxx function); replacing
// a loader for the same type is allowed. `extensions` are tried in order when resolving.
using LoaderFn = std::function<std::shared_ptr<void>(const AssetFile& file, std::string* error)>;
void RegisterLoaderErased(std::type_index type, std::vector<std::string> extensions, LoaderFn fn);
bool HasLoader(std::type_index type);

template <class T>
void RegisterLoader(std::vector<std::string> extensions,
                    std::function<std::shared_ptr<T>(const AssetFile& file, std::string* error)> fn) {
    RegisterLoaderErased(std::type_index(typeid(T)), std::move(extensions),
                         [fn = std::move(fn)](const AssetFile& file, std::string* error) -> std::shared_ptr<void> {
                             return fn(file, error);
                         });
}

// Loads through the registered loader of `type` with the cache; null on failure with *error set
// ("<address>: ..."), and the failure logged. Failures are not cached.
std::shared_ptr<void> LoadErased(std::type_index type, std::string_view address, std::string* error);
// The cache holds one object per (address, type); Load of the same pair returns the same object.
void ClearCache();
std::size_t CacheSize();
// Names the current registry's cache as it stands: a new value (never seen before in this process)
// for every registry and whenever objects leave its cache (ClearCache, SetRoot, a replaced
// loader). While it is unchanged, loading an address that loaded before gives the same object.
std::uint64_t CacheEpoch();

namespace detail {
template <class T>
void EnsureJsonLoader() {
    if constexpr (JsonReadable<T>) {
        if (HasLoader(std::type_index(typeid(T)))) return;
        RegisterLoader<T>({".json"}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<T> {
            auto json = file.ReadJson(error);
            if (!json) return nullptr;
            auto out = std::make_shared<T>();
            if constexpr (std::is_base_of_v<DataAsset, T>) {
                out->assetName = file.name;
                out->assetAddress = file.address;
            }
            JsonReader r(*json, file.address);
            ReadJson(r, *out);
            if (!r.ok()) {
                *error = r.error();
                return nullptr;
            }
            if constexpr (std::is_base_of_v<DataAsset, T>) {
                out->assetName = file.name;  // a record's ReadJson must not rename the asset
                out->assetAddress = file.address;
            }
            return out;
        });
    }
}
}  // namespace detail

// Synchronous typed load. T needs a registered loader, or is JsonReadable (a free
// `void ReadJson(JsonReader&, T&)`), which reads the .json file through JsonReader.
// JsonAsset and BytesAsset are always available.
template <class T>
std::shared_ptr<T> Load(std::string_view address, std::string* error = nullptr) {
    detail::EnsureJsonLoader<T>();
    return std::static_pointer_cast<T>(LoadErased(std::type_index(typeid(T)), address, error));
}

// Runs the registered loader of T on a file that is not under the root (an entry unpacked from a
// bundle): no address resolution and no cache. Null with *error set (not logged) on failure.
std::shared_ptr<void> LoadFileErased(std::type_index type, const AssetFile& file, std::string* error);
template <class T>
std::shared_ptr<T> LoadFile(const AssetFile& file, std::string* error = nullptr) {
    detail::EnsureJsonLoader<T>();
    return std::static_pointer_cast<T>(LoadFileErased(std::type_index(typeid(T)), file, error));
}

// The parsed JSON of "<address>.json" (cached); null on error (logged, and in *error).
std::shared_ptr<const nlohmann::json> LoadJson(std::string_view address, std::string* error = nullptr);
// The bytes of the file (cached); null on error.
std::shared_ptr<const std::vector<std::uint8_t>> LoadBytes(std::string_view address, std::string* error = nullptr);

// ---- asynchronous loads ----

// Queues an asynchronous load on the current runtime (see AssetRequest for when it completes).
// The handle starts in Loading. Without a runtime the load completes before LoadAsync returns.
// A failure is logged as for Load and reported through error().
void QueueAsync(std::function<void()> complete);
template <class T>
AssetHandle<T> LoadAsync(std::string_view address) {
    auto handle = std::make_shared<AssetRequest<T>>(std::string(address));
    handle->SetLoading();
    QueueAsync([handle] {
        std::string error;
        auto result = Load<T>(handle->address(), &error);
        handle->Complete(std::move(result), result ? std::string() : error);
    });
    return handle;
}

// ---- built-in resources ----

// Assets/Resources/<name>.json parsed; nothing when the file is missing. A malformed one logs
// an error naming the file and line, and also yields nothing.
std::optional<nlohmann::json> LoadBuiltin(std::string_view name);
// The same read into a record; nothing when missing or when the record fails to read (logged).
template <class T>
std::optional<T> LoadBuiltin(std::string_view name) {
    auto json = LoadBuiltin(name);
    if (!json) return std::nullopt;
    T out{};
    JsonReader r(*json, "Resources/" + std::string(name));
    ReadJson(r, out);
    if (!r.ok()) {
        Log::Error(r.error());
        return std::nullopt;
    }
    return out;
}

}  // namespace Assets
}  // namespace Engine
