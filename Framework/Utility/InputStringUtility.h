// Checks and clean-up of text typed by the player (names and the like), with the character
// semantics of UTF-16 applied to our UTF-8 texts: a character outside the Basic Multilingual Plane
// is a surrogate pair, so it counts as surrogate code units. Bytes that are not valid UTF-8 count
// as stray code units as well (a lone surrogate in UTF-16 terms).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace QK {

class InputStringUtility {
public:
    // One pattern of the emoji check, as a range of code points.
    struct Pattern {
        char32_t first;
        char32_t last;
    };
    // Four ranges of emoji that are surrogate pairs in UTF-16, then the symbol block "[☀-➿]"
    // (U+2600 to U+27BF). CheckPattern matches their alternation.
    static constexpr std::array<Pattern, 5> pattern = {{
        {0x1F300, 0x1F5FF},  // symbols and pictographs
        {0x1F600, 0x1F64F},  // faces
        {0x1F680, 0x1F6FF},  // transport and map symbols
        {0x1F900, 0x1F9FF},  // supplemental symbols and pictographs
        {0x2600, 0x27BF},
    }};

    // True when any character of str matches one of the patterns.
    static bool CheckPattern(std::string_view str);
    // str without the characters of U+2600 to U+27BF and without every surrogate code unit (so
    // without any character outside the Basic Multilingual Plane, most emoji included).
    static std::string RemovePattern(std::string_view str);
    // True when str holds a surrogate code unit (a character outside the Basic Multilingual Plane).
    static bool CheckSurrogate(std::string_view str);
    // Standard Base64 of the UTF-8 bytes.
    static std::string EncodeString(std::string_view text);
    // True when text contains a markup tag: "<", then anything but a line break, then ">".
    static bool CheckTag(std::string_view text);
    // "player_name/first" -> "PlayerNameFirst": '_' and '/' split words, a lower-case ASCII letter
    // that starts a word is raised, the spaces are removed.
    static std::string ToPascal(std::string_view text);
};

}  // namespace QK
