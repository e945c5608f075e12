// The real cross traffic as the scene controller sees it: forwards to the PlayerObstacleMediator
// built from the traffic template.
#pragma once
#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game {

class PlayerObstacleMediator;

class PlayerObstacleMediatorSide : public Engine::Component, public IObstacleMediator {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerObstacleMediatorSide";
    static constexpr const char* DefaultTemplate = "Templates/Traffic/PlayerObstacleMediator";
    const char* TypeName() const override { return TypeFullName; }

    // Builds the traffic template and puts the side on its root; null (logged) when the template
    // cannot be built.
    static PlayerObstacleMediatorSide* Build(const char* address = DefaultTemplate);

    PlayerObstacleMediator* mediator = nullptr;

    void Initialize(const MapData& mapData) override;
    void StartGame() override;
    void DoFixedUpdate(float deltaTime) override;
    void OnReturnFromGS() override;
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) override;
};

}  // namespace Mirth::Game
