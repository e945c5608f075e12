/*
 * Drives boarding, drop-off and falls from the events the taxi raises. Riders are recorded twice,
 * in PassengersInfo for weight and pay and in the taxi's seat table for the figures, and each
 * removal has to update both or the tower and the speed model drift apart. Initialize comes first:
 * it stores the taxi and its model, builds the view and makes the subscriptions. Boarding then
 * repeats itself through a delayed call until the line is empty, and a drop-off opens the stop for
 * the next load.
 */
#include "Game/Passengers/PlayerPassengerMediator.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "Common/Device/UniVibration.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Transform.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapData.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Passengers/PassengerManager.h"
#include "Game/Passengers/PassengerPenaltyUiManager.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/PassengerSettings.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerInfo.h"
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game {

using Phase = GameSceneEnums::Phase;
using Type = GameSceneEnums::PassengerType;
using Engine::Rx::AddTo;

namespace {
// GameSceneCommonInfo must already exist when this is called.
GameSceneCommonInfo& Info() { return *GameSceneCommonInfo::Instance(); }
}  // namespace

void PlayerPassengerMediator::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("passengerManager", passengerManager);
    r.OptionalRef("penaltyUiManager", penaltyUiManager);
    r.OptionalRef("leavePassengerRoot", leavePassengerRoot);
}

const IReadOnlyPassengerSettings& PlayerPassengerMediator::Settings() const {
    return passengerSettings ? *passengerSettings : TaxiSettings::Current().PassengerSettings();
}

PassengersInfo* PlayerPassengerMediator::Riders() const { return playerInfo ? &playerInfo->PassengersInfo() : nullptr; }

// A stream taken before the view exists stays tied to noScore, which never emits, so listeners
// that want scores have to ask after Initialize.
Engine::Rx::Observable<ScoreEvent> PlayerPassengerMediator::OnScoreObservable() const {
    return viewManager ? viewManager->OnScoreObservable() : noScore.AsObservable();
}

void PlayerPassengerMediator::Initialize(PlayerInfo* info, PlayerCharacter* character, const MapData& mapData) {
    // Stored before the checks, so after an early return these may be set while viewManager is
    // still null. That is why the handlers test viewManager as well.
    playerInfo = info;
    playerCharacter = character;
    if (!playerInfo || !playerCharacter) {
        Engine::Log::Warning("PlayerPassengerMediator: no taxi body to ride on; nobody waits or boards");
        return;
    }
    if (!passengerManager) {
        Engine::Log::Error("PlayerPassengerMediator: no PassengerManager; nobody waits or boards");
        return;
    }
    const auto& settings = Settings();
    // Handed over before the manager's own Initialize, and just when it has no tuning of its own,
    // so a setting given to it directly wins.
    if (!passengerManager->passengerSettings) passengerManager->passengerSettings = passengerSettings;
    passengerManager->Initialize(mapData.PassengerSpawnPoint(), settings.PassengerDistance());
    if (penaltyUiManager) {
        if (!penaltyUiManager->passengerSettings) penaltyUiManager->passengerSettings = passengerSettings;
        penaltyUiManager->Initialize();
    }
    // The view gets a pointer to the manager's queue rather than a copy, so it sees boardings and
    // respawns as they happen; that vector must stay in place as long as the view is used.
    viewManager = std::make_unique<PassengerViewManager>(
        PassengerViewManager::ViewInfo(playerCharacter, &passengerManager->Passengers(), mapData.GetOffPoint(),
                                       settings.PassengerDistance()),
        leavePassengerRoot, passengerSettings);

    Engine::Handle<PlayerPassengerMediator> self(this);
    PlayerInfo* model = playerInfo;
    // Feeds load back into driving: each weight notification recalculates acceleration and braking
    // distance. The handle guards against this component being gone, while the model is a plain
    // pointer and has to outlive the subscription.
    AddTo(playerInfo->PassengersInfo().TotlaWeight().AsObservable().Subscribe([self, model](const int& weight) {
              if (!self) return;
              model->UpdateAcceleration(weight);
              model->UpdateBrakingDistance(weight);
          }),
          this);
    AddTo(playerCharacter->OnSuddenBrakeAsObservable().Subscribe([self](const Unit&) {
              if (auto* m = self.Get()) m->OnSuddenBraking();
          }),
          this);
    AddTo(playerCharacter->OnPlayerObstacleCollisionAsObservable().Subscribe([self](Engine::Collider* const& other) {
              if (auto* m = self.Get()) m->OnCollision(other);
          }),
          this);
    // The flag lets one entry start one chain of waves. Without it, touching the area again before
    // a drop-off would start a second chain on the same queue and board passengers too fast.
    AddTo(playerCharacter->OnEnterGetOnAreaObservable()
              .Where([self](const Unit&) { return self && !self->isGetOn; })
              .Subscribe([self](const Unit&) {
                  PlayerPassengerMediator* m = self.Get();
                  if (!m) return;
                  m->isGetOn = true;
                  m->passengerManager->SetIsRespawn(false);
                  m->OnGetOnArea();
              }),
          this);
    // Drop-offs count just in these two phases, so rolling into the area at another time neither
    // pays nor reopens boarding.
    AddTo(playerCharacter->OnEnterGetOffAreaObservable()
              .Where([](const Unit&) {
                  Phase p = Info().Phase().Value();
                  return p == Phase::Game || p == Phase::ReturnFromContinue;
              })
              .Subscribe([self](const Unit&) {
                  PlayerPassengerMediator* m = self.Get();
                  if (!m) return;
                  m->isGetOn = false;
                  m->OnEnterGetOffArea();
              }),
          this);
}

