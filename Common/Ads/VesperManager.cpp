/*
 * Gates analytics events behind one process-wide flag. Initialize passes the service's dependency
 * answer to Continue, which raises the flag on success, and the send methods read it before they
 * touch the service. A send that fails is logged and not reported to the caller.
 */
#include "Common/Ads/VesperManager.h"

#include <atomic>
#include <cstdlib>

#include "Common/Ads/AdServices.h"
#include "Common/Ads/MainThreadQueue.h"
#include "Framework/Core/CompositeFormat.h"
#include "Framework/Core/QKDebug.h"

namespace Mirth {

namespace {
std::atomic<bool> g_initialized{false};

void Continue(DependencyStatus status, const std::function<void()>& onInitialized, const std::function<void()>& onError) {
    if (status != DependencyStatus::Available) {
        QK::QKDebug::LogError("Vesper Initialization Error.");
        if (onError) onError();
        return;
    }
    // The flag goes up before onInitialized runs, so that callback can log events straight away. A
    // failed app-open event neither lowers it nor stops the callback.
    g_initialized.store(true);
    QK::QKDebug::Log("Vesper Initialized.");
    ServiceResult sent = AdServices::Analytics()->LogAppOpen();
    if (!sent.ok) {
        QK::QKDebug::LogError("Vesper LogEvent EventAppOpen Error.");
        QK::QKDebug::LogError(sent.error);
    }
    if (onInitialized) onInitialized();
}
}  // namespace

bool VesperManager::IsInitialized() { return g_initialized.load(); }

void VesperManager::Initialize(std::function<void()> onInitialized, std::function<void()> onError) {
    // The queue is fetched here, on the caller's thread, because the answer may arrive on a worker
    // thread, where the current runtime must not be looked up.
    MainThreadQueue queue = MainThreadQueue::ForCurrentRuntime();
    AdServices::Analytics()->CheckAndFixDependenciesAsync(
        [queue, onInitialized = std::move(onInitialized), onError = std::move(onError)](DependencyStatus status) {
            // Without an engine there is no main loop to move to: answer where we are. A runtime that
            // has ended meanwhile takes the answer with it; nothing of it may run on this thread.
            if (!queue.HadRuntime()) {
                Continue(status, onInitialized, onError);
                return;
            }
            queue.RunOnMain([status, onInitialized, onError] { Continue(status, onInitialized, onError); });
        });
}

void VesperManager::SendBootEvent() {
    // Unlike LogEvent, this returns before writing its log lines, so a boot event asked for too
    // early leaves no trace.
    if (!IsInitialized()) return;
    QK::QKDebug::Log("●Vesper　Boot送信前");
    ServiceResult sent = AdServices::Analytics()->LogEvent("Boot", "Boot", "Boot");
    QK::QKDebug::Log("●Vesper　Boot送信後");
    if (!sent.ok) QK::QKDebug::LogError(sent.error);
}

void VesperManager::LogEvent(const std::string& name, const std::string& parameterName, const std::string& parameterValue) {
    QK::QKDebug::Log("Vesperイベント " + name + " " + parameterName + " " + parameterValue);
    if (!IsInitialized()) return;
    ServiceResult sent = AdServices::Analytics()->LogEvent(name, parameterName, parameterValue);
    if (!sent.ok) {
        QK::QKDebug::Log("Vesperイベント送信失敗 " + name + " " + parameterName + " " + parameterValue);
        QK::QKDebug::LogError(sent.error);
    }
}

void VesperManager::LogEvent(const std::string& name, const std::string& parameterName, int parameterValue) {
    QK::QKDebug::Log(QK::Format("Vesperイベント {0} {1} {2}", name, parameterName, parameterValue));
    if (!IsInitialized()) return;
    ServiceResult sent = AdServices::Analytics()->LogEvent(name, parameterName, parameterValue);
    if (!sent.ok) {
        QK::QKDebug::Log(QK::Format("Vesperイベント送信失敗 {0} {1} {2}", name, parameterName, parameterValue));
        QK::QKDebug::LogError(sent.error);
    }
}

std::string VesperManager::SkinText(int skinId) {
    // Widening first lets llabs negate the lowest int without overflow. The sign is kept out of
    // the digits so that padding counts digits alone: 7 gives "Skin07", -5 gives "Skin-05" and 123
    // stays "Skin123".
    long long id = skinId;
    std::string digits = std::to_string(std::llabs(id));
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return std::string("Skin") + (id < 0 ? "-" : "") + digits;
}

void VesperManager::LogEventUnlockSkin(int skinId) { LogEvent("TitleScene", "SkinUnlock", SkinText(skinId)); }
void VesperManager::LogEventChangeSkin(int skinId) { LogEvent("TitleScene", "ChangeSkin", SkinText(skinId)); }

// Only the flag is cleared. A dependency check still under way is not cancelled and can raise it
// again when its answer arrives.
void VesperManager::ResetForTests() { g_initialized.store(false); }

}  // namespace Mirth
