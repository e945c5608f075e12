/*
 * Holds the table of bundles in memory and converts it to and from a compressed columnar file. A
 * map from name to record serves the lookups while a separate list keeps the file order; loading
 * and adding fill both together, and they must hold the same names. Loading builds everything in
 * local variables and fills the members only after the last check, with damage signalled by an
 * exception that Load turns into its result. The getters and the dependency walk share one lookup.
 */
#include "Framework/AssetBundle/CustomAssetBundleManifest.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <set>

#include "Framework/AssetBundle/BundleFile.h"
#include "Framework/Core/QKDebug.h"

namespace QK::AssetBundle {

// Only FormatError is turned into a result; other exceptions, such as a failed allocation, reach
// the caller.
bool CustomAssetBundleManifest::Load(const Bytes& data, std::string* error) {
    infoDic_.clear();
    order_.clear();
    lastError_.clear();
    try {
        LoadFromGZip(data);
        return true;
    } catch (const FormatError& e) {
        infoDic_.clear();
        order_.clear();
        lastError_ = std::string("not a readable bundle manifest: ") + e.what();
        if (error) *error = lastError_;
        return false;
    }
}

void CustomAssetBundleManifest::LoadFromGZip(const Bytes& data) {
    const Bytes content = Gunzip(data.data(), data.size(), kMaxContentBytes);
    // The reader keeps a pointer into content, which must therefore outlive it.
    ByteReader r(content);
    // The count is signed in the file, so a negative one must be ruled out before the cast. The
    // least share per bundle is a name prefix, a dependency count, a hash text prefix, a size and
    // a flag: with 150 bytes left, 11 bundles are refused.
    const std::int32_t n = r.Int32("the bundle count");
    // Every bundle needs at least 1 + 4 + 1 + 8 + 1 bytes in the columns below.
    if (n < 0 || static_cast<std::size_t>(n) > r.remaining() / 15)
        throw FormatError("the bundle count " + std::to_string(n) + " does not fit the file");

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> names;
    // Runs parallel to names: in every column below, item i belongs to names[i].
    std::vector<Info> infos(static_cast<std::size_t>(n));
    names.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        names.push_back(r.String("a bundle name"));
        infos[static_cast<std::size_t>(i)].FileNameHash = GetAssetBunldeFileNameHash(names.back());
    }
    // The time logged covers reading the names as well as hashing them.
    if (QKDebug::IsActiveLog()) {
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        QKDebug::Log("CreateFileNameHash:" + std::to_string(static_cast<long long>(ms)) + "ms");
    }
    for (auto& info : infos) {
        // All counts precede the first index, so this pass only sizes the lists and the next one
        // fills them. An index takes 4 bytes: with 40 bytes left, a count of 11 is refused before
        // the resize.
        const std::int32_t count = r.Int32("a dependency count");
        if (count < 0 || static_cast<std::size_t>(count) > r.remaining() / 4)
            throw FormatError("the dependency count " + std::to_string(count) + " does not fit the file");
        info.Dependencies.resize(static_cast<std::size_t>(count));
    }
    for (auto& info : infos) {
        for (auto& dep : info.Dependencies) {
            // An index may point at a bundle later in the table, which works because all names
            // have been read by now. With names "a" and "b", index 1 gives "b" and 2 is refused.
            const std::int32_t index = r.Int32("a dependency index");
            if (index < 0 || index >= n)
                throw FormatError("dependency index " + std::to_string(index) + " is outside 0 to " + std::to_string(n - 1));
            dep = names[static_cast<std::size_t>(index)];
        }
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const std::string text = r.String("a content hash");
        auto hash = Hash128::Parse(text);
        if (!hash) throw FormatError("the content hash of \"" + names[i] + "\" is not 32 hexadecimal digits");
        infos[i].Hash = *hash;
    }
    for (auto& info : infos) info.FileSize = r.Int64("a file size");
    for (auto& info : infos) {
        const std::uint8_t flag = r.Byte("a by-platform flag");
        if (flag > 1) throw FormatError("a by-platform flag is " + std::to_string(flag) + ", not 0 or 1");
        info.ByPlatform = flag == 1;
    }
    // Has to come before the fill below: emplace would keep the first record of a repeated name
    // while order_ took the name twice, and the two would disagree.
    std::set<std::string> seen;
    for (const auto& name : names)
        if (!seen.insert(name).second) throw FormatError("bundle \"" + name + "\" appears twice");
    for (std::size_t i = 0; i < names.size(); ++i) {
        infoDic_.emplace(names[i], std::move(infos[i]));
        order_.push_back(names[i]);
    }
}

// The pointer survives later calls to Add, since map nodes do not move, but not a new Load, which
// clears the map.
const CustomAssetBundleManifest::Info* CustomAssetBundleManifest::GetInfo(std::string_view bundleName) const {
    auto it = infoDic_.find(ToLowerAscii(bundleName));
    return it == infoDic_.end() ? nullptr : &it->second;
}

const std::vector<std::string>* CustomAssetBundleManifest::GetDirectDependencies(std::string_view bundleName) const {
    const Info* info = GetInfo(bundleName);
    return info ? &info->Dependencies : nullptr;
}

