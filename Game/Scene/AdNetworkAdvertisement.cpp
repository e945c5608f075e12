/*
 * Forwards each request, moving the caller's callbacks along.
 */
#include "Game/Scene/AdNetworkAdvertisement.h"

#include "Common/Ads/AdNetworkManager.h"
#include "Common/Ads/AdvertisementManager.h"

namespace Mirth::Game {

void AdNetworkAdvertisement::ShowInterstitial(std::function<void()> success, std::function<void()> error) {
    AdvertisementManager::ShowInterstitial(std::move(success), std::move(error));
}

void AdNetworkAdvertisement::ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) {
    if (AdNetworkManager* ads = AdNetworkManager::Instance()) {
        ads->ShowRewardVideo(std::move(onCompleted), std::move(error));
    } else if (error) {
        // Without a manager the failure is reported here, before the call returns; onCompleted is
        // dropped unused, and an empty error is skipped.
        error();
    }
}

}  // namespace Mirth::Game
