// The 128-bit hash that versions bundles: its 32-digit lower-case hexadecimal text form, and the
// two functions the bundle tool chain uses to make one (over a file's bytes, over a text).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QK::AssetBundle {

struct Hash128 {
    std::array<std::uint8_t, 16> bytes{};

    bool IsValid() const;  // not the zero hash
    // 32 lower-case hexadecimal digits, first byte first.
    std::string ToString() const;
    // Exactly 32 hexadecimal digits (either case); anything else is nothing.
    static std::optional<Hash128> Parse(std::string_view text);
    // The first 16 bytes of SHA-256 over the data.
    static Hash128 Compute(const std::uint8_t* data, std::size_t size);
    static Hash128 Compute(const std::vector<std::uint8_t>& data) { return Compute(data.data(), data.size()); }
    // The same over the UTF-8 bytes of a text.
    static Hash128 Compute(std::string_view text);

    friend bool operator==(const Hash128& a, const Hash128& b) { return a.bytes == b.bytes; }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
};

}  // namespace QK::AssetBundle
