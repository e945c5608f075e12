// The skin master table: one row per skin, in shop order (the order of end-of-run unlocking
// too), with its price, its unlock condition and how it is offered while not owned.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Assets/JsonReader.h"

namespace Mirth::Skin {

enum class SkinStatus { Set = 0, Owned = 1, Coin = 2, Add = 3, Lock = 4 };
enum class UnlockCondition { None = 0, PlayCount = 1, TotalScore = 2 };

const char* ToString(SkinStatus status);
const char* ToString(UnlockCondition condition);
std::optional<SkinStatus> ParseSkinStatus(std::string_view text);
std::optional<UnlockCondition> ParseUnlockCondition(std::string_view text);

}  // namespace Mirth::Skin

namespace QK::Excel {

// JSON: { "param": [ { "id": 2, "skinName": "Checker", "skinPrice": 300, "isAdd": false,
//   "unlockCondition": "None", "needVal": 0, "defaultStatus": "Coin" }, ... ] }
class SkinMaster : public Engine::DataAsset {
public:
    class Param {
    public:
        std::int32_t Id() const { return id; }
        const std::string& SkinName() const { return skinName; }
        std::int32_t SkinPrice() const { return skinPrice; }
        bool IsAdd() const { return isAdd; }
        Mirth::Skin::UnlockCondition UnlockCondition() const { return unlockCondition; }
        std::int32_t NeedVal() const { return needVal; }
        Mirth::Skin::SkinStatus DefaultStatus() const { return defaultStatus; }
        // Copies every field but defaultStatus.
        void SetData(const Param& other);

        std::int32_t id = 0;
        std::string skinName;
        std::int32_t skinPrice = 0;
        bool isAdd = false;
        Mirth::Skin::UnlockCondition unlockCondition = Mirth::Skin::UnlockCondition::None;
        std::int32_t needVal = 0;
        Mirth::Skin::SkinStatus defaultStatus = Mirth::Skin::SkinStatus::Coin;
    };

    // The first row with that id, or null.
    const Param* GetParam(std::int32_t skinId) const;
    // The fields the end-of-run unlock reads, in table order.
    std::vector<Mirth::Common::Save::SkinUnlockRow> UnlockRows() const;

    std::vector<Param> param;
};

// Ids must be positive and unique; prices and thresholds not negative.
void ReadJson(Engine::JsonReader& r, SkinMaster& out);

}  // namespace QK::Excel
