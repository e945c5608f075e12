// The text configuration asset "QK.Text.Config": which text table the build uses, plus the
// authoring spreadsheet's name, folder and language (read by tools only). Fetched anew on every
// access, so a changed asset shows without a restart.
//
// Resources/QK.Text.Config.json:
//   { "localTextList": "DataAsset/Text/TextList", "mainExcelName": "...", "excelPath": "...",
//     "language": "ja" }
// "localTextList" is the address of a TextList asset; a missing or broken one is logged and left
// unset (TextManager then reports the missing table).
#pragma once
#include <memory>
#include <string>

#include "Engine/Assets/JsonReader.h"
#include "Framework/Text/TextList.h"

namespace QK::Text {

class TextConfig {
public:
    static constexpr const char* ConfigName = "QK.Text.Config";

    // The asset read now; null when it is missing or unreadable (logged).
    static std::shared_ptr<const TextConfig> Find();

    const std::shared_ptr<const TextList>& LocalTextList() const { return localTextList; }
    const std::string& MainExcelName() const { return mainExcelName; }
    const std::string& ExcelPath() const { return excelPath; }
    const std::string& Language() const { return language; }

    std::shared_ptr<const TextList> localTextList;
    std::string mainExcelName;
    std::string excelPath;
    std::string language;
};

void ReadJson(Engine::JsonReader& r, TextConfig& out);

}  // namespace QK::Text