// ---- boarding ----

void PlayerPassengerMediator::OnGetOnArea() {
    auto& queue = passengerManager->Passengers();
    // Ends the chain of waves: with nobody waiting there is no sound and no further delayed call.
    if (queue.empty()) return;
    if (auto* sound = Common::Sound::SoundManager::Instance())
        sound->PlaySE(SoundSE::GetOn, false, Common::Sound::SoundManager::NoFactor);
    UniAndroidVibration::Vibrate(GetOnVibrationMilliseconds);

    // One big passenger alone, or up to four normal ones.
    int k = 0;
    // A big passenger never shares a wave. For the queue normal, normal, big, normal, the first
    // wave takes two, the second the big one alone and the third the last. A null entry uses up a
    // place in the wave but seats nobody.
    while (!queue.empty()) {
        PassengerCharacter* head = queue.front();
        if (k > 0 && head && head->Type() == Type::Big) break;
        GetOnPassenger(head);
        ++k;
        if ((head && head->Type() == Type::Big) || k >= 4) break;
    }
    viewManager->PlayAdvanceLineAnimation(k);

    Engine::Handle<PlayerPassengerMediator> self(this);
    // Scheduled even if this wave emptied the line; the next call then finds the queue empty and
    // stops.
    AddTo(Engine::Rx::DelayTime(this, Settings().GetOnInterval()).Subscribe([self](const Unit&) {
              if (auto* m = self.Get()) m->OnGetOnArea();
          }),
          this);
}

void PlayerPassengerMediator::GetOnPassenger(PassengerCharacter* p) {
    auto& queue = passengerManager->Passengers();
    // Removed before the null check, because the loop in OnGetOnArea waits for the queue to shrink
    // and would otherwise stay on a null head.
    queue.erase(queue.begin());
    if (!p) return;
    int layer = 0, idx = 0;
    // The record picks the seat and returns it through layer and idx, which the view then uses, so
    // both sides agree on the place.
    playerInfo->PassengersInfo().OnGetOn(p->Type(), layer, idx);
    viewManager->OnGetOn(p, layer, idx);
    ++boardedCount_;
    largestTower_ = std::max(largestTower_, playerInfo->PassengersInfo().LayerCount());
}

// ---- the drop-off ----

void PlayerPassengerMediator::OnEnterGetOffArea() {
    PassengersInfo* riders = Riders();
    if (!riders || !passengerManager || !viewManager) return;
    // Weight above zero stands for having riders aboard. An empty taxi skips payment and walk-off,
    // but the record is still reset and the line refilled.
    if (riders->TotlaWeight().Value() > 0) {
        ++dropOffCount_;
        // Has to run before ResetInfo, which clears the record the riders are settled from.
        riders->OnGetOff();
        viewManager->OnGetOff();
    }
    riders->ResetInfo();
    passengerManager->RespawnPassenger();
    // Read after the respawn so the published number includes the newcomers.
    Info().WaitintgPassengerCount().SetValue(static_cast<int>(passengerManager->Passengers().size()));
}

