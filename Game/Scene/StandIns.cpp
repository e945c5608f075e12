#include "Game/Scene/StandIns.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

using Phase = GameSceneEnums::Phase;

void StandInPassengerMediator::Initialize(PlayerInfo*, PlayerCharacter*, const MapData&) {
    if (!taxi) return;
    auto& info = *GameSceneCommonInfo::Instance();
    info.CurrentPassengerCount().SetValue(0);
    info.WaitintgPassengerCount().SetValue(groupSize);
    Engine::Rx::AddTo(taxi->OnEnterGetOnAreaObservable().Subscribe([this](const Unit&) { OnGetOn(); }), this);
    Engine::Rx::AddTo(taxi->OnEnterGetOffAreaObservable().Subscribe([this](const Unit&) { OnGetOff(); }), this);
}

void StandInPassengerMediator::OnGetOn() {
    auto& info = *GameSceneCommonInfo::Instance();
    if (boardingPending_ || info.WaitintgPassengerCount().Value() == info.CurrentPassengerCount().Value()) return;
    boardingPending_ = true;
    Engine::Rx::DelayTime(this, boardSeconds).Subscribe([this](const Unit&) {
        boardingPending_ = false;
        auto& i = *GameSceneCommonInfo::Instance();
        i.CurrentPassengerCount().SetValue(i.WaitintgPassengerCount().Value());
    });
}

void StandInPassengerMediator::OnGetOff() {
    auto& info = *GameSceneCommonInfo::Instance();
    auto phase = info.Phase().Value();
    if (phase != Phase::Game && phase != Phase::ReturnFromContinue) return;
    int riders = info.CurrentPassengerCount().Value();
    if (riders <= 0) return;
    int perPassenger = 0;
    if (auto* provider = GameSettingsProvider::Instance()) {
        perPassenger = provider->GameSettings().PassengerSettings().ScorePerPassenger();
    }
    int coins = riders * perPassenger;
    info.GetCoin().SetValue(info.GetCoin().Value() + coins);
    info.PassengerCount().SetValue(info.PassengerCount().Value() + riders);
    info.Bonus().SetValue(0);
    info.CurrentPassengerCount().SetValue(0);
    Engine::Vector3 at = taxi && taxi->CharacterTransform() ? taxi->CharacterTransform()->position() : Engine::Vector3(0.0f);
    score_.OnNext(ScoreEvent{{at}, {coins}});
    info.WaitintgPassengerCount().SetValue(groupSize);
}

void StandInAdvertisement::ShowInterstitial(std::function<void()> success, std::function<void()>) {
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
