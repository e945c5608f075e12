// The game scene's default traffic and advertisement sides where the full part lives elsewhere:
// no cross traffic, and advertisements that play without an ad network. GameSceneBuilder.cpp names each one once, in
// its Default... functions.
#pragma once
#include <functional>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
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

// Advertisements without an ad network: each one "plays" for `frames` frames (frames run on at
// time scale 0 too) and then reports success.
class StandInAdvertisement : public Engine::Component, public IAdvertisement {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StandInAdvertisement";
    const char* TypeName() const override { return TypeFullName; }

    void ShowInterstitial(std::function<void()> success, std::function<void()> error) override;
    void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) override;

    int frames = 30;
};

}  // namespace Mirth::Game
