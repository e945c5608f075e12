// A traffic side for the flow tests: no vehicles; it counts what the scene controller tells it.
#pragma once
#include <cstdint>
#include <vector>

#include "Engine/Core/Component.h"
#include "Game/Scene/GameSceneCollaborators.h"

namespace Mirth::Game::Testing {


class CountingTrafficSide : public Engine::Component, public IObstacleMediator {
public:
    void Initialize(const MapData&) override { ++initializeCount; }
    void StartGame() override { ++startGameCount; }
    void DoFixedUpdate(float) override { ++doFixedUpdateCount; }
    void OnReturnFromGS() override { ++returnFromGSCount; }
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time) override { spans.push_back(time); }

    int initializeCount = 0, startGameCount = 0, returnFromGSCount = 0;
    int64_t doFixedUpdateCount = 0;
    std::vector<GameSceneEnums::SpanOfTime> spans;
};

}  // namespace Mirth::Game::Testing
