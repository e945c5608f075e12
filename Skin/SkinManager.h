// The skins of the shop as the player sees them: one SkinData per master row with its status from
// the save record, and the skin in use as published to the views.
#pragma once
#include <cstdint>
#include <vector>

#include "Common/MasterData/SkinMaster.h"
#include "Common/Save/TaxiJsonSaveData.h"
#include "Engine/Rx/Rx.h"
#include "Skin/SkinData.h"

namespace Mirth::Skin {

class SkinManager {
public:
    // The skin in use as published to the views: 0 until the first ChangeSkin of the process,
    // set only by ChangeSkin.
    static Engine::Rx::ObservableValue<int>& CurrentSkinId();
    static std::int32_t MasterLength() { return masterLength; }

    // Rebuilds the skins from the master table of MasterDataManager and SaveDataManager's record.
    // Without either the list is empty (logged).
    static void Initialize();
    static void Initialize(const QK::Excel::SkinMaster& master, const Common::Save::TaxiJsonSaveData& record);
    // The skin at that position (null past the end).
    static SkinData* GetDataByIdx(std::int32_t idx);
    // The first skin with that id, or null.
    static SkinData* GetDataById(std::int32_t skinId);
    // oldSkinId becomes Owned, newSkinId (the record's CurrentSkinId, already stored) Set, and
    // CurrentSkinId publishes newSkinId.
    static void ChangeSkin(std::int32_t oldSkinId, std::int32_t newSkinId);

    static const std::vector<SkinData>& SkinDatas() { return skinDatas; }
    // The status a master row has for a record.
    static SkinStatus StatusFor(const QK::Excel::SkinMaster::Param& row, const Common::Save::TaxiJsonSaveData& record);

private:
    static inline std::int32_t masterLength = 0;
    static inline std::vector<SkinData> skinDatas;
};

}  // namespace Mirth::Skin
