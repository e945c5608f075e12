#include "Engine/Core/CharConv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Engine::CharConvDetail {
namespace {

std::to_chars_result Copy(char* first, char* last, const char* text, std::size_t n) {
    if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, text, n);
    return {first + n, std::errc()};
}

bool ReadsBack(const char* text, double value, bool isFloat) {
    if (isFloat) return std::strtof(text, nullptr) == static_cast<float>(value);
    return std::strtod(text, nullptr) == value;
}

template <class T>
std::from_chars_result Parse(const char* first, const char* last, T& value) {
    // The syntax std::from_chars accepts (general format): an optional '-', then digits, a point,
    // "inf" or "nan"; neither blanks, '+' nor a hexadecimal prefix.
    const char* p = first;
    if (p != last && *p == '-') ++p;
    if (p == last) return {first, std::errc::invalid_argument};
    const char c = *p;
    const bool digitOrPoint = (c >= '0' && c <= '9') || c == '.';
    const bool word = c == 'i' || c == 'I' || c == 'n' || c == 'N';
    if (!digitOrPoint && !word) return {first, std::errc::invalid_argument};
    std::string text(first, last);
    if (c == '0' && p + 1 != last && (p[1] == 'x' || p[1] == 'X')) text.resize(static_cast<std::size_t>(p + 1 - first));
    char* end = nullptr;
    errno = 0;
    T parsed;
    if constexpr (std::is_same_v<T, float>) {
        parsed = std::strtof(text.c_str(), &end);
    } else {
        parsed = std::strtod(text.c_str(), &end);
    }
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* ptr = first + (end - text.c_str());
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {ptr, std::errc::result_out_of_range};
    value = parsed;
    return {ptr, std::errc()};
}

}  // namespace

std::to_chars_result ToChars(char* first, char* last, double value, bool isFloat) {
    if (std::isnan(value)) return Copy(first, last, std::signbit(value) ? "-nan" : "nan", std::signbit(value) ? 4 : 3);
    if (std::isinf(value)) return Copy(first, last, value < 0 ? "-inf" : "inf", value < 0 ? 4 : 3);
    // The fewest significant digits that read back, then the shorter of the fixed and the
    // scientific spelling of them (a tie goes to fixed), as std::to_chars writes them.
    char sci[64];
    int digits = 1;
    for (; digits <= 17; ++digits) {
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, value);
        if (ReadsBack(sci, value, isFloat)) break;
    }
    const char* e = std::strchr(sci, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    char fixed[400];
    std::snprintf(fixed, sizeof fixed, "%.*f", std::max(0, digits - 1 - exponent), value);
    // "%.Ne" writes "1.5e+00"; std::to_chars writes "1.5e+00" too (two exponent digits at least).
    std::size_t sciLen = std::strlen(sci), fixedLen = std::strlen(fixed);
    if (fixedLen <= sciLen) return Copy(first, last, fixed, fixedLen);
    return Copy(first, last, sci, sciLen);
}

std::from_chars_result FromChars(const char* first, const char* last, double& value) { return Parse(first, last, value); }
std::from_chars_result FromChars(const char* first, const char* last, float& value) { return Parse(first, last, value); }

}  // namespace Engine::CharConvDetail
