// Look-ups in the active text table, by text name or by the value of an enumeration member whose
// members are numbered in table order. The active table is the one given to SetTextData, else the
// configuration's localTextList, taken on first use and kept.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "Framework/Text/TextList.h"

namespace QK::Text {

class TextManager {
public:
    static constexpr const char* NotFoundTextListError =
        "Not found TextList. Please create TextList from QKConsoleWindow.";

    // Makes `list` the active table for every later look-up; null goes back to the configuration.
    static void SetTextData(std::shared_ptr<const TextList> list);
    // The active table (taking the configuration's when none is set); null when there is none.
    static std::shared_ptr<const TextList> TextListInUse();

    // The text of the first indexer entry with that name; the first text when no entry has it.
    // Without a table: the error above through QKDebug, and the empty text.
    static std::string Get(std::string_view textName);
    // The text at the enumeration member's integer value.
    template <class E>
        requires std::is_enum_v<E>
    static std::string Get(E textType) {
        return GetAt(static_cast<std::int64_t>(textType));
    }
    // The text at a position of the table.
    static std::string GetAt(std::int64_t index);
};

}  // namespace QK::Text
