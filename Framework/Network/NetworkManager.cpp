/*
 * Runs queued API commands one after another. Request appends, Update starts the head when the
 * client is idle, Execute encodes it, Connect sends it and OnResponse judges the answer, which
 * ends in Succeeded, Error or the command's own ResourceVersionEvent. Release takes a finished
 * command off the queue, and a later Execute picks up the next. The state lives in one Impl behind
 * a global pointer; application callbacks may log out or shut the client down, so code that runs
 * after them has to check that pointer again.
 */
#include "Framework/Network/NetworkManager.h"

#include <cmath>
#include <deque>

#include "Engine/Core/Log.h"
#include "Engine/Net/WebRequest.h"
#include "Framework/Network/Commands.h"
#include "Framework/Network/NetworkErrorHandler.h"
#include "Framework/Network/NetworkLog.h"
#include "Framework/Network/NetworkRequest.h"
#include "Framework/Network/NetworkResponse.h"
#include "Framework/Network/RequestEncoder.h"
#include "Framework/Network/ResponseDecoder.h"
#include "Framework/Network/WireCrypto.h"

namespace QK::Network {

using Body = CommandBase::RequestBodyBase;

struct NetworkManager::Impl {
    // The command in flight stays at the front until Release, so QueueCount includes it.
    std::deque<std::shared_ptr<CommandBase>> commandList;
    std::shared_ptr<CommandBase> currentCommand;
    std::unique_ptr<NetworkRequest> request;
    NetworkSaveData saveData;
    // Declared before the encoder so that the encoder (which subscribes to it) goes first.
    std::unique_ptr<NetworkActivity> activity;
    std::shared_ptr<RequestEncoderWithNetworkActivity<Body>> networkRequestEncoder;
    std::shared_ptr<ResponseDecoderWithActivity> networkResponseDecoder;
    int retryCount = 0;
    int sendCount = 0;
    std::string baseApiUrl;
    // Set from Execute until Release or LogOut, thus also while a handler is still deciding about
    // an error; it keeps Update from starting another command.
    bool isConnection = false;
    // Stays set between queued commands. It falls when a success leaves the queue empty, when an
    // error is not resent, and on LogOut.
    bool isLoading = false;
    std::string configError;  // why no request can be made; empty when configured
    std::uint64_t attempt = 0;  // completions of older attempts are ignored
    std::optional<Engine::Net::RequestId> transfer;

