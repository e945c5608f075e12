/*
 * Passes an interstitial request on to the ad wrapper, or reports success straight away when there
 * is no wrapper or no loaded advertisement.
 */
#include "Common/Ads/AdvertisementManager.h"

#include "Common/Ads/AdNetworkManager.h"

namespace Mirth::Game {

void AdvertisementManager::ShowInterstitial(std::function<void()> success, std::function<void()> error) {
    AdNetworkManager* ads = AdNetworkManager::Instance();
    if (!ads || !ads->IsInterstitialValid()) {
        if (success) success();
        return;
    }
    ads->ShowInterstitial(std::move(success), std::move(error));
}

}  // namespace Mirth::Game
