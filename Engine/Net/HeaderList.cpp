// Response headers, shared by every transfer backend of Engine::Net.
#include <cctype>

#include "Engine/Net/WebRequest.h"

namespace Engine::Net {
namespace {

// Keeps response headers as name/value pairs in the order they were added and finds one by a
// linear scan that ignores letter case, so "content-type" matches "Content-Type".
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

void HeaderList::Add(std::string name, std::string value) { entries.emplace_back(std::move(name), std::move(value)); }

// Repeated names keep separate entries, and the first one added wins.
std::optional<std::string> HeaderList::Find(std::string_view name) const {
    for (const auto& [k, v] : entries) {
        if (EqualsNoCase(k, name)) return v;
    }
    return std::nullopt;
}

}  // namespace Engine::Net
