#include "Framework/Utility/InputStringUtility.h"

#include "Framework/Core/Base64.h"

namespace QK {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 character at text[i] and moves i past it. An invalid or truncated sequence,
// an overlong form and an encoded surrogate consume one byte and yield kInvalid.
char32_t Next(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    if (i + extra >= text.size()) {  // truncated
        ++i;
        return kInvalid;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += extra + 1;
    return cp;
}

bool MatchesPattern(char32_t cp) {
    for (const auto& p : InputStringUtility::pattern) {
        if (cp >= p.first && cp <= p.last) return true;
    }
    return false;
}

// A character that UTF-16 would hold as surrogate code units (or a stray unit).
bool IsSurrogate(char32_t cp) { return cp == kInvalid || cp >= 0x10000; }

// The word characters of a regular-expression word boundary: ASCII letters, digits and '_', and
// every non-ASCII character (letters of other scripts read as words, as they do for the pattern).
bool IsWordChar(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

bool InputStringUtility::CheckPattern(std::string_view str) {
    for (std::size_t i = 0; i < str.size();) {
        if (MatchesPattern(Next(str, i))) return true;
    }
    return false;
}

std::string InputStringUtility::RemovePattern(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size();) {
        const std::size_t start = i;
        const char32_t cp = Next(str, i);
        if (MatchesPattern(cp) || IsSurrogate(cp)) continue;
        out.append(str.substr(start, i - start));
    }
    return out;
}

bool InputStringUtility::CheckSurrogate(std::string_view str) {
    for (std::size_t i = 0; i < str.size();) {
        if (IsSurrogate(Next(str, i))) return true;
    }
    return false;
}

std::string InputStringUtility::EncodeString(std::string_view text) { return Base64::Encode(text); }

bool InputStringUtility::CheckTag(std::string_view text) {
    for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        for (std::size_t k = open + 1; k < text.size() && text[k] != '\n'; ++k) {
            if (text[k] == '>') return true;
        }
    }
    return false;
}

std::string InputStringUtility::ToPascal(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced) {
        if (c == '_' || c == '/') c = ' ';
    }
    std::string out;
    out.reserve(spaced.size());
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        char c = spaced[i];
        const bool wordStart = i == 0 || !IsWordChar(static_cast<unsigned char>(spaced[i - 1]));
        if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace QK
