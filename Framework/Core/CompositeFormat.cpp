/*
 * Expands numbered placeholders in a single left-to-right pass; inserted arguments are not scanned
 * again, so braces inside them stay as they are.
 */
#include "Framework/Core/CompositeFormat.h"

namespace QK {

std::string CompositeFormat(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // Doubled braces are tested before placeholders, so "{{0}}" comes out as "{0}".
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            ++i;
            continue;
        }
        if (c == '{') {
            std::size_t close = format.find('}', i + 1);
            if (close != std::string_view::npos) {
                std::string_view inner = format.substr(i + 1, close - i - 1);
                std::size_t index = 0;
                auto res = std::from_chars(inner.data(), inner.data() + inner.size(), index);
                // The number must fill the braces and be in range. Otherwise, as with "{5}" and
                // one argument, only the brace is copied below and the loop carries on with the
                // next character.
                if (res.ec == std::errc() && res.ptr == inner.data() + inner.size() && !inner.empty() &&
                    index < args.size()) {
                    out += args[index];
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

}  // namespace QK
