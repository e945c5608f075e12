#include "Framework/Text/TextConfig.h"

#include "Engine/Assets/Assets.h"
#include "Framework/Core/ConfigAsset.h"

namespace QK::Text {

void ReadJson(Engine::JsonReader& r, TextData& out) {
    r.Field("name", out.name);
    r.Field("index", out.index);
}

void ReadJson(Engine::JsonReader& r, TextList& out) {
    r.Optional("textList", out.textList);
    r.Optional("indexer", out.indexer);
}

// Every member is optional (a new asset's defaults); a member of the wrong type fails the fetch.
void ReadJson(Engine::JsonReader& r, TextConfig& out) {
    std::optional<std::string> address;
    if (r.Optional("localTextList", address) && address && !address->empty()) {
        std::string error;
        out.localTextList = Engine::Assets::Load<TextList>(*address, &error);  // a failure is logged by the loader
    }
    r.Optional("mainExcelName", out.mainExcelName);
    r.Optional("excelPath", out.excelPath);
    r.Optional("language", out.language);
}

std::shared_ptr<const TextConfig> TextConfig::Find() { return UncachedConfig<TextConfig>::Find(); }

}  // namespace QK::Text
