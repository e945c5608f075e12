// The game's persistent record (coins, scores, skins), kept by the framework's encrypted JSON save
// store under the key of "Mirth.Common.Save.TaxiJsonSaveData".
#pragma once
#include "Framework/Core/JsonSaveData.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Mirth::Common::Save {

// Written as JSON with these member names in this order. A record made by the no-argument
// constructor has every number 0 and both lists absent (written as null); Default() is the
// starting record of a new player.
struct TaxiJsonSaveData : QK::JsonSaveData<TaxiJsonSaveData> {
    static constexpr const char* kTypeFullName = "Mirth.Common.Save.TaxiJsonSaveData";

    std::int32_t Coin = 0;
    std::int32_t BestScore = 0;
    std::optional<std::vector<std::int32_t>> OwnedSkinIds;
    std::int32_t CurrentSkinId = 0;
    std::optional<std::vector<std::int32_t>> IsUnlockList;
    std::int32_t TotalScore = 0;
    std::int32_t TotalPlayCount = 0;

    static TaxiJsonSaveData Default();
    bool operator==(const TaxiJsonSaveData&) const = default;
};

void to_json(nlohmann::ordered_json& json, const TaxiJsonSaveData& data);
// Every member must be present, as the game always writes them; the lists may be null (a record made
// by the no-argument constructor). A missing member, a member of the wrong type, a number outside 32
// bits or a list of more than 1024 ids throws, which the store reports as a load error; so a value
// of another kind stored under this record's key is refused.
void from_json(const nlohmann::ordered_json& json, TaxiJsonSaveData& data);

}  // namespace Mirth::Common::Save
