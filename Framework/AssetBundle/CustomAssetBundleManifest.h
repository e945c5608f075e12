// The framework's bundle manifest: which bundles exist, their direct dependencies, content hash,
// size and per-platform flag. The file is one GZip stream of a columnar table (integers
// little-endian, texts with a 7-bit-encoded UTF-8 byte count):
//   int32 N; N names; N dependency counts (int32); every dependency index (int32, into the names,
//   bundle by bundle); N hash texts (32 hexadecimal digits); N sizes (int64); N flags (1 byte).
// Lookups lower-case the queried name; names are stored as written.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/AssetBundle/BinaryIO.h"
#include "Framework/AssetBundle/Hash128.h"

namespace QK::AssetBundle {

class CustomAssetBundleManifest {
public:
    struct Info {
        std::vector<std::string> Dependencies;
        Hash128 Hash;
        Hash128 FileNameHash;
        std::int64_t FileSize = 0;
        bool ByPlatform = false;
    };

    // Limit of the decompressed table; a manifest past it is refused as damaged.
    static constexpr std::size_t kMaxContentBytes = 64u << 20;

    CustomAssetBundleManifest() = default;
    // Runs Load; see LastError() for the outcome.
    explicit CustomAssetBundleManifest(const Bytes& data) { Load(data); }

    // Clears the table and reads the file. False on any damage (truncated, bad GZip, an index out
    // of range, a bad hash text, a repeated name), with the reason in *error and LastError();
    // the table is then empty.
    bool Load(const Bytes& data, std::string* error = nullptr);
    const std::string& LastError() const { return lastError_; }

    const Info* GetInfo(std::string_view bundleName) const;
    // Null for a name not in the manifest.
    const std::vector<std::string>* GetDirectDependencies(std::string_view bundleName) const;
    // Every bundle reachable through dependencies, each once, dependencies first; the queried
    // bundle itself is not included.
    std::vector<std::string> GetAllDependencies(std::string_view bundleName) const;
    Hash128 GetAssetBundleHash(std::string_view bundleName) const;
    Hash128 GetAssetBundleFileNameHash(std::string_view bundleName) const;
    std::int64_t GetAssetBundleFileSize(std::string_view bundleName) const;
    bool GetAssetBundleByPlayformFlag(std::string_view bundleName) const;
    std::vector<std::string> GetAllAssetBundles() const { return order_; }

    // False (and *error) when the name is already present.
    bool Add(const std::string& bundleName, std::vector<std::string> dependencies, Hash128 hash, std::int64_t fileSize,
             bool byPlatform, std::string* error = nullptr);
    // The file for the current table; a dependency that is not itself in the table is written as -1.
    Bytes ToBytes() const;
    // Writes ToBytes() to the path (through a temporary file renamed over it); false with *error.
    bool Save(const std::filesystem::path& filePath, std::string* error = nullptr) const;

    // The text hash of "_{" + name + "}_".
    static Hash128 GetAssetBunldeFileNameHash(std::string_view assetBundleName);

private:
    void LoadFromGZip(const Bytes& data);
    std::map<std::string, Info> infoDic_;
    std::vector<std::string> order_;  // names in the order they were added
    std::string lastError_;
};

}  // namespace QK::AssetBundle
