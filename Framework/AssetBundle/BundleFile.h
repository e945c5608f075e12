// The bundle file: a packed set of asset files under their addresses.
//
// Layout (integers little-endian; a text is a 7-bit-encoded UTF-8 byte count, then the bytes):
//   "QKAB"                 magic, 4 bytes
//   uint32 version         1
//   uint32 entryCount
//   entryCount times:      text name (an asset address with its extension, "Sound/SE/Crash.wav"),
//                          uint64 offset (from the start of the file), uint64 size
//   the entries' bytes     each entry lies after the table and inside the file
// Names are relative '/'-separated addresses without "." or ".." segments, unique without regard
// to case. Reading checks all of this and rejects a damaged file with a message.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Framework/AssetBundle/BinaryIO.h"

namespace QK::AssetBundle {

inline constexpr std::uint32_t kBundleFormatVersion = 1;

struct BundleEntry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

class BundleArchive {
public:
    // Checks the header, the table and every entry's bounds; nothing (and *error) when damaged.
    static std::optional<BundleArchive> Read(Bytes data, std::string* error);
    // Packs the files in the given order; names are checked as on reading (a bad or repeated name
    // returns nothing and sets *error).
    static std::optional<Bytes> Write(const std::vector<std::pair<std::string, Bytes>>& files, std::string* error);

    const std::vector<BundleEntry>& entries() const { return entries_; }
    // An entry by its exact name, without regard to ASCII case.
    const BundleEntry* Find(std::string_view name) const;
    const std::uint8_t* EntryData(const BundleEntry& e) const { return data_.data() + e.offset; }
    Bytes EntryBytes(const BundleEntry& e) const {
        return Bytes(data_.begin() + static_cast<std::ptrdiff_t>(e.offset),
                     data_.begin() + static_cast<std::ptrdiff_t>(e.offset + e.size));
    }
    std::size_t FileSize() const { return data_.size(); }

private:
    Bytes data_;
    std::vector<BundleEntry> entries_;
};

// ASCII lower case (bundle and asset names compare this way).
std::string ToLowerAscii(std::string_view text);
// A bundle entry name: a valid asset address (relative, no "." or ".." segment, no backslash, no NUL).
bool ValidEntryName(std::string_view name, std::string* error);

}  // namespace QK::AssetBundle
