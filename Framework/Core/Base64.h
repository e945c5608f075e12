// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks) for the framework's ciphertexts
// and storage keys.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QK::Base64 {

std::string Encode(std::span<const std::uint8_t> bytes);
std::string Encode(std::string_view bytes);
// Strict: standard alphabet only, ASCII whitespace ignored, length a multiple of 4, '=' only at the
// end. Throws QK::FormatException otherwise.
std::vector<std::uint8_t> Decode(std::string_view text);

}  // namespace QK::Base64
