// The device's persistent network identity: a random UUID made at first start and the user id
// and password the server issued, kept through the encrypted save store.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "Framework/Core/JsonSaveData.h"

namespace QK::Network {

class NetworkSaveData : public QK::JsonSaveData<NetworkSaveData> {
public:
    static constexpr const char* kTypeFullName = "QK.Network.NetworkSaveData";

    const std::string& UUID() const { return uuid; }
    void SetUUID(std::string v) { uuid = std::move(v); }
    const std::string& UserId() const { return userId; }
    void SetUserId(std::string v) { userId = std::move(v); }
    const std::string& Password() const { return password; }
    void SetPassword(std::string v) { password = std::move(v); }
    // Registered with the server: both credentials are set.
    bool IsEntry() const { return !userId.empty() && !password.empty(); }

    std::string uuid;
    std::string userId;
    std::string password;
};

void to_json(nlohmann::ordered_json& j, const NetworkSaveData& d);
// Missing or null members read as empty texts; a member of another type throws.
void from_json(const nlohmann::ordered_json& j, NetworkSaveData& d);

}  // namespace QK::Network
