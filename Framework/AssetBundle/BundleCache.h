// The version cache of downloaded bundles, in the persistent data folder:
//   <data>/AssetBundleCache/<hash of the location>/<version hash>   the bundle file
//   <data>/AssetBundleCache/<hash of the location>/location         the location, for people
// A bundle is cached at a location and a 128-bit version, which is its content hash: a stored copy
// whose bytes no longer hash to its version counts as absent and is removed, so it is fetched again.
// Storing a new version of a location removes the older ones. Writes go through a temporary file.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Framework/AssetBundle/BinaryIO.h"
#include "Framework/AssetBundle/Hash128.h"

namespace QK::AssetBundle {

class BundleCache {
public:
    static std::filesystem::path Folder();
    static std::filesystem::path FileFor(std::string_view location, const Hash128& version);

    // A stored copy exists and is intact (the zero version is never checked against content).
    static bool IsCached(std::string_view location, const Hash128& version);
    // The stored bytes; nothing when absent or damaged (a damaged copy is removed and *error says so).
    static std::optional<Bytes> Read(std::string_view location, const Hash128& version, std::string* error = nullptr);
    // Stores the bytes; a version that is not their content hash is refused.
    static bool Store(std::string_view location, const Hash128& version, const Bytes& bytes, std::string* error = nullptr);
    // Removes every cached bundle.
    static void ClearAll();
};

}  // namespace QK::AssetBundle
