// std::to_chars / std::from_chars for every arithmetic type on every standard library. Integers
// and, where the library has them (__cpp_lib_to_chars), floating-point values go to the standard
// functions; older libraries (libc++ 13, used by the web build) get the same results from the C
// library: the shortest text that reads back to the same value, and the same accepted syntax
// (no leading blanks, no '+', no "0x").
#pragma once
#include <charconv>
#include <type_traits>

namespace Engine {

namespace CharConvDetail {
std::to_chars_result ToChars(char* first, char* last, double value, bool isFloat);
std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::from_chars_result FromChars(const char* first, const char* last, float& value);
}  // namespace CharConvDetail

template <class T>
std::to_chars_result ToChars(char* first, char* last, T value) {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value);
#else
    if constexpr (std::is_floating_point_v<T>) {
        return CharConvDetail::ToChars(first, last, static_cast<double>(value), std::is_same_v<T, float>);
    } else {
        return std::to_chars(first, last, value);
    }
#endif
}

template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        return CharConvDetail::FromChars(first, last, value);
    } else {
        return std::from_chars(first, last, value);
    }
#endif
}

}  // namespace Engine
