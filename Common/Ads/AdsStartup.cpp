/*
 * Starts the outside services at boot, each through AdServices or its own wrapper. Debug mode
 * skips attribution and social, while advertising and analytics still start. A failed boot event
 * is only logged, and start-up goes on.
 */
#include "Common/Ads/AdsStartup.h"

#include "Common/Ads/AdNetworkManager.h"
#include "Common/Ads/AdServices.h"
#include "Common/Ads/AdsConfig.h"
#include "Common/Ads/VesperManager.h"
#include "Engine/Core/Log.h"
#include "Framework/Core/BasicConfig.h"

namespace Mirth {

void StartAdvertisingAndAnalytics() {
    bool debug = QK::BasicConfig::Instance().IsDebugMode();
    if (!debug) {
        auto attribution = AdServices::Attribution();
        attribution->SetApiKey(AdsConfig::Instance().attributionApiKey);
        attribution->Connect();
    }
    if (!debug) {
        // Held weakly, so a service that keeps this callback does not keep itself alive through
        // it.
        std::weak_ptr<ISocialService> weak = AdServices::Social();
        AdServices::Social()->Init([weak] {
            if (auto social = weak.lock()) social->ActivateApp();
        });
    }
    AdNetworkManager::Instance()->Initialize();
    ServiceResult boot = AdServices::Analytics()->LogEvent("Boot", "Boot", "Boot");
    if (!boot.ok) Engine::Log::Warning("analytics: " + boot.error);
    VesperManager::Initialize([] { VesperManager::SendBootEvent(); }, {});
}

}  // namespace Mirth
