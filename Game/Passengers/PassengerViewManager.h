// The passenger figures of the riders' record: seats a boarding passenger on the taxi's roof at
// its layer's height, steps the waiting line forward, lets the riders climb down, line up and walk
// off at the drop-off (sending the score event, one label per row of four), and hands falling or
// thrown riders to the reaction physics. Owned by the boarding mediator.
#pragma once
#include <memory>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Object.h"
#include "Engine/Rx/Rx.h"
#include "Game/Passengers/PassengerReactionManager.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class Transform;
}

namespace Mirth::Game {

class IReadOnlyPassengerSettings;
class PassengerCharacter;
class PlayerCharacter;

class PassengerViewManager {
public:
    // Height of the next layer above a normal and above a big passenger.
    static constexpr float NormalLayerHeight = 1.3f;
    static constexpr float BigLayerHeight = 1.6f;
    // Walk-off: 10 units towards -z for 8 seconds, then the figure is removed.
    static constexpr float LeaveWalkDistance = 10.0f;
    static constexpr float LeaveWalkSeconds = 8.0f;
    // A fallen passenger is removed this long after it starts to fall.
    static constexpr double FallenLifeSeconds = 5.0;

    class ViewInfo {
    public:
        ViewInfo(Mirth::Game::PlayerCharacter* playerCharacter, std::vector<PassengerCharacter*>* passengers,
                 Engine::Transform* passengerGetOffPoint, float passengerDistance)
            : playerCharacter_(playerCharacter),
              passengers_(passengers),
              getOffPoint_(passengerGetOffPoint),
              passengerDistance_(passengerDistance) {}
        Mirth::Game::PlayerCharacter* PlayerCharacter() const { return playerCharacter_; }
        std::vector<PassengerCharacter*>* Passengers() const { return passengers_; }
        Engine::Transform* PassengerGetOffPoint() const { return getOffPoint_; }
        float PassengerDistance() const { return passengerDistance_; }

    private:
        Mirth::Game::PlayerCharacter* playerCharacter_;
        std::vector<PassengerCharacter*>* passengers_;
        Engine::Transform* getOffPoint_;
        float passengerDistance_;
    };

    PassengerViewManager(const ViewInfo& info, Engine::Transform* leavePassengerRoot,
                         const IReadOnlyPassengerSettings* settings = nullptr);
    ~PassengerViewManager();

    // Seats p in the taxi's container at [layer][idx] and fills the seat twin.
    void OnGetOn(PassengerCharacter* p, int layer, int idx);
    // The line steps forward moveCount places over GetOnInterval * moveCount / 4 seconds.
    void PlayAdvanceLineAnimation(int moveCount);
    // Every rider climbs down, lines up behind the get-off point and walks off; the score event.
    void OnGetOff();
    // target falls off forwards and is removed FallenLifeSeconds later.
    void OnSuddenBraking(PassengerCharacter* target);
    // p is thrown off (idx: its layer) and kept in CacheList until the run continues.
    void OnCollision(PassengerCharacter* p, const Engine::Vector3& vec, int idx);
    // Removes the thrown passengers, last first.
    void OnContinue();

    // Local seat position of a rider of kind `type` in [layer][idx], given the taxi's seat twin.
    Engine::Vector3 SeatPosition(GameSceneEnums::PassengerType type, int layer, int idx) const;
    // Where leaving passenger number i stands, relative to the get-off point.
    static Engine::Vector3 LineUpOffset(int i);

    PassengerReactionManager& GetPassengerReactionManager() { return reactionManager; }
    const std::vector<Engine::Handle<PassengerCharacter>>& CacheList() const { return cacheList; }
    const std::vector<Engine::Handle<PassengerCharacter>>& LeavePassengers() const { return leavePassengers; }
    Engine::Rx::Observable<ScoreEvent> OnScoreObservable() const { return onScore.AsObservable(); }

private:
    const IReadOnlyPassengerSettings& Settings() const;

    PlayerCharacter* playerCharacter;
    std::vector<PassengerCharacter*>* passengers;
    Engine::Transform* passengerGetOffPoint;
    float passengerDistance;
    Engine::Transform* leavePassengerRoot;
    const IReadOnlyPassengerSettings* settings_;
    std::vector<Engine::Handle<PassengerCharacter>> leavePassengers;
    std::vector<Engine::Handle<PassengerCharacter>> cacheList;
    PassengerReactionManager reactionManager;
    Engine::Rx::EventStream<ScoreEvent> onScore;
};

}  // namespace Mirth::Game