    void OnInitialize();
    void Execute();
    void Connect();
    void OnResponse(const Engine::Net::Response& response);
    void Succeeded();
    void Error(const NetworkException& exception);
    void Release();
    void CancelTransfer();
};

namespace {
std::unique_ptr<NetworkManager::Impl> gImpl;
std::vector<NetworkManager::InitializeDelegate> gInitializedEvent;
std::vector<NetworkManager::TimeDelegate> gTimeEvent{[](std::int64_t) {}};
std::optional<NetworkConfig> gConfigOverride;
std::optional<NetworkConfig> gConfigCache;
LocalClock gClock;
std::string gClientVersion =
#ifdef TAXI_VERSION
    TAXI_VERSION;
#else
    "0.0.0";
#endif

void CallTimeEvent(std::int64_t serverTime) {
    // Copy: a callback may add or clear time events during the loop.
    const auto callbacks = gTimeEvent;
    for (const auto& cb : callbacks) {
        if (cb) cb(serverTime);
    }
}
}  // namespace

// ---- life cycle ----

void NetworkManager::Impl::OnInitialize() {
    saveData = NetworkSaveData::Load();
    // Saved at once, so that the next start loads the same uuid instead of making another.
    if (saveData.uuid.empty()) {
        saveData.uuid = Wire::NewUuid();
        saveData.Save();
    }
    const NetworkConfig* config = NetworkManager::Config();
    // A configuration problem does not stop start-up. The text is kept, and Execute fails each
    // command with it through the normal error path.
    configError.clear();
    if (!config) {
        configError = std::string(NetworkConfig::ConfigName) + " is missing or unreadable";
    } else {
        config->Initialize();
        if (!config->CurrentNetworkSettings())
            configError = std::string(NetworkConfig::ConfigName) + " has no environment for networkType " +
                          std::string(ToString(config->Type()));
    }
    if (!configError.empty()) Engine::Log::Error("QK.Network: " + configError + "; no request can be made");

    // On a rerun through Reset both were built on the old activity, so they are dropped before the
    // next assignment destroys it.
    networkRequestEncoder.reset();
    networkResponseDecoder.reset();
    activity = std::make_unique<NetworkActivity>(config ? config->InitialSharedKey() : std::string());
    networkRequestEncoder = std::make_shared<RequestEncoderWithNetworkActivity<Body>>(
        *activity, [](const std::string& key) { return RequestEncoder::BuildWirePipeline<Body>(key); });
    networkResponseDecoder = std::make_shared<ResponseDecoderWithActivity>(
        *activity, std::make_shared<JsonDecoder>(), &ResponseDecoderWithActivity::WireDecompresser);
    baseApiUrl = config ? config->InitialApiUrl() : std::string();
}

void NetworkManager::OnInitializeLoad() {
    if (gImpl) return;
    gImpl = std::make_unique<Impl>();
    gImpl->OnInitialize();
}

bool NetworkManager::Exists() { return gImpl != nullptr; }

void NetworkManager::Shutdown() {
    if (!gImpl) return;
    // The transfer id is stored in the Impl, so this comes before the Impl goes. Time events,
    // configuration and clock live outside it and survive a shutdown.
    gImpl->CancelTransfer();
    gImpl.reset();
    gInitializedEvent.clear();
}

void NetworkManager::Update() {
    // Runs first, so a command that finishes here can make room for the next one in the same
    // frame. The client is checked afterwards because a completion callback may have shut it down.
    Engine::Net::Poll();
    if (!gImpl) return;
    if (!gImpl->isConnection && !gImpl->commandList.empty()) gImpl->Execute();
    if (!gInitializedEvent.empty()) {
        // Moved out before the calls: a callback that adds another one appends to the global list,
        // which runs in the next Update and leaves this loop's vector alone.
        auto callbacks = std::move(gInitializedEvent);
        gInitializedEvent.clear();
        for (auto& cb : callbacks) {
            if (cb) cb();
        }
    }
}

// ---- the queue ----

void NetworkManager::Request(const std::shared_ptr<CommandBase>& command) {
    if (!command) return;
    if (!gImpl) OnInitializeLoad();
    const NetworkConfig* config = Config();
    // With the server connection switched off the command succeeds at once, without queue or
    // response data. SucceededEvent runs before the time callbacks here, the reverse of the order
    // in Succeeded, and they get time 0.
    if (config && !config->IsConnectServer()) {
        if (command->SucceededEvent) command->SucceededEvent();
        CallTimeEvent(0);
        return;
    }
    gImpl->commandList.push_back(command);
}

// Needs a non-empty queue, which Update checks. The counters restart here, so each command has its
// own retry budget.
void NetworkManager::Impl::Execute() {
    currentCommand = commandList.front();
    NetworkLog::Start(*currentCommand);
    NetworkLog::Format("UUID: {0}", {saveData.uuid});
    isConnection = true;
    isLoading = true;
    retryCount = 0;
    sendCount = 0;
    request.reset();
    // request is still null at this point, which also keeps Error from trying to resend.
    if (!configError.empty()) {
        NetworkException e(ClientErrorType::Unknown);
        e.SetMessage(configError);
        Error(e);
        return;
    }
    request = std::make_unique<NetworkRequest>(currentCommand, networkRequestEncoder, baseApiUrl);
    // An encoding failure goes to Error without anything having been sent; sendCount is still 0.
    if (request->Exception()) {
        Error(*request->Exception());
    } else {
        Connect();
    }
}

// Sends the request that Execute built. A resend comes through here again with the same request,
// not encoded anew, but under a new attempt number.
void NetworkManager::Impl::Connect() {
    ++sendCount;
    const std::uint64_t token = ++attempt;
    Engine::Net::Request r;
    r.method = Engine::Net::Method::Post;
    r.url = request->Url();
    for (const auto& [k, v] : request->Headers().Entries()) r.headers.emplace_back(k, v);
    r.body = request->Body();
    const NetworkConfig* config = NetworkManager::Config();
    const float seconds = config ? config->TimeoutSeconds() : 0.0f;
    // Rounded to whole milliseconds: 7.5 seconds become 7500.
    r.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::lround(seconds * 1000.0f)));
    transfer = Engine::Net::Send(std::move(r), [token](const Engine::Net::Response& response) {
        // Only the token is captured. The client may be gone when the answer comes, so it is
        // looked up again instead of being reached through a kept pointer.
        Impl* self = gImpl.get();
        if (!self || self->attempt != token || response.outcome == Engine::Net::Outcome::Cancelled) return;
        // Must precede OnResponse, which may resend and store the id of a new transfer; a reset
        // afterwards would lose that id.
        self->transfer.reset();
        self->OnResponse(response);
    });
}

