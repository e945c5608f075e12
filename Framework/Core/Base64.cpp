/*
 * Converts between bytes and Base64 text by packing 24 bits at a time into an integer, three bytes
 * on one side and four 6-bit values on the other. Encode indexes kAlphabet with each value, and
 * Decode gets the values back through Sextet, so the two mappings must stay in step.
 */
#include "Framework/Core/Base64.h"

#include "Framework/Core/CipherErrors.h"

namespace QK::Base64 {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for everything outside the alphabet, including '=', which Decode handles before
// calling this.
int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

std::string Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two leftover bytes fill the high end and the missing bits stay zero. The single
        // byte 0x4D gives v = 0x4D0000, hence indexes 19 and 16, and the text "TQ==".
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= std::uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Encode(std::string_view bytes) {
    return Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (!IsSpace(c)) clean += c;
    }
    if (clean.size() % 4 != 0) {
        throw FormatException("Base64 text length is not a multiple of 4");
    }
    size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        std::uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = clean[i + k];
            int s = 0;
            if (c == '=') {
                // Padding may only fill the tail of the last group. "T=Q=" counts one padding
                // character, so the '=' at k = 1 is below 4 - 1 and throws.
                if (!last || k < 4 - padding) throw FormatException("Base64 padding '=' inside the text");
            } else {
                s = Sextet(c);
                if (s < 0) throw FormatException("not a Base64 character in the text");
            }
            v = (v << 6) | std::uint32_t(s);
        }
        // Each '=' drops one byte of the last group: "TQ==" has padding 2 and yields only 0x4D.
        out.push_back(std::uint8_t(v >> 16));
        if (!last || padding < 2) out.push_back(std::uint8_t(v >> 8));
        if (!last || padding < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

}  // namespace QK::Base64
