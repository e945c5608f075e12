// The API client: a process-wide FIFO of commands sent one at a time as HTTP POSTs, resent on
// warning-level failures up to retryCount, session state updated from every success and failures
// routed through NetworkErrorHandler. The app calls OnInitializeLoad() once at start-up and
// Update() once a frame (it polls Engine::Net and runs the queue). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Framework/Network/ActionTime.h"
#include "Framework/Network/CommandBase.h"
#include "Framework/Network/NetworkActivity.h"
#include "Framework/Network/NetworkConfig.h"
#include "Framework/Network/NetworkSaveData.h"

namespace QK::Network {

class NetworkManager {
public:
    using InitializeDelegate = std::function<void()>;
    using TimeDelegate = std::function<void(std::int64_t serverTime)>;

    // Start-up: creates the client, loads (or creates and stores) the device identity, builds the
    // session, encoder and decoder. Running it again on a live client does nothing.
    static void OnInitializeLoad();
    static bool Exists();
    // Drops the client with its queue and in-flight transfer (tools and tests).
    static void Shutdown();

    // One frame of the client: poll the transport, start the head of the queue when idle, then run
    // the callbacks parked for this frame (played commands enter the queue here).
    static void Update();

    static void Request(const std::shared_ptr<CommandBase>& command);
    // Clears the queue and resets the session to the initial key; the identity stays.
    static void LogOut();
    // Deletes the stored identity and starts over with a new UUID.
    static void Reset();
    // Starts the client if needed, resets the session to the initial key and returns it.
    static NetworkActivity& RefreshActivity();

    static void AddInitializedEvent(InitializeDelegate callback);
    static void AddTimeEvent(TimeDelegate callback);
    static void ClearTimeEvents();

    // Configuration: the asset "QK.Network.Config", fetched once; an override replaces it
    // (takes effect at the next OnInitializeLoad/Reset). nullptr when there is none.
    static void SetConfig(std::optional<NetworkConfig> config);
    static const NetworkConfig* Config();

    static void SetClock(LocalClock clock);  // empty = the system clock
    static std::string ActionTime();
    static const std::string& ClientVersion();
    static void SetClientVersion(std::string version);

    // Client state; defaults when the client does not exist.
    static NetworkActivity* Activity();
    static const NetworkSaveData* SaveData();
    static std::string DeviceUuid();
    static std::string StoredUserId();
    static std::string StoredPassword();
    static std::string BaseApiUrl();
    static void SetBaseApiUrl(std::string url);
    static bool IsEntry();
    static bool IsConnection();
    static bool IsLoading();
    static std::size_t QueueCount();
    // Attempts sent for the command in flight (first send + resends); for tools and tests.
    static int SendCount();

    struct Impl;
};

}  // namespace QK::Network
