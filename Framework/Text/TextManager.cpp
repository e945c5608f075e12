/*
 * Serves texts from one process-wide table, a function-local static shared by all look-ups. Get
 * turns a name into an index through the indexer, GetAt takes the index directly, and both end in
 * the bounds check of TextAt. A look-up that finds no table asks the configuration for one, and
 * asks again next time while that fails.
 */
#include "Framework/Text/TextManager.h"

#include "Engine/Core/Log.h"
#include "Framework/Core/QKDebug.h"
#include "Framework/Text/TextConfig.h"

namespace QK::Text {

namespace {

std::shared_ptr<const TextList>& ActiveList() {
    static std::shared_ptr<const TextList> list;
    return list;
}

// Position and table come from authored data; a position outside the table is reported, never read.
std::string TextAt(const TextList& list, std::int64_t index, std::string_view what) {
    // With 3 texts, 0 to 2 pass, while -1 and 3 are logged and give the empty text.
    if (index < 0 || index >= static_cast<std::int64_t>(list.textList.size())) {
        Engine::Log::Error("TextList '" + list.assetAddress + "' has no text at " + std::to_string(index) + " (for " +
                           std::string(what) + "); it holds " + std::to_string(list.textList.size()) + " texts");
        return {};
    }
    return list.textList[static_cast<std::size_t>(index)];
}

}  // namespace

void TextManager::SetTextData(std::shared_ptr<const TextList> list) { ActiveList() = std::move(list); }

std::shared_ptr<const TextList> TextManager::TextListInUse() {
    auto& list = ActiveList();
    if (!list) {
        // A list found here stays in the static, so the configuration is not read again until
        // SetTextData clears it with null.
        if (auto config = TextConfig::Find()) list = config->LocalTextList();
        // QKDebug keeps its lines in debug builds only; say it once where every build sees it.
        static bool told = false;
        if (!list && !told) {
            told = true;
            Engine::Log::Warning(std::string("text table: the configuration asset \"") + TextConfig::ConfigName +
                                 "\" names no readable TextList; texts from the table are empty");
        }
    }
    return list;
}

std::string TextManager::Get(std::string_view textName) {
    auto list = TextListInUse();
    if (!list) {
        QKDebug::LogError(NotFoundTextListError);
        return {};
    }
    std::int64_t index = 0;
    // An entry {"ok", 3} makes Get("ok") read textList[3].
    for (const TextData& entry : list->indexer) {
        if (entry.name == textName) {
            index = entry.index;
            break;
        }
    }
    return TextAt(*list, index, textName);
}

std::string TextManager::GetAt(std::int64_t index) {
    auto list = TextListInUse();
    if (!list) {
        QKDebug::LogError(NotFoundTextListError);
        return {};
    }
    return TextAt(*list, index, "position " + std::to_string(index));
}

}  // namespace QK::Text
