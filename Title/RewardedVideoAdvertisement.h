// The shop's rewarded videos: readiness from the advertising wrapper, the video itself through the
// game's advertisement (AdNetworkAdvertisement unless the scene gives another).
#pragma once
#include "Engine/Core/Component.h"
#include "Skin/RewardedVideo.h"

namespace Engine {
class TemplateFieldReader;
}
namespace Mirth::Game {
class IAdvertisement;
}

namespace Mirth::Title {

class RewardedVideoAdvertisement : public Engine::Component, public Skin::IRewardedVideo {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.RewardedVideoAdvertisement";
    const char* TypeName() const override { return TypeFullName; }

    bool IsRewardVideoValid() const override;
    void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) override;

    void Awake() override;
    // "advertisement" (optional): a component that shows the game's advertisements.
    void ReadFields(Engine::TemplateFieldReader& r);

    Game::IAdvertisement* advertisement = nullptr;
};

}  // namespace Mirth::Title
