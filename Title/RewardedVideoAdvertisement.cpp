/*
 * Readiness and playback take separate routes here: the first asks the AdNetworkManager singleton,
 * the second goes to the advertisement component, so a component named by the template changes how
 * videos play but not when they count as ready.
 */
#include "Title/RewardedVideoAdvertisement.h"

#include "Common/Ads/AdNetworkManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Templates/Templates.h"
#include "Game/Scene/AdNetworkAdvertisement.h"

namespace Mirth::Title {

void RewardedVideoAdvertisement::Awake() {
    // A component that is already set is kept.
    if (!advertisement) advertisement = gameObject()->AddComponent<Game::AdNetworkAdvertisement>();
}

bool RewardedVideoAdvertisement::IsRewardVideoValid() const {
    AdNetworkManager* ads = AdNetworkManager::Instance();
    return ads && ads->IsRewardVideoValid();
}

void RewardedVideoAdvertisement::ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) {
    if (advertisement) {
        advertisement->ShowRewardVideo(std::move(onCompleted), std::move(error));
    } else if (error) {
        // With no component to show the video, the caller still gets an answer through the error
        // callback.
        error();
    }
}

void RewardedVideoAdvertisement::ReadFields(Engine::TemplateFieldReader& r) { r.OptionalRef("advertisement", advertisement); }

}  // namespace Mirth::Title
