/*
 * Reads the skin table from JSON, checks it and answers lookups on it. ReadJson passes each array
 * element to ReadRow, which parses the enum words and checks ranges, and then looks for repeated
 * ids across the whole table. The ToString functions define the words the parsers accept, and
 * UnlockRows passes the same condition words on to the save code.
 */
#include "Common/MasterData/SkinMaster.h"

#include <set>

namespace Mirth::Skin {

// These words are also the JSON spellings, since ParseSkinStatus compares against them; changing
// one makes existing data fail to load.
const char* ToString(SkinStatus status) {
    switch (status) {
        case SkinStatus::Set: return "Set";
        case SkinStatus::Owned: return "Owned";
        case SkinStatus::Coin: return "Coin";
        case SkinStatus::Add: return "Add";
        case SkinStatus::Lock: return "Lock";
    }
    return "Unknown";
}

const char* ToString(UnlockCondition condition) {
    switch (condition) {
        case UnlockCondition::None: return "None";
        case UnlockCondition::PlayCount: return "PlayCount";
        case UnlockCondition::TotalScore: return "TotalScore";
    }
    return "Unknown";
}

std::optional<SkinStatus> ParseSkinStatus(std::string_view text) {
    // A new status must be added to this list too, or its word is refused. The match is
    // case-sensitive, so "coin" gives nullopt.
    for (SkinStatus s : {SkinStatus::Set, SkinStatus::Owned, SkinStatus::Coin, SkinStatus::Add, SkinStatus::Lock})
        if (text == ToString(s)) return s;
    return std::nullopt;
}

std::optional<UnlockCondition> ParseUnlockCondition(std::string_view text) {
    for (UnlockCondition c : {UnlockCondition::None, UnlockCondition::PlayCount, UnlockCondition::TotalScore})
        if (text == ToString(c)) return c;
    return std::nullopt;
}

}  // namespace Mirth::Skin

namespace QK::Excel {

// Fields are copied by hand, so a new field must be added here as well.
void SkinMaster::Param::SetData(const Param& other) {
    id = other.id;
    skinName = other.skinName;
    skinPrice = other.skinPrice;
    isAdd = other.isAdd;
    unlockCondition = other.unlockCondition;
    needVal = other.needVal;
}

// The pointer refers into the param vector and becomes invalid when that vector is reallocated or
// replaced.
const SkinMaster::Param* SkinMaster::GetParam(std::int32_t skinId) const {
    for (const auto& p : param)
        if (p.id == skinId) return &p;
    return nullptr;
}

std::vector<Mirth::Common::Save::SkinUnlockRow> SkinMaster::UnlockRows() const {
    std::vector<Mirth::Common::Save::SkinUnlockRow> rows;
    for (const auto& p : param) {
        // The second value is true only for rows whose default status is Lock; a Coin row yields
        // false but is still listed.
        rows.push_back({p.id, p.defaultStatus == Mirth::Skin::SkinStatus::Lock, Mirth::Skin::ToString(p.unlockCondition),
                        p.needVal});
    }
    return rows;
}

namespace {
void ReadRow(Engine::JsonReader& r, SkinMaster::Param& p) {
    r.Field("id", p.id);
    r.Optional("skinName", p.skinName);
    r.Optional("skinPrice", p.skinPrice);
    r.Optional("isAdd", p.isAdd);
    // A row without unlockCondition keeps this word and parses as None, whereas defaultStatus has
    // no such fallback.
    std::string condition = "None";
    std::string status;
    r.Optional("unlockCondition", condition);
    r.Field("defaultStatus", status);
    r.Optional("needVal", p.needVal);
    // Stops before the words are parsed, so a field that failed to read is not judged as an
    // unknown word.
    if (!r.ok()) return;
    if (auto c = Mirth::Skin::ParseUnlockCondition(condition)) {
        p.unlockCondition = *c;
    } else {
        r.FailAt("unlockCondition", "expected None, PlayCount or TotalScore, not " + condition);
        return;
    }
    if (auto s = Mirth::Skin::ParseSkinStatus(status)) {
        p.defaultStatus = *s;
    } else {
        r.FailAt("defaultStatus", "expected Set, Owned, Coin, Add or Lock, not " + status);
        return;
    }
    // The chain reports just the first broken rule. An id of 0 fails, while a price or threshold
    // of 0 passes.
    if (p.id <= 0) r.FailAt("id", "a skin id is positive");
    else if (p.skinPrice < 0) r.FailAt("skinPrice", "a price is not negative");
    else if (p.needVal < 0) r.FailAt("needVal", "a threshold is not negative");
}
}  // namespace

void ReadJson(Engine::JsonReader& r, SkinMaster& out) {
    if (!r.Array("param", out.param, [](Engine::JsonReader& e, SkinMaster::Param& p) { ReadRow(e, p); })) return;
    std::set<std::int32_t> ids;
    for (const auto& p : out.param) {
        // insert reports false in second when the id is already present, so ids 1, 2, 2 fail at
        // the third row. GetParam returns the first match, which would leave a repeated row out of
        // reach.
        if (!ids.insert(p.id).second) {
            r.FailAt("param", "skin id " + std::to_string(p.id) + " appears twice");
            return;
        }
    }
}

}  // namespace QK::Excel
