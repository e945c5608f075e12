/*
 * Waits a set number of frames and then runs the caller's success callback, for both kinds of
 * advertisement. The error callbacks are left unnamed because they are never called.
 */
#include "Game/Scene/StandIns.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

using Phase = GameSceneEnums::Phase;

void StandInAdvertisement::ShowInterstitial(std::function<void()> success, std::function<void()>) {
    // The callback is captured by copy because it runs frames after this call has returned.
    Engine::Rx::DelayFrame(this, frames).Subscribe([success](const Unit&) {
        if (success) success();
    });
}

void StandInAdvertisement::ShowRewardVideo(std::function<void()> onCompleted, std::function<void()>) {
    Engine::Rx::DelayFrame(this, frames).Subscribe([onCompleted](const Unit&) {
        if (onCompleted) onCompleted();
    });
}

}  // namespace Mirth::Game
