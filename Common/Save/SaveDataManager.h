// Holder of the game's save record for the whole process: load with repair, clamp and store,
// reset, and the end-of-run update (coins, scores, skins unlocked by total score).
#pragma once
#include "Common/Save/TaxiJsonSaveData.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Mirth::Common::Save {

// The fields of a skin master row that the end-of-run unlock reads.
struct SkinUnlockRow {
    std::int32_t id = 0;
    bool isLock = false;          // defaultStatus is Lock
    std::string unlockCondition;  // enumeration member name: "None", "TotalScore", "PlayCount"
    std::int32_t needVal = 0;
};

struct RunResultHooks {
    // Sends the skin-unlock analytics event for one id.
    std::function<void(std::int32_t skinId)> sendSkinUnlockEvent;
    // The framework logger's warning; Engine::Log::Warning when empty.
    std::function<void(const std::string&)> logWarning;
};

class SaveDataManager {
public:
    static constexpr std::int32_t MaxCoin = 999999;
    static constexpr std::int32_t MaxBestScore = 999;

    // The record in use, or nullptr until Load() or Reset() has run.
    static TaxiJsonSaveData* SaveData();
    static void SetSaveData(TaxiJsonSaveData data);

    // With nothing stored, the default record is stored first; then the stored record is read.
    // A record that came back without its skin lists (an unreadable value, see the store) gets the
    // default lists, and a skin in use that is not owned falls back to the starting skin.
    static void Load();
    // CheckSaveData(), then store. Returns whether the record reached the disk.
    static bool Save();
    // The default record becomes the record in use and is stored at once.
    static bool Reset();
    // Caps Coin at MaxCoin and BestScore at MaxBestScore; no lower bounds.
    static void CheckSaveData();

    // The game scene's end-of-run save: adds the run's coins and score (passengers delivered),
    // updates the best and total scores, unlocks every locked TotalScore skin of the table (in
    // table order) whose needVal the total has reached, appends those ids to unlockSkins, stores
    // the record, then calls action.
    static void AddRunResult(std::int32_t getCoin, std::int32_t passengerCount, std::span<const SkinUnlockRow> skinMaster,
                             std::vector<std::int32_t>& unlockSkins, const RunResultHooks& hooks = {},
                             const std::function<void()>& action = {});
};

}  // namespace Mirth::Common::Save