void PlayerPassengerMediator::OnContinue() {
    if (viewManager) viewManager->OnContinue();
}

// ---- falls ----

void PlayerPassengerMediator::GetOff(int layer, int idx) {
    // Clears just the seat handle; the figure lives on for the fall, and the record is updated
    // separately by the callers. A seat outside the table is ignored.
    auto& seats = playerCharacter->GetOnPassengers();
    if (layer >= 0 && layer < static_cast<int>(seats.size()) && idx >= 0 && idx < 4)
        seats[static_cast<std::size_t>(layer)][static_cast<std::size_t>(idx)] = {};
}

void PlayerPassengerMediator::OnSuddenBraking() {
    PassengersInfo* riders = Riders();
    if (!riders || !viewManager || riders->GetCurrentPassengerCount() == 0) return;
    const auto& settings = Settings();
    // The draw may exceed the number aboard: with 3 drawn and 2 riders, the third pass finds no
    // tail and the loop stops.
    const int n = Engine::Random::RangeInclusive(settings.MinFallPassenger(), settings.MaxFallPassenger());
    std::vector<PassengerCharacter*> fallen;
    for (int i = 0; i < n; ++i) {
        // Asked again on each pass, since removing a rider makes another one the tail.
        auto [layer, idx] = riders->GetTailPassenger();
        if (layer < 0) break;
        // The figure must be fetched before GetOff empties its seat, or there would be nothing
        // left to throw.
        auto* p = playerCharacter->GetOnPassenger(layer, idx);
        riders->GetOff(layer, idx);
        GetOff(layer, idx);
        // The record has already lost this rider; with no figure to drop, it is left out of the
        // fallen count.
        if (!p) continue;
        viewManager->OnSuddenBraking(p);
        fallen.push_back(p);
    }
    fallenCount_ += static_cast<int>(fallen.size());
}

void PlayerPassengerMediator::OnCollision(Engine::Collider* other) {
    PassengersInfo* riders = Riders();
    if (!riders || !viewManager || !other) return;
    // Points from the obstacle to the taxi and is computed once, so riders share a base direction
    // and differ by their random turn and layer.
    Engine::Vector3 vec = viewManager->GetPassengerReactionManager().CalcCollisionForce(*playerCharacter->transform(),
                                                                                        *other->transform());
    auto& seats = playerCharacter->GetOnPassengers();
    for (int layer = static_cast<int>(seats.size()) - 1; layer >= 0; --layer) {
        for (int idx = 0; idx < 4; ++idx) {
            auto* p = playerCharacter->GetOnPassenger(layer, idx);
            if (!p) continue;
            riders->GetOff(layer, idx);
            GetOff(layer, idx);
            // The layer, not the seat, sets the strength: with the default tuning layer 0 gets
            // factor 11 and layer 3 gets 14.
            viewManager->OnCollision(p, vec, layer);
            ++fallenCount_;
        }
    }
}

void PlayerPassengerMediator::GetPenalty(const std::vector<PassengerCharacter*>& passengerList) {
    auto& coin = Info().GetCoin();
    if (coin.Value() > 0) {
        // With 30 coins, a penalty of 20 and two passengers, 40 would be lost, so the balance
        // stops at 0.
        const int lost = Settings().PenaltyPerPassenger() * static_cast<int>(passengerList.size());
        coin.SetValue(std::max(0, coin.Value() - lost));
        onPenalty.OnNext(Unit{});
    }
    if (penaltyUiManager) penaltyUiManager->OnShowPenalty(passengerList);
}

void PlayerPassengerMediator::AddRunSummary(nlohmann::ordered_json& summary) const {
    // The delivered number comes from the shared run info; the other four are counted by this
    // class.
    summary["passengers"] = {{"boarded", boardedCount_},
                             {"delivered", Info().PassengerCount().Value()},
                             {"drop_offs", dropOffCount_},
                             {"fallen", fallenCount_},
                             {"largest_tower", largestTower_}};
}

void PlayerPassengerMediator::OnDestroy() {
    onPenalty.Dispose();
    noScore.Dispose();
}

}  // namespace Mirth::Game
