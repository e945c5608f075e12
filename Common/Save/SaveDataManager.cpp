/*
 * Keeps one save record for the process in Current() and moves it between memory and the store.
 * Load() fills it, callers read or edit it through SaveData(), and Save() caps it and writes it
 * out. A finished run goes through AddRunResult, which adds the totals, unlocks skins against the
 * new total and then saves. Repair runs on loading and again before a run is added, because the
 * unlock code dereferences both optional lists.
 */
#include "Common/Save/SaveDataManager.h"

#include "Engine/Core/Log.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace Mirth::Common::Save {
namespace {

// Empty until Load(), Reset() or SetSaveData() assigns it; nothing here empties it again, so the
// null checks below matter only before that first assignment.
std::optional<TaxiJsonSaveData>& Current() {
    static std::optional<TaxiJsonSaveData> data;
    return data;
}

// Totals saturate instead of wrapping into negative numbers.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    // The 64-bit sum cannot overflow, so 2147483647 + 1 is seen as too large and comes back as
    // 2147483647.
    const std::int64_t sum = std::int64_t(a) + std::int64_t(b);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool Contains(const std::vector<std::int32_t>& list, std::int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The skin code needs both lists and an owned skin in use.
void Repair(TaxiJsonSaveData& data) {
    const TaxiJsonSaveData defaults = TaxiJsonSaveData::Default();
    bool repaired = false;
    if (!data.OwnedSkinIds) {
        data.OwnedSkinIds = defaults.OwnedSkinIds;
        repaired = true;
    }
    if (!data.IsUnlockList) {
        data.IsUnlockList = defaults.IsUnlockList;
        repaired = true;
    }
    // Runs after the list checks, since it dereferences OwnedSkinIds. With owned skins {2, 3} and
    // skin 5 in use, skin 1 becomes current and is appended, giving {2, 3, 1}; the skins already
    // owned are kept.
    if (!Contains(*data.OwnedSkinIds, data.CurrentSkinId)) {
        data.CurrentSkinId = defaults.CurrentSkinId;
        if (!Contains(*data.OwnedSkinIds, data.CurrentSkinId)) data.OwnedSkinIds->push_back(data.CurrentSkinId);
        repaired = true;
    }
    if (repaired) {
        Engine::Log::Warning("SaveDataManager: the save record lacked its skin lists or an owned skin in use; "
                             "the starting skin was restored");
    }
}

}  // namespace

// Points into the shared record, so edits made through it count at once but reach the disk only
// with the next store.
TaxiJsonSaveData* SaveDataManager::SaveData() { return Current() ? &*Current() : nullptr; }

void SaveDataManager::SetSaveData(TaxiJsonSaveData data) { Current() = std::move(data); }

void SaveDataManager::Load() {
    if (!TaxiJsonSaveData::IsExist()) {
        Current() = TaxiJsonSaveData::Default();
        Current()->Save();
    }
    TaxiJsonSaveData data = TaxiJsonSaveData::Load();
    // Works on the local copy before it becomes current. A repair made here is not written back
    // until the next Save().
    Repair(data);
    Current() = std::move(data);
}

bool SaveDataManager::Save() {
    if (!Current()) {
        Engine::Log::Error("SaveDataManager: Save() before Load(); nothing was stored");
        return false;
    }
    // Changes the record in memory as well, so the game and the disk agree on the capped values.
    CheckSaveData();
    return Current()->Save();
}

bool SaveDataManager::Reset() {
    Current() = TaxiJsonSaveData::Default();
    return Current()->Save();
}

void SaveDataManager::CheckSaveData() {
    if (!Current()) return;
    TaxiJsonSaveData& data = *Current();
    if (data.Coin > MaxCoin) data.Coin = MaxCoin;
    if (data.BestScore > MaxBestScore) data.BestScore = MaxBestScore;
}

void SaveDataManager::AddRunResult(std::int32_t getCoin, std::int32_t passengerCount,
                                   std::span<const SkinUnlockRow> skinMaster, std::vector<std::int32_t>& unlockSkins,
                                   const RunResultHooks& hooks, const std::function<void()>& action) {
    if (!Current()) {
        Engine::Log::Warning("SaveDataManager: a run ended before the save record was loaded; loading it now");
        // Loading, rather than starting from the default record, keeps the stored progress from
        // being overwritten by the Save() below.
        Load();
    }
    TaxiJsonSaveData& data = *Current();
    // A record put in place by SetSaveData() or edited through SaveData() has not been through
    // Load(), so its lists may be absent.
    Repair(data);
    data.Coin = SaturatingAdd(data.Coin, getCoin);
    if (data.BestScore < passengerCount) data.BestScore = passengerCount;
    // Must come before the loop so that this run counts: a total of 95 plus 10 passengers gives
    // 105 and unlocks a skin whose needVal is 100.
    data.TotalScore = SaturatingAdd(data.TotalScore, passengerCount);

    for (const SkinUnlockRow& row : skinMaster) {
        // Ids in IsUnlockList are skipped, so a skin is reported and its event sent only in the
        // run that unlocks it.
        if (!row.isLock || Contains(*data.IsUnlockList, row.id)) continue;
        if (row.unlockCondition != "TotalScore") {
            const std::string warning =
                "想定していないタイプが選択されました masterParam.UnlockCondition = " + row.unlockCondition;
            if (hooks.logWarning) {
                hooks.logWarning(warning);
            } else {
                Engine::Log::Warning(warning);
            }
            continue;
        }
        if (data.TotalScore >= row.needVal) {
            data.IsUnlockList->push_back(row.id);
            unlockSkins.push_back(row.id);
            if (!Contains(*data.OwnedSkinIds, row.id)) data.OwnedSkinIds->push_back(row.id);
            if (hooks.sendSkinUnlockEvent) hooks.sendSkinUnlockEvent(row.id);
        }
    }
    Save();
    if (action) action();
}

}  // namespace Mirth::Common::Save
