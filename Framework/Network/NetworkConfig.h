// The API client's configuration asset "QK.Network.Config": environments with their host names and
// initial shared keys, time-out, retry count and the offline switch. Values are build settings kept
// in Assets/Resources/QK.Network.Config.json, never in code.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QK::Network {

enum class NetworkType : std::int32_t { VM = 0, Dev = 1, Test = 2, QualityAssurance = 3, Staging = 4, Production = 5 };
enum class ProtocolType : std::int32_t { Http = 0, Https = 1 };
enum class PlatformType : std::int32_t { Others = -1, Unknown = 0, IOS = 1, Android = 2, Kindle = 3 };

std::string_view ToString(NetworkType type);
std::string_view ToString(ProtocolType type);
std::optional<NetworkType> ParseNetworkType(std::string_view name);

class NetworkTypeSettings {
public:
    NetworkTypeSettings() = default;
    NetworkTypeSettings(NetworkType type, ProtocolType protocol, std::string host, std::string sharedKey)
        : networkType(type), protocolType(protocol), hostName(std::move(host)), initialSharedKey(std::move(sharedKey)) {}

    NetworkType GetNetworkType() const { return networkType; }
    ProtocolType GetProtocolType() const { return protocolType; }
    const std::string& HostName() const { return hostName; }
    const std::string& InitialSharedKey() const { return initialSharedKey; }

    NetworkType networkType = NetworkType::VM;
    ProtocolType protocolType = ProtocolType::Http;
    std::string hostName;          // host[:port][/prefix], no scheme
    std::string initialSharedKey;  // at least 32 characters
};

class NetworkConfig {
public:
    static constexpr const char* ConfigName = "QK.Network.Config";

    // Reads the asset from the built-in resources (<assets>/Resources/QK.Network.Config.json).
    // A missing or unreadable asset logs why and yields nothing.
    static std::optional<NetworkConfig> Fetch();
    static std::optional<NetworkConfig> LoadFile(const std::filesystem::path& path);
    // Parses the asset's JSON; on failure returns nothing and puts the reason into `error`.
    static std::optional<NetworkConfig> FromJsonText(std::string_view text, std::string* error = nullptr);
    // <Engine::Assets::Root()>/Resources/<name>.json
    static std::filesystem::path ResourcePath(std::string_view name);

    bool IsConnectServer() const { return isConnectServer; }
    NetworkType Type() const { return networkType; }
    float TimeoutSeconds() const { return timeoutSeconds; }
    std::int32_t RetryCount() const { return retryCount; }

    // First entry of settingList for Type(); looked up once, then cached until Initialize().
    const NetworkTypeSettings* CurrentNetworkSettings() const;
    void Initialize() const { currentSettingList.reset(); }

    // Of the current entry; empty when there is none.
    std::optional<ProtocolType> GetProtocolType() const;
    std::string HostName() const;
    std::string InitialSharedKey() const;
    // "{Http|Https}://{hostName}/"
    std::string InitialApiUrl() const;

    static std::int32_t Platform();
    // The device model up to its first '.', with all spaces removed.
    static std::string Device();
    static std::string DeviceFromModel(std::string_view model);

    bool isConnectServer = true;
    NetworkType networkType = NetworkType::VM;
    std::vector<NetworkTypeSettings> settingList;
    float timeoutSeconds = 0.0f;
    std::int32_t retryCount = 0;

private:
    mutable std::optional<std::size_t> currentSettingList;  // index into settingList; npos = none found
};

}  // namespace QK::Network
