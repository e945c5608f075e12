/*
 * Translates the save record to and from JSON and defines a new player's starting record. Reading
 * is strict: from_json passes each member through helpers that throw on a missing, mistyped or
 * out-of-range value, naming the member. An absent list and an empty list stay distinct, the first
 * being written as null and the second as an empty array.
 */
#include "Common/Save/TaxiJsonSaveData.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace Mirth::Common::Save {
namespace {

// Accepts only JSON integers, so 3.0 or true is refused instead of converted.
std::int32_t ReadInt(const nlohmann::ordered_json& value, const char* member) {
    if (!value.is_number_integer()) {
        throw std::runtime_error(std::string("member ") + member + " is not an integer");
    }
    // Unsigned values are compared as unsigned first, because one above the signed 64-bit maximum
    // would turn negative if read as int64_t and could pass the lower check. For example,
    // 4294967297 is refused here rather than cut down to 1 by the cast.
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                          : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) throw std::runtime_error(std::string("member ") + member + " is outside the 32-bit range");
    return static_cast<std::int32_t>(value.get<std::int64_t>());
}

// More skin ids than any skin table holds; a longer list was not written by the game.
constexpr std::size_t kMaxListLength = 1024;

// Uses find because operator[] on a const JSON object has undefined behaviour for a missing key.
// The result refers into json and must not outlive it.
const nlohmann::ordered_json& Member(const nlohmann::ordered_json& json, const char* member) {
    auto it = json.find(member);
    if (it == json.end()) throw std::runtime_error(std::string("member ") + member + " is missing");
    return *it;
}

void ReadIntMember(const nlohmann::ordered_json& json, const char* member, std::int32_t& out) {
    out = ReadInt(Member(json, member), member);
}

void ReadListMember(const nlohmann::ordered_json& json, const char* member,
                    std::optional<std::vector<std::int32_t>>& out) {
    const nlohmann::ordered_json& value = Member(json, member);
    // Null leaves out as it was, so a freshly constructed record keeps the list absent.
    if (value.is_null()) return;
    if (!value.is_array()) throw std::runtime_error(std::string("member ") + member + " is not a list");
    if (value.size() > kMaxListLength) {
        throw std::runtime_error(std::string("member ") + member + " lists more than " +
                                 std::to_string(kMaxListLength) + " ids");
    }
    // Filled aside and moved over at the end, so a bad item throws without leaving half a list in
    // out.
    std::vector<std::int32_t> list;
    for (const auto& item : value) list.push_back(ReadInt(item, member));
    out = std::move(list);
}

nlohmann::ordered_json ListJson(const std::optional<std::vector<std::int32_t>>& list) {
    return list ? nlohmann::ordered_json(*list) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Skin 1 is owned, unlocked and in use, which meets the rule that the current skin is among the
// owned ones; the numbers stay 0.
TaxiJsonSaveData TaxiJsonSaveData::Default() {
    TaxiJsonSaveData data;
    data.OwnedSkinIds = std::vector<std::int32_t>{1};
    data.CurrentSkinId = 1;
    data.IsUnlockList = std::vector<std::int32_t>{1};
    return data;
}

void to_json(nlohmann::ordered_json& json, const TaxiJsonSaveData& data) {
    // Starts from an empty object. ordered_json keeps insertion order, so the order of the
    // assignments below is the order in the stored text.
    json = nlohmann::ordered_json::object();
    json["Coin"] = data.Coin;
    json["BestScore"] = data.BestScore;
    json["OwnedSkinIds"] = ListJson(data.OwnedSkinIds);
    json["CurrentSkinId"] = data.CurrentSkinId;
    json["IsUnlockList"] = ListJson(data.IsUnlockList);
    json["TotalScore"] = data.TotalScore;
    json["TotalPlayCount"] = data.TotalPlayCount;
}

// Members are assigned one by one, so when a later one throws, data already holds the earlier ones
// and should be discarded.
void from_json(const nlohmann::ordered_json& json, TaxiJsonSaveData& data) {
    if (!json.is_object()) throw std::runtime_error("the save record is not a JSON object");
    ReadIntMember(json, "Coin", data.Coin);
    ReadIntMember(json, "BestScore", data.BestScore);
    ReadListMember(json, "OwnedSkinIds", data.OwnedSkinIds);
    ReadIntMember(json, "CurrentSkinId", data.CurrentSkinId);
    ReadListMember(json, "IsUnlockList", data.IsUnlockList);
    ReadIntMember(json, "TotalScore", data.TotalScore);
    ReadIntMember(json, "TotalPlayCount", data.TotalPlayCount);
}

}  // namespace Mirth::Common::Save
