/*
 * Turns texts such as "PlayerSettings.maxSpeed=28" into a path plus a JSON value, and writes such
 * values into settings objects that are already loaded. Parsing touches no asset. Applying runs in
 * two passes: the first patches a private JSON copy of each named asset, the second reads the
 * copies back into the live objects through typed slots. A mistake in a name or path therefore
 * ends the call before a live object has changed. A value refused in the second pass makes the
 * slots already rewritten go back, newest first.
 */
#include "Game/Settings/SettingsOverrides.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>

#include "Game/Settings/SettingsJson.h"

namespace Mirth::Game {
namespace {

// The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte can be.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Looks into arrays and objects at any depth and stops at the first float that is infinite or NaN.
// Integers, strings, booleans and null pass.
bool AllFinite(const nlohmann::json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured()) {
        for (const auto& e : j) {
            if (!AllFinite(e)) return false;
        }
    }
    return true;
}

// Writes out the first `steps` steps for messages: for the path param, 0, spawnRate and steps = 2
// it gives "StageLevelMaster.param[0]". A count beyond the path's end just gives the whole path.
std::string PathText(const SettingOverride& o, std::size_t steps) {
    std::string text = o.asset;
    for (std::size_t i = 0; i < steps && i < o.path.size(); ++i) {
        const auto& s = o.path[i];
        text += s.member.empty() ? "[" + std::to_string(s.index) + "]" : "." + s.member;
    }
    return text;
}

// Puts the override's value into `json` at its path; every step must already be there.
bool Patch(nlohmann::json& json, const SettingOverride& o, std::string* error) {
    // Walks down by pointer and assigns only after the last step resolved, so a failed patch
    // leaves `json` as it was.
    nlohmann::json* at = &json;
    for (std::size_t i = 0; i < o.path.size(); ++i) {
        const auto& step = o.path[i];
        // Names the value being stepped into, without step i itself, because the messages below
        // are about that container.
        const std::string where = PathText(o, i);
        if (!step.member.empty()) {
            if (!at->is_object()) {
                *error = where + " is " + Engine::JsonReader::TypeName(*at) + ", not an object with fields";
                return false;
            }
            // A lookup with find, since operator[] on a non-const object would insert a missing
            // member as null and hide a misspelt name.
            auto found = at->find(step.member);
            if (found == at->end()) {
                std::string names;
                for (auto it = at->begin(); it != at->end(); ++it) names += (names.empty() ? "" : ", ") + it.key();
                *error = where + " has no field '" + step.member + "' (its fields: " + names + ")";
                return false;
            }
            at = &*found;
        } else {
            if (!at->is_array()) {
                *error = where + " is " + Engine::JsonReader::TypeName(*at) + ", not an array";
                return false;
            }
            // Checked first because operator[] on a non-const JSON array grows the array when the
            // index is past its end.
            if (step.index >= at->size()) {
                *error = where + " has " + std::to_string(at->size()) + " entries, so [" + std::to_string(step.index) +
                         "] is not one of them";
                return false;
            }
            at = &(*at)[step.index];
        }
    }
    *at = o.value;
    return true;
}

// One loaded settings asset: read again from (patched) JSON into its live object, or put back.
class Slot {
public:
    virtual ~Slot() = default;
    virtual const std::string& Address() const = 0;
    // On false the live object must be untouched: the caller restores only the slots whose reread
    // succeeded.
    virtual bool Reread(const nlohmann::json& json, std::string* error) = 0;
    virtual void Restore() = 0;
    std::string name;
    bool isSettings = false;  // one of the bundle's four, read again after any change
};

// Hides the asset's type behind Slot so that one list can hold them all; T still picks the
// ReadJson overload at compile time. Shares ownership of the live object.
template <class T>
class SlotOf : public Slot {
public:
    explicit SlotOf(std::shared_ptr<T> live) : live_(std::move(live)) { name = live_->assetName; }
    const std::string& Address() const override { return live_->assetAddress; }
    bool Reread(const nlohmann::json& json, std::string* error) override {
        // Reads into a separate object so that a failure halfway leaves the live one alone. Fields
        // the reader does not set keep T's defaults, not the live values.
        T fresh;
        Engine::JsonReader r(json, live_->assetAddress);
        ReadJson(r, fresh);
        if (!r.ok()) {
            *error = r.error();
            return false;
        }
        // Carried over so that the assignment below keeps the live object's identity fields,
        // whatever `fresh` holds in them.
        fresh.assetName = live_->assetName;
        fresh.assetAddress = live_->assetAddress;
        // The copy has to be taken before the overwrite. The new values are then moved into the
        // existing object, not into a new one, so other holders of the pointer see them.
        saved_ = std::make_unique<T>(*live_);
        *live_ = std::move(fresh);
        return true;
    }
    void Restore() override {
        // Does nothing without an earlier successful Reread. Dropping the copy makes a second call
        // harmless.
        if (saved_) *live_ = *saved_;
        saved_.reset();
    }

private:
    std::shared_ptr<T> live_;
    std::unique_ptr<T> saved_;
};

// The bundle's assets that were loaded by address: the tables first, then the settings that name
// them (so their checks across tables see the new rows).
std::vector<std::unique_ptr<Slot>> SlotsOf(GameSettings& gs) {
    std::vector<std::unique_ptr<Slot>> tables, settings;
    // Skips a null asset and one without an address, which could not be read again from JSON. Such
    // an asset cannot be named in an override either.
    auto add = [](std::vector<std::unique_ptr<Slot>>& to, auto live) {
        if (live && !live->assetAddress.empty()) to.push_back(std::make_unique<SlotOf<typename decltype(live)::element_type>>(live));
    };
    add(tables, gs.obstacleSettings->obstacleMaster);
    add(tables, gs.passengerSettings->passengerMaster);
    add(tables, gs.passengerSettings->scoreMaster);
    add(tables, gs.ruleSettings->stageLevelMaster);
    add(tables, gs.ruleSettings->brakeMaster);
    add(tables, gs.ruleSettings->stageMaster);
    add(settings, gs.playerSettings);
    add(settings, gs.obstacleSettings);
    add(settings, gs.passengerSettings);
    add(settings, gs.ruleSettings);
    // Moved behind the tables; the second pass of ApplySettingOverrides relies on this order.
    for (auto& s : settings) {
        s->isSettings = true;
        tables.push_back(std::move(s));
    }
    return tables;
}

}  // namespace

