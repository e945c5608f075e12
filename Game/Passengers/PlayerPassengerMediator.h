// The passenger side of a run: connects the taxi's trigger events to the waiting line, the
// riders' record (PlayerInfo's PassengersInfo, which the taxi's speed model and the payment both
// read), the roof tower view and the falls. Boards in waves at the stop, pays and walks the riders
// off at the drop-off, throws riders off on a sudden brake in a wind zone or on a crash.
#pragma once
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
#include "Game/Passengers/PassengerViewManager.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class Collider;
class TemplateFieldReader;
class Transform;
}  // namespace Engine

namespace Mirth::Game {

class IReadOnlyPassengerSettings;
class PassengerCharacter;
class PassengerManager;
class PassengerPenaltyUiManager;
class PassengersInfo;

class PlayerPassengerMediator : public Engine::Component, public IPassengerMediator {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerPassengerMediator";
    static constexpr const char* DefaultTemplate = "Templates/Passenger/PassengerSide";
    const char* TypeName() const override { return TypeFullName; }
    // Milliseconds of the vibration at each boarding wave.
    static constexpr int GetOnVibrationMilliseconds = 10;

    // ---- IPassengerMediator ----
    void Initialize(PlayerInfo* playerInfo, PlayerCharacter* playerCharacter, const MapData& mapData) override;
    // Nothing happens per step on the passenger side.
    void DoFixedUpdate(float) override {}
    void OnContinue() override;
    Engine::Rx::Observable<ScoreEvent> OnScoreObservable() const override;
    Engine::Rx::Observable<Unit> OnPenaltyObservable() const override { return onPenalty.AsObservable(); }
    // "passengers": {"boarded", "delivered", "drop_offs", "fallen", "largest_tower"}.
    void AddRunSummary(nlohmann::ordered_json& summary) const override;

    // The drop-off: pays for the riders (if any), walks them off, tops the line up.
    void OnEnterGetOffArea();
    // The coin penalty for fallen passengers: GetCoin falls by PenaltyPerPassenger each (not
    // below 0) and the penalty stream fires, when there are coins; the labels show in every case.
    // No event of the run calls it: a sudden brake costs riders, not coins.
    void GetPenalty(const std::vector<PassengerCharacter*>& passengerList);

    PassengerViewManager* ViewManager() const { return viewManager.get(); }
    bool IsGetOn() const { return isGetOn; }
    // What this run did: passengers boarded, drop-offs that paid, riders lost to sudden brakes
    // and crashes, and the most layers the tower had.
    int BoardedCount() const { return boardedCount_; }
    int DropOffCount() const { return dropOffCount_; }
    int FallenCount() const { return fallenCount_; }
    int LargestTower() const { return largestTower_; }

    void OnDestroy() override;
    // "passengerManager" (PassengerManager), "penaltyUiManager" (optional),
    // "leavePassengerRoot" (Transform, optional).
    void ReadFields(Engine::TemplateFieldReader& r);

    PassengerManager* passengerManager = nullptr;
    PassengerPenaltyUiManager* penaltyUiManager = nullptr;
    Engine::Transform* leavePassengerRoot = nullptr;
    // Tuning read instead of the current game settings (tests).
    const IReadOnlyPassengerSettings* passengerSettings = nullptr;

private:
    const IReadOnlyPassengerSettings& Settings() const;
    PassengersInfo* Riders() const;
    void OnGetOnArea();
    void GetOnPassenger(PassengerCharacter* p);
    void OnSuddenBraking();
    void OnCollision(Engine::Collider* other);
    void GetOff(int layer, int idx);

    PlayerInfo* playerInfo = nullptr;
    PlayerCharacter* playerCharacter = nullptr;
    std::unique_ptr<PassengerViewManager> viewManager;
    Engine::Rx::EventStream<Unit> onPenalty;
    Engine::Rx::EventStream<ScoreEvent> noScore;  // the score stream before Initialize
    bool isGetOn = false;
    int boardedCount_ = 0;
    int dropOffCount_ = 0;
    int fallenCount_ = 0;
    int largestTower_ = 0;
};

}  // namespace Mirth::Game