void NetworkManager::Impl::OnResponse(const Engine::Net::Response& response) {
    NetworkLog::Format("Finished: {0}", {"NetworkRequest"});
    using Engine::Net::Outcome;
    if (response.outcome == Outcome::Timeout) {
        Error(NetworkException(ClientErrorType::Timeout));
        return;
    }
    Engine::Net::Response received = response;
    if (response.outcome != Outcome::Completed) {
        // Refused, reset or empty reply: no answer arrived, whatever partial headers came.
        NetworkLog::Error(response.errorText);
        received.hasHeaders = false;
    }
    // Keeps the command, and the callback running inside it, alive if that callback logs out and
    // clears currentCommand.
    auto command = currentCommand;
    NetworkResponse judged(received, command, networkResponseDecoder, [] { NetworkManager::RefreshActivity(); });
    if (!judged.Exception()) {
        Succeeded();
        return;
    }
    const NetworkException& e = *judged.Exception();
    // This path does not call Release: the command stays at the head with isConnection set, so the
    // queue waits until LogOut, Reset or Shutdown.
    if (e.GetClientErrorType() == ClientErrorType::DisagreementResourceVersion && command->ResourceVersionEvent) {
        command->ResourceVersionEvent(e);
        return;
    }
    Error(e);
}

void NetworkManager::Impl::Release() {
    // The head is compared first, so a queue that was emptied or changed in the meantime loses no
    // other command.
    if (!commandList.empty() && commandList.front() == currentCommand) commandList.pop_front();
    currentCommand.reset();
    request.reset();
    isConnection = false;
}

void NetworkManager::Impl::Succeeded() {
    auto command = currentCommand;
    const auto& body = *command->ResponseBase;
    const auto& data = body.Data();
    // The session takes the new values before any callback runs or the next command is encoded.
    activity->Update(data.shared_key, data.sessionid, body.timestamp);
    // Replies lacking either value leave the stored identity untouched.
    if (!data.uid.empty() && !data.pwd.empty()) {
        saveData.userId = data.uid;
        saveData.password = data.pwd;
        saveData.Save();
    }
    CallTimeEvent(body.timestamp);
    if (auto* gate = dynamic_cast<GateOpen*>(command.get()); gate && gate->ResponseData())
        GateOpen::NotifyServerData(*gate->ResponseData());
    // Comes before SucceededEvent, so the callback finds the client idle. The local pointer keeps
    // the command alive.
    Release();
    if (command->SucceededEvent) command->SucceededEvent();
    // The callback may have shut the client down, so this is compared with the live pointer before
    // a member is read. If the callback queued another command, isLoading stays set.
    if (gImpl.get() == this && commandList.empty()) isLoading = false;
}

void NetworkManager::Impl::Error(const NetworkException& exception) {
    const NetworkConfig* config = NetworkManager::Config();
    // With RetryCount 2, retryCount goes 0, 1, 2 and the third failure reaches the handlers, after
    // three sends. Only the exact Warning level counts, not levels that Route merely maps to it.
    if (request && exception.GetErrorLevel() == ErrorLevel::Warning && config && retryCount < config->RetryCount()) {
        ++retryCount;
        Connect();
        return;
    }
    isLoading = false;
    auto command = currentCommand;
    // Shared by both actions and all their copies: the first one that acts wins, even if several
    // handlers call them or one calls later.
    auto done = std::make_shared<bool>(false);
    NetworkErrorHandler::Action next = [command, done, exception] {
        if (*done) return;
        *done = true;
        // After a LogOut the command is no longer current, so nothing is released, but its
        // ErrorEvent still runs.
        if (gImpl && gImpl->currentCommand == command) gImpl->Release();
        if (command->ErrorEvent) command->ErrorEvent(exception);
    };
    NetworkErrorHandler::Action interrupt = [done] {
        // Without a client this returns before setting the flag, so the next step can still
        // deliver ErrorEvent.
        if (*done || !gImpl) return;
        *done = true;
        // Copy: a CriticalEvent may change the queue. The failed command is still at its head and
        // gets the event too, while its ErrorEvent is not called on this path.
        const auto queued = gImpl->commandList;
        for (const auto& c : queued) {
            if (c->CriticalEvent) c->CriticalEvent();
        }
        NetworkManager::LogOut();
    };
    // If no handler calls either action, the command stays at the head and holds the queue.
    NetworkErrorHandler::Analyze(command, exception, next, interrupt);
}