// Example: "StageLevelMaster.param[0].spawnRate=0.4" gives the asset StageLevelMaster, the steps
// param, [0] and spawnRate, and the number 0.4. Whether the asset and its fields exist is only
// found out when the override is applied. `error` may be null here.
std::optional<SettingOverride> ParseSettingOverride(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<SettingOverride> {
        if (error) *error = "'" + std::string(text) + "': " + why;
        return std::nullopt;
    };
    // Splits at the first '=', so the value may contain further ones.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return fail("wants Asset.field=value");
    const std::string_view name = text.substr(0, equals);
    const std::string valueText(text.substr(equals + 1));
    if (valueText.empty()) return fail("has no value after '='");
    SettingOverride o;
    o.text = std::string(text);
    std::size_t i = 0;
    while (i < name.size() && IsNameChar(name[i])) ++i;
    o.asset = std::string(name.substr(0, i));
    if (o.asset.empty()) return fail("wants a settings asset's name before the field, as in PlayerSettings.maxSpeed=28");
    while (i < name.size()) {
        if (name[i] == '.') {
            std::size_t start = ++i;
            while (i < name.size() && IsNameChar(name[i])) ++i;
            if (i == start) return fail("has an empty field name");
            o.path.push_back({std::string(name.substr(start, i - start)), 0});
        } else if (name[i] == '[') {
            std::size_t start = ++i;
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
            // At most nine digits, so the largest position is 999999999, which fits even a 32-bit
            // unsigned long and std::stoul cannot overflow. The length test comes before name[i]
            // is read.
            if (i == start || i >= name.size() || name[i] != ']' || i - start > 9)
                return fail("wants a position as [N] with a whole number N");
            // The empty member name is what marks this step as an array position for Patch and
            // PathText.
            o.path.push_back({std::string(), static_cast<std::size_t>(std::stoul(std::string(name.substr(start, i - start))))});
            ++i;
        } else {
            return fail("has '" + std::string(1, name[i]) + "' in its name; fields are letters, digits and _");
        }
    }
    // With an empty path Patch would replace the asset's whole JSON. A position straight after the
    // asset name is refused too.
    if (o.path.empty() || o.path.front().member.empty())
        return fail("names no field: it wants Asset.field=value, as in PlayerSettings.maxSpeed=28");
    // Parsed without exceptions. 28 becomes a number and true a boolean; fast is not JSON, so it
    // is kept as the string "fast". Quotes force a string: "28" in quotes stays text.
    o.value = nlohmann::json::parse(valueText, nullptr, false);
    if (o.value.is_discarded()) o.value = valueText;
    if (!AllFinite(o.value)) return fail("is not a finite number");
    return o;
}

