// The game scene's advertisements through the advertising wrapper: interstitials through
// AdvertisementManager (the game goes on at once when none is ready), rewarded videos through
// AdNetworkManager (with none ready the error callback runs at once).
#pragma once
#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game {

class AdNetworkAdvertisement : public Engine::Component, public IAdvertisement {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.AdNetworkAdvertisement";
    const char* TypeName() const override { return TypeFullName; }

    void ShowInterstitial(std::function<void()> success, std::function<void()> error) override;
    void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) override;
};

}  // namespace Mirth::Game
