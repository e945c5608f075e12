// The taxi's driver: applies the speed model every physics step (accelerate or brake by the
// control mode and the drive button), steers by aiming at the next check point of the route,
// holds the taxi at the boarding area until everyone is aboard and the player taps, reacts to
// crashes, and drives the scripted return route after a continue. Counts check points and laps.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Tween/Tween.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerInfo.h"

namespace Engine {
class Collider;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class MapData;

// Route progress of a run, for the runner and tests: check points passed in order, and loops
// of the route completed (a loop ends at check point 0).
struct DriveProgress {
    Engine::Rx::ObservableValue<int> checkPointsPassed{0};
    Engine::Rx::ObservableValue<int> laps{0};
    int check_points_passed() const { return checkPointsPassed.Value(); }
    int laps_completed() const { return laps.Value(); }
};

class PlayerController : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerController";
    const char* TypeName() const override { return TypeFullName; }
    using Unit = Engine::Rx::Unit;

    // Speed of the roll-in before the start and when leaving the return route.
    static constexpr float PreStartSpeed = 20.0f;
    static constexpr int countDownTime = 3;
    // Seconds the taxi waits at a later boarding stop before the move hint is asked for.
    static constexpr double MoveTutorialDelay = 5.0;

    PlayerCharacter* Character() const { return character_; }
    PlayerInfo* GetPlayerInfo() const { return playerInfo.get(); }
    const MapData* GetMapData() const { return mapData; }
    int CheckPointIdx() const { return checkPointIdx; }
    bool IsAcceled() const { return isAcceled; }
    // Speed lost per second in the current braking.
    float CurrentDeceleration() const { return deceleration; }
    bool IsStopGetOnArea() const { return isStopGetOnArea_; }
    bool IsMoveTutorialDone() const { return isMoveTutorialDone_; }
    const DriveProgress& Progress() const { return progress_; }
    // The running return-route (or rest-route) sequence, null when none.
    const std::shared_ptr<Engine::Sequence>& RouteSequence() const { return routeSequence_; }

    // Keeps info and the map, builds the body for the skin in use with the generator on this
    // object (which is destroyed afterwards), subscribes to the body and to every route check
    // point. The map must outlive the run (it is the run's map object).
    void Initialize(std::shared_ptr<PlayerInfo> info, const MapData& mapData);
    // Places the taxi 4 x PreStartSpeed before check point 1, rolling towards it.
    void PreStart();
    // Steering, every frame of the driving phases.
    void DoUpdate();
    // Speed and body state, every physics step of the driving phases.
    void DoFixedUpdate(float deltaTime);
    // After a continue is granted: ends a boarding stop the crash interrupted, then the return
    // route.
    void OnContinue();
    void ReturnFromGS();
    // The rest-stop entry (not wired into the run): with the check-point collider while in Game
    // and CurrentTime >= RestInterval, drives the go-to-rest route and ends in RunAddRestTime.
    void OnEnterRestArea(Engine::Collider& other);
    void StopPlayer();
    void StartPlayer();

    Engine::Rx::Observable<Unit> OnCollisionPlayerAsObservable() const { return onCollisionPlayer.AsObservable(); }
    Engine::Rx::Observable<Unit> OnCallMoveTutorialAsObservable() const { return onCallMoveTutorial.AsObservable(); }
    Engine::Rx::Observable<Unit> OnRestartAsObservable() const { return onRestart.AsObservable(); }

    void OnDestroy() override;
    void ReadFields(Engine::TemplateFieldReader& r);

    // Exposed for tests and the debug menu: the check-point callback and the speed steps.
    void OnPassedCheckPoint(Engine::Collider& other, Engine::GameObject& checkPoint);
    void LookAtPosition(const Engine::Vector3& pos);
    bool IsOverSuddenBrakeSpeed() const;

private:
    void UpdateCharacterTransform(float deltaTime, bool held);
    void UpdateCharacterState(bool held);
    void Accelerate(float deltaTime);
    void Brake(float deltaTime);
    void OnCrash(Engine::Collider* other);
    void OnEnterGetOnArea();
    void EndBoardingStop();
    void SetKinematic(bool kinematic);
    void SetVelocity(const Engine::Vector3& v);
    Engine::Vector3 CheckPointPosition(int idx) const;

    PlayerCharacter* character_ = nullptr;
    std::shared_ptr<PlayerInfo> playerInfo;
    const MapData* mapData = nullptr;
    int checkPointIdx = 1;
    bool isAcceled = false;
    float deceleration = 0.0f;
    Engine::Rx::EventStream<Unit> onCollisionPlayer;
    Engine::Rx::EventStream<Unit> onCallMoveTutorial;
    Engine::Rx::EventStream<Unit> onRestart;
    bool isStopGetOnArea_ = false;
    bool isMoveTutorialDone_ = false;

    DriveProgress progress_;
    std::shared_ptr<Engine::Rx::CompositeDisposable> stopSubscriptions_;
    Engine::Rx::Disposable moveTutorialTimer_;
    std::shared_ptr<Engine::Sequence> routeSequence_;
    struct CheckPointHook {
        Engine::Handle<Engine::Component> checkPoint;
        std::uint64_t id;
    };
    std::vector<CheckPointHook> checkPointHooks_;
};

}  // namespace Mirth::Game
