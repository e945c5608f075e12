// Tuning values changed for one process ("PlayerSettings.maxSpeed=28"): written into the loaded
// settings assets of the current runtime, never into their files. Each changed asset is read again
// from its JSON with the value put in, so a changed value passes the same type and range checks
// as one in the file.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

struct SettingOverride {
    std::string text;   // as given: "StageLevelMaster.param[0].spawnRate=0.4"
    std::string asset;  // the settings asset's name: "StageLevelMaster"
    // Where in the asset's JSON: member names and array positions, "param", 0, "spawnRate".
    struct Step {
        std::string member;  // empty for an array position
        std::size_t index = 0;
    };
    std::vector<Step> path;
    // The value as JSON: a number, true/false, null, an array or object, else the text as a string.
    nlohmann::json value;
};

// Reads "Asset.field=value" (field: member names joined by '.', array positions as [N]).
// Nullopt with *error saying what is wrong.
std::optional<SettingOverride> ParseSettingOverride(std::string_view text, std::string* error);

// Applies the overrides to the bundle at `address` as the asset cache of the current runtime holds
// it (the objects keep their identity, so everything that loads them sees the new values). The
// assets that can change are those the bundle loads by address: its four settings and the tables
// they name, by file name ("PlayerSettings", "StageLevelMaster"). False
// with *error when the bundle does not load, an asset or field is not there (the message lists what
// is), or a value has the wrong type or breaks a rule; nothing is changed then.
bool ApplySettingOverrides(const std::vector<SettingOverride>& overrides, std::string* error,
                           std::string_view address = GameSettings::DefaultAddress);

}  // namespace Mirth::Game
