/*
 * Turns the JSON configuration asset into a NetworkConfig and answers questions about the
 * environment it selects. Fetch, LoadFile and FromJsonText form one path, in which parse errors
 * travel as exceptions inside FromJsonText and leave it as an empty result with a reason that
 * LoadFile logs. The host name, key, protocol and URL getters all go through
 * CurrentNetworkSettings, which remembers the position of the matching entry. The device and
 * platform helpers depend on the system and not on the asset.
 */
#include "Framework/Network/NetworkConfig.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"

namespace QK::Network {
namespace {

// Marks a finished search without a match. It differs from an empty cache, which means that no
// search has been made yet.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Accepts an enum either as its number or as its name: for networkType, 4 and "Staging" both give
// Staging, while 6 is out of range. An unknown name, a fraction or a boolean ends in the last
// throw.
template <class E>
E ReadEnum(const nlohmann::json& j, const char* field, std::optional<E> (*parse)(std::string_view), int lo, int hi) {
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        // Checked on the 64-bit value before the cast, so that no number without an enumerator
        // gets into the config.
        if (v < lo || v > hi) throw std::runtime_error(std::string(field) + ": value out of range");
        return static_cast<E>(v);
    }
    if (j.is_string()) {
        if (auto e = parse(j.get<std::string>())) return *e;
    }
    throw std::runtime_error(std::string(field) + ": unknown value " + j.dump());
}

std::optional<ProtocolType> ParseProtocol(std::string_view name) {
    if (name == "Http") return ProtocolType::Http;
    if (name == "Https") return ProtocolType::Https;
    return std::nullopt;
}

}  // namespace

std::string_view ToString(NetworkType type) {
    switch (type) {
        case NetworkType::VM: return "VM";
        case NetworkType::Dev: return "Dev";
        case NetworkType::Test: return "Test";
        case NetworkType::QualityAssurance: return "QualityAssurance";
        case NetworkType::Staging: return "Staging";
        case NetworkType::Production: return "Production";
    }
    return "Unknown";
}

std::string_view ToString(ProtocolType type) { return type == ProtocolType::Https ? "Https" : "Http"; }

// Searches by way of ToString, so both directions share one list of names and matching is
// case-sensitive. A new enumerator needs a case there, a higher bound here and a higher limit in
// the ReadEnum calls.
std::optional<NetworkType> ParseNetworkType(std::string_view name) {
    for (int i = 0; i <= 5; ++i) {
        if (ToString(static_cast<NetworkType>(i)) == name) return static_cast<NetworkType>(i);
    }
    return std::nullopt;
}

// Top-level fields that are absent keep their defaults, but a field of the wrong type fails.
// Inside settingList every field is required, and one bad entry rejects the whole asset, so a
// caller never gets a half-filled config.
std::optional<NetworkConfig> NetworkConfig::FromJsonText(std::string_view text, std::string* error) {
    try {
        const auto j = nlohmann::json::parse(text);
        if (!j.is_object()) throw std::runtime_error("the asset is not a JSON object");
        NetworkConfig c;
        if (j.contains("isConnectServer")) c.isConnectServer = j.at("isConnectServer").get<bool>();
        if (j.contains("networkType"))
            c.networkType = ReadEnum<NetworkType>(j.at("networkType"), "networkType", &ParseNetworkType, 0, 5);
        if (j.contains("timeoutSeconds")) c.timeoutSeconds = j.at("timeoutSeconds").get<float>();
        if (j.contains("retryCount")) c.retryCount = j.at("retryCount").get<std::int32_t>();
        // Zero passes both checks; it is also the default of both fields.
        if (c.timeoutSeconds < 0) throw std::runtime_error("timeoutSeconds must not be negative");
        if (c.retryCount < 0) throw std::runtime_error("retryCount must not be negative");
        if (j.contains("settingList")) {
            for (const auto& s : j.at("settingList")) {
                NetworkTypeSettings e;
                e.networkType = ReadEnum<NetworkType>(s.at("networkType"), "networkType", &ParseNetworkType, 0, 5);
                e.protocolType = ReadEnum<ProtocolType>(s.at("protocolType"), "protocolType", &ParseProtocol, 0, 1);
                e.hostName = s.at("hostName").get<std::string>();
                e.initialSharedKey = s.at("initialSharedKey").get<std::string>();
                c.settingList.push_back(std::move(e));
            }
        }
        return c;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<NetworkConfig> NetworkConfig::LoadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Engine::Log::Error(std::string(ConfigName) + ": configuration asset not found at " + path.string());
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto config = FromJsonText(ss.str(), &error);
    if (!config) Engine::Log::Error(std::string(ConfigName) + ": unreadable asset " + path.string() + ": " + error);
    return config;
}

std::filesystem::path NetworkConfig::ResourcePath(std::string_view name) {
    return Engine::Assets::Root() / "Resources" / (std::string(name) + ".json");
}

std::optional<NetworkConfig> NetworkConfig::Fetch() { return LoadFile(ResourcePath(ConfigName)); }

// Caches an index and not a pointer, so the cache still holds after the config is copied or the
// list reallocates. Code that changes networkType or settingList after the first call must call
// Initialize(), or the old position is used.
const NetworkTypeSettings* NetworkConfig::CurrentNetworkSettings() const {
    if (!currentSettingList) {
        currentSettingList = kNone;
        for (std::size_t i = 0; i < settingList.size(); ++i) {
            if (settingList[i].networkType == networkType) {
                currentSettingList = i;
                break;
            }
        }
    }
    // The size test covers a list that has shrunk since the index was stored.
    if (*currentSettingList == kNone || *currentSettingList >= settingList.size()) return nullptr;
    return &settingList[*currentSettingList];
}

std::optional<ProtocolType> NetworkConfig::GetProtocolType() const {
    const auto* s = CurrentNetworkSettings();
    return s ? std::optional(s->protocolType) : std::nullopt;
}
std::string NetworkConfig::HostName() const {
    const auto* s = CurrentNetworkSettings();
    return s ? s->hostName : std::string();
}
std::string NetworkConfig::InitialSharedKey() const {
    const auto* s = CurrentNetworkSettings();
    return s ? s->initialSharedKey : std::string();
}
std::string NetworkConfig::InitialApiUrl() const {
    const auto* s = CurrentNetworkSettings();
    if (!s) return {};
    // The scheme keeps the capital letter that ToString gives it. The slash is appended without a
    // check, so a host name ending in one would produce two.
    return std::string(ToString(s->protocolType)) + "://" + s->hostName + "/";
}

std::int32_t NetworkConfig::Platform() {
#if defined(__ANDROID__)
    return static_cast<std::int32_t>(PlatformType::Android);
#else
    return static_cast<std::int32_t>(PlatformType::Others);
#endif
}

std::string NetworkConfig::DeviceFromModel(std::string_view model) {
    // Without a dot, find returns npos and substr keeps the whole text. "Model 5.2 X" is cut to
    // "Model 5" here and becomes "Model5" below.
    model = model.substr(0, model.find('.'));
    std::string out;
    for (char c : model) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

std::string NetworkConfig::Device() {
    utsname u{};
    if (uname(&u) != 0) return "Unknown";
    // On 64-bit x86 Linux this joins to "Linux x86_64", which comes back as "Linuxx86_64".
    return DeviceFromModel(std::string(u.sysname) + " " + u.machine);
}

}  // namespace QK::Network
