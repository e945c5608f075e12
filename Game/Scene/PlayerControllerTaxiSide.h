// The real taxi as the scene controller sees it: forwards to the PlayerController on the same
// object and to the body it builds.
#pragma once
#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game {

class PlayerController;

class PlayerControllerTaxiSide : public Engine::Component, public ITaxiSide {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerControllerTaxiSide";
    const char* TypeName() const override { return TypeFullName; }

    // The controller on this object unless set.
    PlayerController* controller = nullptr;
    PlayerController* Controller();

    std::shared_ptr<PlayerInfo> CreatePlayerInfo() override;
    void Initialize(std::shared_ptr<PlayerInfo> info, const MapData& mapData) override;
    void PreStart() override;
    void DoUpdate() override;
    void DoFixedUpdate(float deltaTime) override;
    void OnContinue() override;
    Engine::Rx::Observable<Unit> OnCollisionPlayerAsObservable() const override;
    Engine::Rx::Observable<Unit> OnCallMoveTutorialAsObservable() const override;
    Engine::Rx::Observable<Unit> OnRestartAsObservable() const override;
    PlayerCharacter* Character() const override;
    Engine::Transform* CharacterTransform() const override;
    Engine::Rx::Observable<Unit> OnEnterTutorialPoint() const override;
    Engine::Rx::Observable<Unit> OnEnterGetOnAreaObservable() const override;
    Engine::Rx::Observable<Unit> OnEnterGetOffAreaObservable() const override;
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) override;
    bool IsStopGetOnArea() const override;
    // "taxi": "real" (the player's taxi drove), "check_points_passed", "laps".
    void AddRunSummary(nlohmann::ordered_json& summary) const override;
};

}  // namespace Mirth::Game