// `error` must point to a string, as failures are written through it without a check.
bool ApplySettingOverrides(const std::vector<SettingOverride>& overrides, std::string* error, std::string_view address) {
    std::string why;
    // Returns before loading, so true for an empty list says nothing about the bundle at
    // `address`.
    if (overrides.empty()) return true;
    auto gs = GameSettings::Load(address, &why);
    if (!gs) {
        *error = "the settings to change did not load: " + why;
        return false;
    }
    auto slots = SlotsOf(*gs);
    // Each asset's JSON with its overrides put in.
    std::vector<std::optional<nlohmann::json>> patched(slots.size());
    for (const auto& o : overrides) {
        std::size_t k = 0;
        while (k < slots.size() && slots[k]->name != o.asset) ++k;
        if (k == slots.size()) {
            std::string names;
            for (const auto& s : slots) names += (names.empty() ? "" : ", ") + s->name;
            *error = o.text + ": no settings asset is called '" + o.asset + "' (they are: " + names + ")";
            return false;
        }
        // Loaded at the asset's first override only, so later ones add to the same copy, and the
        // last one wins on an equal path. The copy starts from the asset's JSON, not from the live
        // object's present values.
        if (!patched[k]) {
            auto json = Engine::Assets::LoadJson(slots[k]->Address(), &why);
            if (!json) {
                *error = o.text + ": " + why;
                return false;
            }
            patched[k] = *json;
        }
        // No live object has been changed yet, so failing here needs no rollback.
        if (!Patch(*patched[k], o, &why)) {
            *error = o.text + ": " + why;
            return false;
        }
    }
    // Changed tables are read again at once; every settings asset then reads again, so its checks
    // across tables run on the new rows. The first failure puts everything back.
    std::vector<Slot*> changed;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // A table without overrides stays as it is. Changing only StageLevelMaster rereads that
        // table and then the settings assets, the unpatched ones from their own JSON.
        if (!patched[k] && !slots[k]->isSettings) continue;
        std::optional<nlohmann::json> original;
        if (!patched[k]) {
            auto json = Engine::Assets::LoadJson(slots[k]->Address(), &why);
            if (!json) {
                *error = why;
                for (auto it = changed.rbegin(); it != changed.rend(); ++it) (*it)->Restore();
                return false;
            }
            original = *json;
        }
        // The failing slot is not in `changed` and needs no restore, because Reread left its
        // object alone.
        if (!slots[k]->Reread(patched[k] ? *patched[k] : *original, &why)) {
            std::string given;
            // The reader's error does not tell which override caused it, so all those for this
            // asset are listed. If there are none, an asset nobody named failed its reread, and
            // the message points to the changed tables.
            for (const auto& o : overrides) {
                if (o.asset == slots[k]->name) given += (given.empty() ? "" : ", ") + o.text;
            }
            *error = (given.empty() ? "the changed tables break " + slots[k]->name : given) + ": " + why;
            for (auto it = changed.rbegin(); it != changed.rend(); ++it) (*it)->Restore();
            return false;
        }
        changed.push_back(slots[k].get());
    }
    // The saved copies die with `slots` on return, so a successful change cannot be undone through
    // them.
    return true;
}

}  // namespace Mirth::Game
