/*
 * Converts a hash between its 16 bytes and hexadecimal text, and makes one by digesting bytes with
 * OpenSSL; ToString and Parse invert each other, and both Compute forms end in the same digest
 * call.
 */
#include "Framework/AssetBundle/Hash128.h"

#include <openssl/evp.h>

namespace QK::AssetBundle {

bool Hash128::IsValid() const {
    for (auto b : bytes)
        if (b != 0) return true;
    return false;
}

std::string Hash128::ToString() const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (auto b : bytes) {
        // The high half of the byte goes first, so 0x3f gives "3" then "f", the order Parse reads
        // back.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::optional<Hash128> Hash128::Parse(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Hash128 h;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        // A nibble of -1 marks a non-hexadecimal character, and one of them rejects the whole
        // text.
        if (hi < 0 || lo < 0) return std::nullopt;
        h.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return h;
}

Hash128 Hash128::Compute(const std::uint8_t* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    Hash128 h;
    for (std::size_t i = 0; i < 16; ++i) h.bytes[i] = digest[i];
    return h;
}

Hash128 Hash128::Compute(std::string_view text) {
    return Compute(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace QK::AssetBundle
