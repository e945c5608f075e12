// The text table of a build: every user-visible text in one data asset, addressed by a text name
// (through the indexer) or by a position. Built together with its indexer by the authoring tool.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Assets/JsonReader.h"

namespace QK::Text {

// One indexer entry: a text name and its position in TextList::textList.
struct TextData {
    std::string name;
    std::int32_t index = 0;
};

struct TextList : Engine::DataAsset {
    const std::vector<std::string>& Texts() const { return textList; }
    const std::vector<TextData>& Indexer() const { return indexer; }

    std::vector<std::string> textList;
    std::vector<TextData> indexer;
};

void ReadJson(Engine::JsonReader& r, TextData& out);
void ReadJson(Engine::JsonReader& r, TextList& out);

}  // namespace QK::Text