// A depth-first walk that appends a bundle after its own dependencies. If "a" needs "b" and "c",
// and "b" needs "c", visiting "b" stores "c" and then "b"; "c" is then skipped as already
// collected, giving "c", "b".
std::vector<std::string> CustomAssetBundleManifest::GetAllDependencies(std::string_view bundleName) const {
    std::vector<std::string> collected;
    // visiting holds the bundles on the current path. A dependency found there closes a cycle and
    // is skipped, so the recursion ends: if "a" and "b" need each other, asking for "a" gives just
    // "b".
    std::set<std::string> collectedSet, visiting;
    std::function<void(const std::string&, bool)> visit = [&](const std::string& name, bool store) {
        const Info* info = GetInfo(name);
        // A name without a record is left out silently, so an unknown query gives an empty list.
        if (!info) return;
        const std::string key = ToLowerAscii(name);
        visiting.insert(key);
        for (const auto& dep : info->Dependencies) {
            const std::string depKey = ToLowerAscii(dep);
            if (collectedSet.count(depKey) || visiting.count(depKey)) continue;
            visit(dep, true);
        }
        visiting.erase(key);
        if (store && collectedSet.insert(key).second) collected.push_back(name);
    };
    // The queried bundle is not stored, and it stays in visiting for the whole walk, so a cycle
    // leading back to it cannot add it either.
    visit(std::string(bundleName), false);
    return collected;
}

// This getter and the three below give a default value for an unknown name. Since a size of 0 or a
// false flag can also be stored, use GetInfo to tell the cases apart.
Hash128 CustomAssetBundleManifest::GetAssetBundleHash(std::string_view bundleName) const {
    const Info* info = GetInfo(bundleName);
    return info ? info->Hash : Hash128{};
}
Hash128 CustomAssetBundleManifest::GetAssetBundleFileNameHash(std::string_view bundleName) const {
    const Info* info = GetInfo(bundleName);
    return info ? info->FileNameHash : Hash128{};
}
std::int64_t CustomAssetBundleManifest::GetAssetBundleFileSize(std::string_view bundleName) const {
    const Info* info = GetInfo(bundleName);
    return info ? info->FileSize : 0;
}
bool CustomAssetBundleManifest::GetAssetBundleByPlayformFlag(std::string_view bundleName) const {
    const Info* info = GetInfo(bundleName);
    return info ? info->ByPlatform : false;
}

bool CustomAssetBundleManifest::Add(const std::string& bundleName, std::vector<std::string> dependencies, Hash128 hash,
                                    std::int64_t fileSize, bool byPlatform, std::string* error) {
    if (infoDic_.count(bundleName)) {
        if (error) *error = "bundle \"" + bundleName + "\" is already in the manifest";
        return false;
    }
    Info info;
    // Dependencies are kept as names and not looked up here, so a bundle can be added before the
    // ones it needs.
    info.Dependencies = std::move(dependencies);
    info.Hash = hash;
    info.FileNameHash = GetAssetBunldeFileNameHash(bundleName);
    info.FileSize = fileSize;
    info.ByPlatform = byPlatform;
    infoDic_.emplace(bundleName, std::move(info));
    order_.push_back(bundleName);
    return true;
}

// Writes the columns in exactly the order LoadFromGZip reads them; a change to one needs the same
// change in the other. Each column is a full pass over order_, which keeps the rows aligned.
Bytes CustomAssetBundleManifest::ToBytes() const {
    ByteWriter w;
    w.Int32(static_cast<std::int32_t>(order_.size()));
    for (const auto& name : order_) w.String(name);
    for (const auto& name : order_) w.Int32(static_cast<std::int32_t>(infoDic_.at(name).Dependencies.size()));
    for (const auto& name : order_) {
        for (const auto& dep : infoDic_.at(name).Dependencies) {
            // The index is the position in order_, compared by exact spelling: with "a", "b", "c",
            // the dependency "c" becomes 2. The search is linear for each dependency.
            std::int32_t index = -1;
            for (std::size_t i = 0; i < order_.size(); ++i)
                if (order_[i] == dep) index = static_cast<std::int32_t>(i);
            w.Int32(index);
        }
    }
    for (const auto& name : order_) w.String(infoDic_.at(name).Hash.ToString());
    for (const auto& name : order_) w.Int64(infoDic_.at(name).FileSize);
    for (const auto& name : order_) w.Byte(infoDic_.at(name).ByPlatform ? 1 : 0);
    return Gzip(w.bytes());
}

// The previous manifest stays untouched until the rename, so a failed write does not cost the old
// file.
bool CustomAssetBundleManifest::Save(const std::filesystem::path& filePath, std::string* error) const {
    const Bytes bytes = ToBytes();
    std::filesystem::path temp = filePath;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            if (error) *error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, filePath, ec);
    if (ec) {
        // The message is built before the cleanup, because remove reuses ec and would overwrite
        // the reason.
        if (error) *error = "cannot replace " + filePath.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

// The name is hashed as spelled, so "UI" and "ui" differ. The file does not carry this hash; Add
// and LoadFromGZip compute it from the name.
Hash128 CustomAssetBundleManifest::GetAssetBunldeFileNameHash(std::string_view assetBundleName) {
    return Hash128::Compute("_{" + std::string(assetBundleName) + "}_");
}

}  // namespace QK::AssetBundle
