// The shipped city with the real traffic template and the game's settings (a copy each test may
// tune), driven the way the game scene drives the traffic: every physics step in the Game phase.
#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Sound/SoundManager.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapComponents.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Taxi/TaxiComponents.h"
#include "Game/Traffic/ObstacleCharacter.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Traffic/ObstacleSoundManger.h"
#include "Game/Traffic/ObstacleUiManager.h"
#include "Game/Traffic/TrafficLight.h"

namespace TrafficTest {

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;
using ObstacleType = GameSceneEnums::ObstacleType;
using LightType = GameSceneEnums::LightType;

// Sets up a seeded runtime with the city, the traffic and adjustable settings, and passes physics
// steps on to the traffic. The World constructor registers components and publishes the settings;
// a test then tunes them, calls Build, and advances time with Seconds. Build hands the mediator to
// a Dispatcher, whose FixedUpdate drives it from then on. Lane, Light and AllLights read through
// the manager, so they need a successful Build first.
class Dispatcher : public Engine::Component {
public:
    PlayerObstacleMediator* mediator = nullptr;
    void FixedUpdate() override {
        if (mediator) mediator->DoFixedUpdate(Engine::Time::fixedDeltaTime());
    }
};

class World {
public:
    explicit World(uint64_t seed = 7) {
        // Seeded before anything else is set up, so a test's random draws repeat from run to run.
        rt.random().Seed(seed);
        GameSceneCommonInfo::ResetInstanceForTests();
        info().Initialize(StageParam(-1, 2147483648.0f, 100, true, 60.0f));
        info().Phase().SetValue(Phase::Initial);
        RegisterMapComponents();
        RegisterTaxiComponents();
        RegisterTrafficComponents();
        PhysicsLayers::Apply();
        Mirth::Common::Sound::SoundManager::CreateInstance();
        settings = GameSettings::Defaults();
        // The provider shares this object with the settings member, so edits made through that
        // member reach the game even after Build.
        Engine::GameObject::Create("Settings")->AddComponent<GameSettingsProvider>()->gameSettings = settings;
    }

    // Only these types can appear (the others' first level moves out of reach).
    void OnlyTypes(std::initializer_list<ObstacleType> types) {
        for (auto& row : settings->obstacleSettings->obstacleMaster->param) {
            bool keep = false;
            for (auto t : types) keep = keep || row.id == static_cast<int>(t);
            row.spawnStage = keep ? 1 : 99;
        }
    }
    void LightIntervals(float blue, float yellow, float red) {
        settings->ruleSettings->trafficLightInterval = {blue, yellow, red};
    }

    // Builds the city and the traffic and starts the game (the spawner waits its 3 seconds).
    void Build() {
        std::string error;
        city = Engine::Templates::Instantiate("Templates/Map/City", nullptr, &error);
        ASSERT_NE(city, nullptr) << error;
        Engine::GameObject* traffic = Engine::Templates::Instantiate("Templates/Traffic/PlayerObstacleMediator", nullptr, &error);
        ASSERT_NE(traffic, nullptr) << error;
        mediator = traffic->GetComponent<PlayerObstacleMediator>();
        manager = mediator->obstacleManager;
        // The city must exist by now, because the lanes come from its map data.
        mediator->Initialize(MapDataProvidor::Find(city)->MapData());
        auto* d = Engine::GameObject::Create("Dispatcher")->AddComponent<Dispatcher>();
        d->mediator = mediator;
        dispatcher = d;
        info().Phase().SetValue(Phase::Game);
        mediator->StartGame();
    }
    // Thirty frames make a second, and adding 0.5 rounds to the nearest frame instead of cutting
    // off: 0.1 s gives 3 frames, 5.1 s gives 153.
    void Seconds(double s) { rt.RunFrames(static_cast<int>(s * 30.0 + 0.5)); }
    static GameSceneCommonInfo& info() { return *GameSceneCommonInfo::Instance(); }
    const ObstacleManager::LaneItem& Lane(int i) const { return *manager->Lanes()[static_cast<std::size_t>(i)]; }
    // May be null for a lane without a light, which is why AllLights tests the pointer before
    // using it.
    TrafficLight* Light(int lane) const { return Lane(lane).data.TrafficLight<TrafficLight>(); }
    void AllLights(LightType s) {
        for (const auto& lane : manager->Lanes()) {
            if (auto* light = lane->data.TrafficLight<TrafficLight>()) light->SetLight(s);
        }
    }

    // Declared first so that it is constructed before, and destroyed after, the other members. The
    // raw pointers below are not freed by World.
    Engine::Runtime rt;
    std::shared_ptr<GameSettings> settings;
    Engine::GameObject* city = nullptr;
    PlayerObstacleMediator* mediator = nullptr;
    ObstacleManager* manager = nullptr;
    Dispatcher* dispatcher = nullptr;
};

}  // namespace TrafficTest
