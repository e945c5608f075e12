#include "Game/Scene/StandIns.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Templates/Templates.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

using Phase = GameSceneEnums::Phase;

void StandInTaxiSide::OnContinue() {
    ++continueCount;
    Engine::Rx::DelayTime(this, returnRouteSeconds).Subscribe([](const Unit&) {
        auto& phase = GameSceneCommonInfo::Instance()->Phase();
        if (phase.Value() == Phase::ReturnFromContinue) phase.SetValue(Phase::Game);
    });
}

void StandInPassengerMediator::Initialize(PlayerInfo*, PlayerCharacter*, const MapData&) {
    ++initializeCount;
    if (!boarding || !taxi) return;
    auto& info = *GameSceneCommonInfo::Instance();
    info.CurrentPassengerCount().SetValue(0);
    info.WaitintgPassengerCount().SetValue(groupSize);
    Engine::Handle<StandInPassengerMediator> self(this);
    Engine::Rx::AddTo(taxi->OnEnterGetOnAreaObservable().Subscribe([self](const Unit&) {
                          if (auto* m = self.Get()) m->OnGetOn();
                      }),
                      this);
    Engine::Rx::AddTo(taxi->OnEnterGetOffAreaObservable().Subscribe([self](const Unit&) {
                          if (auto* m = self.Get()) m->OnGetOff();
                      }),
                      this);
}

void StandInPassengerMediator::OnGetOn() {
    auto& info = *GameSceneCommonInfo::Instance();
    if (boardingPending_ || info.WaitintgPassengerCount().Value() == info.CurrentPassengerCount().Value()) return;
    boardingPending_ = true;
    Engine::Handle<StandInPassengerMediator> self(this);
    Engine::Rx::DelayTime(this, boardSeconds).Subscribe([self](const Unit&) {
        auto* m = self.Get();
        if (!m) return;
        m->boardingPending_ = false;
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
    score.OnNext(ScoreEvent{{at}, {coins}});
    info.WaitintgPassengerCount().SetValue(groupSize);
}

void StandInAdvertisement::Play(std::function<void()> success, std::function<void()> error) {
    bool fail = failNext;
    failNext = false;
    ++showing_;
    Engine::Handle<StandInAdvertisement> self(this);
    Engine::Rx::DelayFrame(this, frames).Subscribe([self, fail, success, error](const Unit&) {
        if (StandInAdvertisement* a = self.Get()) --a->showing_;
        auto& cb = fail ? error : success;
        if (cb) cb();
    });
}

void StandInAdvertisement::ShowInterstitial(std::function<void()> success, std::function<void()> error) {
    ++interstitialCount;
    Play(std::move(success), std::move(error));
}

void StandInAdvertisement::ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) {
    ++rewardVideoCount;
    Play(std::move(onCompleted), std::move(error));
}

void StandInGameSceneCanvas::Awake() {
    if (countDownView || countDownTemplate.empty()) return;
    std::string error;
    Engine::GameObject* panel = Engine::Templates::Instantiate(countDownTemplate, transform(), &error);
    if (panel) countDownView = panel->GetComponentInChildren<CountDownView>();
    if (!countDownView) Engine::Log::Error("StandInGameSceneCanvas: no count-down panel from " + countDownTemplate + ": " + error);
}

void StandInGameSceneCanvas::Initialize(Engine::Transform* playerTransform) {
    target = playerTransform;
    ++initializeCount;
    Engine::Handle<StandInGameSceneCanvas> self(this);
    Engine::Rx::AddTo(GameSceneCommonInfo::Instance()
                          ->Phase()
                          .AsObservable()
                          .Where([](const Phase& p) { return p == Phase::Pause; })
                          .Subscribe([self](const Phase&) {
                              if (StandInGameSceneCanvas* c = self.Get()) c->pausePanelShown = true;
                          }),
                      this);
}

void StandInGameSceneCanvas::RunAdd(std::function<void()> action) {
    ++runAddCount;
    runAddShown = true;
    Engine::Handle<StandInGameSceneCanvas> self(this);
    Engine::Rx::DelayTime(this, RunAddSeconds).Subscribe([self, action](const Unit&) {
        if (StandInGameSceneCanvas* c = self.Get()) c->runAddShown = false;
        if (action) action();
    });
}

bool StandInGameSceneCanvas::PressPause() {
    auto& phase = GameSceneCommonInfo::Instance()->Phase();
    if (!pauseButtonVisible.value_or(false) || phase.Value() != Phase::Game) return false;
    phase.SetValue(Phase::Pause);
    Engine::Time::SetTimeScale(0.0f);
    pausePanelShown = true;
    return true;
}

bool StandInGameSceneCanvas::PressResume() {
    auto& phase = GameSceneCommonInfo::Instance()->Phase();
    if (!pausePanelShown || phase.Value() != Phase::Pause) return false;
    pausePanelShown = false;
    Engine::Time::SetTimeScale(1.0f);
    phase.SetValue(Phase::Game);
    return true;
}

bool StandInGameSceneCanvas::PressContinueYes() {
    if (!continuePanel.shown) return false;
    continuePanel.shown = false;
    GameSceneCommonInfo::Instance()->Phase().SetValue(Phase::RunAddContinue);
    return true;
}

bool StandInGameSceneCanvas::PressContinueNo() {
    if (!continuePanel.shown) return false;
    continuePanel.shown = false;
    continuePanel.no.OnNext(Unit{});
    return true;
}

}  // namespace Mirth::Game