void NetworkManager::Impl::CancelTransfer() {
    // Raised before the cancel, so that a completion reported from within it no longer matches its
    // token.
    ++attempt;
    if (transfer) {
        const auto id = *transfer;
        transfer.reset();
        Engine::Net::Cancel(id);
    }
}

// Queued commands are dropped without any event; the interrupt action sends theirs beforehand. The
// activity is reinitialized in place, so the encoder and decoder built on it stay usable.
void NetworkManager::LogOut() {
    if (!gImpl) return;
    gImpl->CancelTransfer();
    gImpl->commandList.clear();
    gImpl->currentCommand.reset();
    gImpl->request.reset();
    gImpl->isConnection = false;
    gImpl->isLoading = false;
    const NetworkConfig* config = Config();
    gImpl->activity->Initialize(config ? config->InitialSharedKey() : std::string());
    gImpl->baseApiUrl = config ? config->InitialApiUrl() : std::string();
}

void NetworkManager::Reset() {
    if (!gImpl) OnInitializeLoad();
    // OnInitialize touches neither queue nor transfer, so both are cleared here first.
    LogOut();
    gImpl->saveData.Delete();
    gImpl->OnInitialize();
}

// The reference holds until Reset or Shutdown replaces the activity object.
NetworkActivity& NetworkManager::RefreshActivity() {
    if (!gImpl) OnInitializeLoad();
    const NetworkConfig* config = Config();
    gImpl->activity->Initialize(config ? config->InitialSharedKey() : std::string());
    return *gImpl->activity;
}

// ---- callbacks and settings ----

void NetworkManager::AddInitializedEvent(InitializeDelegate callback) { gInitializedEvent.push_back(std::move(callback)); }
void NetworkManager::AddTimeEvent(TimeDelegate callback) { gTimeEvent.push_back(std::move(callback)); }
void NetworkManager::ClearTimeEvents() { gTimeEvent.assign(1, [](std::int64_t) {}); }

// Timeout, retry count and the connection switch are read through Config() at each use and change
// at once. The initial key and URL are also taken over by LogOut.
void NetworkManager::SetConfig(std::optional<NetworkConfig> config) { gConfigOverride = std::move(config); }

// An empty fetch result is not remembered, so the next call tries again. The pointer leads into a
// global that SetConfig can replace; fetch it anew instead of keeping it.
const NetworkConfig* NetworkManager::Config() {
    if (gConfigOverride) return &*gConfigOverride;
    if (!gConfigCache) gConfigCache = NetworkConfig::Fetch();
    return gConfigCache ? &*gConfigCache : nullptr;
}

void NetworkManager::SetClock(LocalClock clock) { gClock = std::move(clock); }
std::string NetworkManager::ActionTime() { return FormatActionTime(gClock ? gClock() : SystemLocalTime()); }
const std::string& NetworkManager::ClientVersion() { return gClientVersion; }
void NetworkManager::SetClientVersion(std::string version) { gClientVersion = std::move(version); }

NetworkActivity* NetworkManager::Activity() { return gImpl ? gImpl->activity.get() : nullptr; }
const NetworkSaveData* NetworkManager::SaveData() { return gImpl ? &gImpl->saveData : nullptr; }
std::string NetworkManager::DeviceUuid() { return gImpl ? gImpl->saveData.uuid : std::string(); }
std::string NetworkManager::StoredUserId() { return gImpl ? gImpl->saveData.userId : std::string(); }
std::string NetworkManager::StoredPassword() { return gImpl ? gImpl->saveData.password : std::string(); }
std::string NetworkManager::BaseApiUrl() { return gImpl ? gImpl->baseApiUrl : std::string(); }
// Applies from the next Execute on; a request already built keeps its URL through its resends.
// LogOut and Reset restore the configured one.
void NetworkManager::SetBaseApiUrl(std::string url) {
    if (gImpl) gImpl->baseApiUrl = std::move(url);
}
bool NetworkManager::IsEntry() { return gImpl && gImpl->saveData.IsEntry(); }
bool NetworkManager::IsConnection() { return gImpl && gImpl->isConnection; }
bool NetworkManager::IsLoading() { return gImpl && gImpl->isLoading; }
std::size_t NetworkManager::QueueCount() { return gImpl ? gImpl->commandList.size() : 0; }
int NetworkManager::SendCount() { return gImpl ? gImpl->sendCount : 0; }

}  // namespace QK::Network
