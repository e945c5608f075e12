/*
 * Combines the skin master table with the save record into one static list of SkinData. Initialize
 * rebuilds that list, the lookups hand out pointers into it, and ChangeSkin updates two entries
 * before publishing the new id. The save record is only read here, so a caller stores its change
 * there itself.
 */
#include "Skin/SkinManager.h"

#include <algorithm>

#include "Common/MasterData/MasterDataManager.h"
#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/Log.h"
#include "Framework/Core/CompositeFormat.h"

namespace Mirth::Skin {

namespace {
// An absent list counts as empty.
bool Contains(const std::optional<std::vector<std::int32_t>>& list, std::int32_t id) {
    return list && std::find(list->begin(), list->end(), id) != list->end();
}
}  // namespace

Engine::Rx::ObservableValue<int>& SkinManager::CurrentSkinId() {
    static Engine::Rx::ObservableValue<int> current(0);
    return current;
}

SkinStatus SkinManager::StatusFor(const QK::Excel::SkinMaster::Param& row, const Common::Save::TaxiJsonSaveData& record) {
    // Ownership in the record wins over the master's default, so a bought Coin skin is no longer
    // for sale. Being the current id is not enough for Set; the id must also be in OwnedSkinIds.
    if (Contains(record.OwnedSkinIds, row.Id())) {
        return row.Id() == record.CurrentSkinId ? SkinStatus::Set : SkinStatus::Owned;
    }
    switch (row.DefaultStatus()) {
        case SkinStatus::Coin:
        case SkinStatus::Add: return row.DefaultStatus();
        case SkinStatus::Lock: return Contains(record.IsUnlockList, row.Id()) ? SkinStatus::Owned : SkinStatus::Lock;
        default:
            Engine::Log::Warning(QK::Format("想定していないtypeが選択されました status = {0}", ToString(row.DefaultStatus())));
            return SkinStatus::Owned;
    }
}

void SkinManager::Initialize(const QK::Excel::SkinMaster& master, const Common::Save::TaxiJsonSaveData& record) {
    // Clearing invalidates the pointers that GetDataByIdx and GetDataById returned earlier.
    skinDatas.clear();
    // Entries point at the master's rows, so the master must outlive the list.
    for (const auto& row : master.param) skinDatas.emplace_back(row.Id(), StatusFor(row, record), &row);
    masterLength = static_cast<std::int32_t>(skinDatas.size());
}

void SkinManager::Initialize() {
    auto* manager = Common::MasterData::MasterDataManager::Instance();
    const QK::Excel::SkinMaster* master =
        manager ? manager->GetMaster(Common::MasterData::MasterData::SkinMaster) : nullptr;
    auto* record = Common::Save::SaveDataManager::SaveData();
    if (!master || !record) {
        Engine::Log::Error(std::string("SkinManager: no ") + (master ? "save record" : "skin master table") +
                           "; the shop is empty");
        skinDatas.clear();
        masterLength = 0;
        return;
    }
    Initialize(*master, *record);
}

SkinData* SkinManager::GetDataByIdx(std::int32_t idx) {
    if (idx < 0 || idx >= static_cast<std::int32_t>(skinDatas.size())) return nullptr;
    return &skinDatas[static_cast<std::size_t>(idx)];
}

SkinData* SkinManager::GetDataById(std::int32_t skinId) {
    for (auto& d : skinDatas)
        if (d.Id == skinId) return &d;
    return nullptr;
}

void SkinManager::ChangeSkin(std::int32_t oldSkinId, std::int32_t newSkinId) {
    if (SkinData* old = GetDataById(oldSkinId)) old->ChangeStatus(SkinStatus::Owned);
    if (SkinData* now = GetDataById(newSkinId)) now->ChangeStatus(SkinStatus::Set);
    // Published last, so that subscribers reading the list already find the new statuses.
    CurrentSkinId().SetValue(newSkinId);
}

}  // namespace Mirth::Skin
