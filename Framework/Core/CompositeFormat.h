// Composite formatting of the framework's log texts: "{0}-{1}" with numbered placeholders,
// "{{" and "}}" for literal braces; arguments are turned into text the way the logs show them.
#pragma once
#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Engine/Core/CharConv.h"

namespace QK {

// The text of one argument: strings as they are, bools as True/False, numbers in their
// shortest round-trip form (1.5, 0.1, 30).
template <class T>
std::string ToLogText(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        char buf[64];
        auto res = Engine::ToChars(buf, buf + sizeof buf, value);
        return std::string(buf, res.ptr);
    } else if constexpr (std::is_enum_v<T>) {
        return ToLogText(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return value.ToString();
    }
}

// Replaces {n} by args[n]. A placeholder naming a missing argument, or an unmatched brace, is
// kept as written so a wrong format still shows what was meant instead of dropping the line.
std::string CompositeFormat(std::string_view format, const std::vector<std::string>& args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    return CompositeFormat(format, std::vector<std::string>{ToLogText(args)...});
}

}  // namespace QK
