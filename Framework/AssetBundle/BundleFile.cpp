/*
 * Parses and builds the packed bundle format and finds entries by name. Reading walks the header
 * and table with a bounds-checked reader and then checks each entry's range, so later access can
 * use the offsets without checks of its own. Writing measures the table first, because offsets
 * count from the start of the file, then emits the table and the data in the same order. Both
 * directions refuse invalid names and names that differ only in case.
 */
#include "Framework/AssetBundle/BundleFile.h"

#include <set>

#include "Engine/Assets/Assets.h"

namespace QK::AssetBundle {
namespace {
constexpr std::uint8_t kMagic[4] = {'Q', 'K', 'A', 'B'};
// The smallest table row: a one-byte length prefix and the two 64-bit numbers.
constexpr std::size_t kMinRowSize = 1 + 8 + 8;
}  // namespace

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 stays intact and the locale has no
// influence.
std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ValidEntryName(std::string_view name, std::string* error) {
    return Engine::Assets::ValidateAddress(name, error);
}

std::optional<BundleArchive> BundleArchive::Read(Bytes data, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<BundleArchive> {
        if (error) *error = "not a readable bundle: " + why;
        return std::nullopt;
    };
    try {
        ByteReader r(data);
        for (auto m : kMagic)
            if (r.Byte("the header") != m) return fail("the file does not start with \"QKAB\"");
        const std::uint32_t version = r.UInt32("the format version");
        if (version != kBundleFormatVersion) return fail("format version " + std::to_string(version) + " is not supported");
        const std::uint32_t count = r.UInt32("the entry count");
        // A row takes at least 17 bytes: with 170 bytes left, a count of 11 is refused before
        // reserve allocates for it.
        if (count > r.remaining() / kMinRowSize) return fail("the entry count " + std::to_string(count) + " does not fit the file");
        BundleArchive out;
        out.entries_.reserve(count);
        std::set<std::string> seen;
        for (std::uint32_t i = 0; i < count; ++i) {
            BundleEntry e;
            e.name = r.String("an entry name");
            e.offset = r.UInt64("an entry offset");
            e.size = r.UInt64("an entry size");
            std::string why;
            if (!ValidEntryName(e.name, &why)) return fail("entry " + std::to_string(i) + ": " + why);
            if (!seen.insert(ToLowerAscii(e.name)).second) return fail("entry \"" + e.name + "\" appears twice");
            out.entries_.push_back(std::move(e));
        }
        // The end of the table is known only after the last row, hence a second pass for the
        // ranges.
        const std::uint64_t tableEnd = r.position();
        for (const auto& e : out.entries_) {
            // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
            // that a huge size could overflow. In a 100-byte file, offset 90 passes with size 10
            // and fails with size 11.
            if (e.offset < tableEnd || e.offset > data.size() || e.size > data.size() - e.offset)
                return fail("entry \"" + e.name + "\" lies outside the file (offset " + std::to_string(e.offset) +
                            ", size " + std::to_string(e.size) + ", file " + std::to_string(data.size()) + " bytes)");
        }
        out.data_ = std::move(data);
        return out;
    } catch (const FormatError& e) {
        return fail(e.what());
    }
}

std::optional<Bytes> BundleArchive::Write(const std::vector<std::pair<std::string, Bytes>>& files, std::string* error) {
    std::set<std::string> seen;
    for (const auto& [name, bytes] : files) {
        std::string why;
        if (!ValidEntryName(name, &why)) {
            if (error) *error = why;
            return std::nullopt;
        }
        if (!seen.insert(ToLowerAscii(name)).second) {
            if (error) *error = "entry \"" + name + "\" appears twice";
            return std::nullopt;
        }
    }
    ByteWriter table;
    for (auto m : kMagic) table.Byte(m);
    table.UInt32(kBundleFormatVersion);
    table.UInt32(static_cast<std::uint32_t>(files.size()));
    std::size_t tableSize = table.bytes().size();
    for (const auto& [name, bytes] : files) {
        // A scratch row measures the name, as its length prefix varies in size; the 16 covers
        // offset and size. "a.txt" needs 1 + 5 + 16 = 22 bytes.
        ByteWriter row;
        row.String(name);
        tableSize += row.bytes().size() + 16;
    }
    // With that single file the 12-byte header makes the first offset 12 + 22 = 34.
    std::uint64_t offset = tableSize;
    for (const auto& [name, bytes] : files) {
        table.String(name);
        table.UInt64(offset);
        table.UInt64(bytes.size());
        offset += bytes.size();
    }
    Bytes out = table.Take();
    // Must follow the order of the table loop, which assigned the offsets.
    for (const auto& [name, bytes] : files) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Read refuses names equal but for case, so at most one entry matches.
const BundleEntry* BundleArchive::Find(std::string_view name) const {
    const std::string key = ToLowerAscii(name);
    for (const auto& e : entries_)
        if (ToLowerAscii(e.name) == key) return &e;
    return nullptr;
}

}  // namespace QK::AssetBundle
