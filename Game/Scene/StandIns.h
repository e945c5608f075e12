// The game scene's default traffic, passenger and advertisement sides where the full part lives
// elsewhere: no cross traffic, a passenger side that boards and pays whole groups, and
// advertisements that play without an ad network. GameSceneBuilder.cpp names each one once, in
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

// The smallest delivery loop: a group of groupSize waits at the stop; the taxi entering the
// boarding area takes all of them aboard boardSeconds later; the drop-off pays ScorePerPassenger
// coins each (no tower, no layer bonus, no falls), counts them as delivered, shows one score
// label and puts a new group at the stop.
class StandInPassengerMediator : public Engine::Component, public IPassengerMediator {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.StandInPassengerMediator";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize(PlayerInfo*, PlayerCharacter*, const MapData&) override;
    void DoFixedUpdate(float) override {}
    void OnContinue() override {}
    Engine::Rx::Observable<ScoreEvent> OnScoreObservable() const override { return score_.AsObservable(); }
    Engine::Rx::Observable<Unit> OnPenaltyObservable() const override { return Engine::Rx::Observable<Unit>::Never(); }

    // The taxi whose area events it follows (wired by the builder).
    ITaxiSide* taxi = nullptr;
    int groupSize = 4;
    double boardSeconds = 1.0;

private:
    void OnGetOn();
    void OnGetOff();
    Engine::Rx::EventStream<ScoreEvent> score_;
    bool boardingPending_ = false;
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
