/*
 * Maps the saved identity to and from a JSON object; both directions must use the same three key
 * names, or values written by one are not found by the other.
 */
#include "Framework/Network/NetworkSaveData.h"

#include "Framework/Network/CommandBase.h"

namespace QK::Network {

void to_json(nlohmann::ordered_json& j, const NetworkSaveData& d) {
    j = nlohmann::ordered_json{{"uuid", d.uuid}, {"userId", d.userId}, {"password", d.password}};
}

void from_json(const nlohmann::ordered_json& j, NetworkSaveData& d) {
    if (!j.is_object()) throw std::runtime_error("NetworkSaveData is not a JSON object");
    JsonField::ReadText(j, "uuid", d.uuid);
    JsonField::ReadText(j, "userId", d.userId);
    JsonField::ReadText(j, "password", d.password);
}

}  // namespace QK::Network
