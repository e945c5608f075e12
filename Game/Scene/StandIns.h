// The game scene's default traffic side where the full part lives elsewhere: no cross traffic.
// GameSceneBuilder.cpp names it once, in its Default... functions.
#pragma once
#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game {

// No vehicles: the road stays empty.
class NoTrafficObstacleMediator : public Engine::Component, public IObstacleMediator {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.NoTrafficObstacleMediator";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize(const MapData&) override {}
    void StartGame() override {}
    void DoFixedUpdate(float) override {}
    void OnReturnFromGS() override {}
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime) override {}
};

}  // namespace Mirth::Game
