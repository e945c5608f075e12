/*
 * Keeps downloaded bundle files on disk by location and version, and checks their content hash
 * both when storing and when reading. Storing writes a temporary file, renames it into place and
 * then prunes the other versions beside it. Reading hands out bytes only if they pass the check
 * and deletes the file otherwise. The folder tree is the whole index; the only state in memory is
 * a counter for temporary names.
 */
#include "Framework/AssetBundle/BundleCache.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "Engine/Core/Log.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"

namespace fs = std::filesystem;

namespace QK::AssetBundle {
namespace {

// The size is the stream position at the end; tellg gives -1 on failure, which must be caught
// before the cast to an unsigned size. An empty file succeeds without a read.
bool ReadFile(const fs::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

bool Intact(const Bytes& bytes, const Hash128& version) {
    return !version.IsValid() || Hash128::Compute(bytes) == version;
}

}  // namespace

fs::path BundleCache::Folder() { return AssetBundleUtil::PersistentDataPath() / "AssetBundleCache"; }

// Hashing the location turns a text that may contain slashes into a single folder name.
fs::path BundleCache::FileFor(std::string_view location, const Hash128& version) {
    return Folder() / Hash128::Compute(location).ToString() / version.ToString();
}

// Reads and hashes the whole file, so it costs as much as Read and also removes a damaged copy.
bool BundleCache::IsCached(std::string_view location, const Hash128& version) {
    return Read(location, version).has_value();
}

std::optional<Bytes> BundleCache::Read(std::string_view location, const Hash128& version, std::string* error) {
    const fs::path path = FileFor(location, version);
    std::error_code ec;
    // A plain miss logs nothing and leaves *error alone, which lets a caller tell it from a
    // damaged copy.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    Bytes bytes;
    if (!ReadFile(path, bytes) || !Intact(bytes, version)) {
        const std::string why = "cached bundle " + path.string() + " of " + std::string(location) +
                                " is damaged (its content does not match version " + version.ToString() +
                                "); it is removed and fetched again";
        Engine::Log::Warning(why);
        if (error) *error = why;
        fs::remove(path, ec);
        return std::nullopt;
    }
    return bytes;
}

bool BundleCache::Store(std::string_view location, const Hash128& version, const Bytes& bytes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Engine::Log::Warning("bundle cache: " + why);
        return false;
    };
    if (!Intact(bytes, version))
        return fail("the bytes of " + std::string(location) + " do not match version " + version.ToString());
    const fs::path file = FileFor(location, version);
    const fs::path dir = file.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
    static std::atomic<unsigned> counter{0};
    // Placed in the target folder so that the rename stays on one file system; the process id and
    // counter keep parallel writers apart.
    const fs::path temp = dir / (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    {
        // The inner scope closes the file before it is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            fs::remove(temp, ec);
            return fail("cannot write " + temp.string());
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail("cannot store " + file.string() + ": " + ec.message());
    }
    std::ofstream(dir / "location", std::ios::trunc) << location << "\n";
    // Runs only once the new file is in place, so a failed store leaves the older versions usable.
    // Temporary files are spared because another writer may still be filling them.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const auto name = e.path().filename().string();
        if (name != "location" && e.path() != file && name.rfind(".tmp-", 0) != 0) fs::remove(e.path(), ec);
    }
    return true;
}

void BundleCache::ClearAll() {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
}

}  // namespace QK::AssetBundle
