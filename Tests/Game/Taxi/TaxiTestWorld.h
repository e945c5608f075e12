// A small driving world built in code for the taxi tests: a frictionless ground, a loop of check
// points, optional areas and vehicles, the real taxi template and a dispatcher that calls the
// controller the way the game scene does.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/Time.h"
#include "Engine/Physics/Physics.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Map/MapData.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Settings/GameSettings.h"
#include "Game/Taxi/CrashObstacle.h"
#include "Game/Taxi/InputManager.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerCharacterGenerator.h"
#include "Game/Taxi/PlayerController.h"
#include "Game/Taxi/TaxiComponents.h"

namespace TaxiTest {

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;

// Calls the controller like the game scene: every frame and every physics step outside the
// phases in which the taxi is scripted.
class Dispatcher : public Engine::Component {
public:
    // Null until the World constructor sets it, and Gate() stays false for as long as it is.
    PlayerController* controller = nullptr;
    // True only with a controller set and the phase outside the five listed. In Game or Continue
    // the controller is called; in CountDown it is not, so a test that wants the roll-in calls
    // PreStart() itself.
    bool Gate() const {
        auto p = GameSceneCommonInfo::Instance()->Phase().Value();
        return controller && p != Phase::CountDown && p != Phase::GotoGS && p != Phase::ReturnFromRest &&
               p != Phase::ReturnFromContinue && p != Phase::Initial;
    }
    // The step length is handed over here, while DoUpdate() below gets no time argument. Both
    // share one gate, so a phase change stops or starts them together.
    void FixedUpdate() override {
        if (Gate()) controller->DoFixedUpdate(Engine::Time::fixedDeltaTime());
    }
    void Update() override {
        if (Gate()) controller->DoUpdate();
    }
};

// A vehicle the taxi can hit.
class TestObstacle : public Engine::Component, public ICrashObstacle {
public:
    GameSceneEnums::ObstacleType type = GameSceneEnums::ObstacleType::Normal;
    // Counts calls to OnCollision, not separate crashes; nothing here merges repeated reports of
    // one contact.
    int hits = 0;
    // The collider from the latest call, not owned; null until the first hit.
    Engine::Collider* lastPlayerCollider = nullptr;
    GameSceneEnums::ObstacleType CrashObstacleType() const override { return type; }
    void OnCollision(Engine::Collider& playerCollider) override {
        ++hits;
        lastPlayerCollider = &playerCollider;
    }
};

// Read by the World constructor, so later changes to options_ do not reach the settings or the
// check points.
struct WorldOptions {
    // Route points (x, z): the taxi starts at (x of point 1, -80) heading for point 1.
    std::vector<Engine::Vector2> route{{0, 0}, {0, 20}, {0, 80}, {-30, 80}};
    bool mode01 = false;
    float minBrakeSpeed = 5.0f;
    float brakingDistanceValue = 2.0f;  // the factor is its reciprocal: 0.5
    bool ground = true;  // false when a map template brings its own
};

// The order of use is: construct, add areas and vehicles or adjust settings, call Build(), then
// StartRollIn() or PlaceDriving(). The accessors body(), pos() and speed() dereference what
// Build() sets up and must not be called before it.
class World {
public:
    explicit World(WorldOptions options = {}) : options_(std::move(options)) {
        // The common info is one instance shared by the whole process, so it is reset first;
        // otherwise the phase and brake button of the previous test would carry over.
        GameSceneCommonInfo::ResetInstanceForTests();
        info().Initialize(StageParam(-1, 2147483648.0f, 100, true, 60.0f));
        // Initial is one of the phases that close the dispatcher's gate, so the controller gets no
        // updates before Build() has initialized it.
        info().Phase().SetValue(Phase::Initial);
        RegisterTaxiComponents();
        RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents();
        PhysicsLayers::Apply();

        settings = GameSettings::Defaults();
        auto& ps = *settings->playerSettings;
        ps.minSpeed = 13;
        ps.maxSpeed = 30;
        ps.minBrakeSpeed = options_.minBrakeSpeed;
        ps.accelerationPerSecond = 7;
        ps.brakingDistance = options_.brakingDistanceValue;
        ps.increasedBrakingDistancePerPassenger = 0.01f;
        ps.decreasedAcceleration = 0.02f;
        ps.maxTotalWeightAffectBrakeDistance = 15;
        // The curve starts and ends at 1, so it is flat: at speed 0, 20 or 40 it gives 1 and does
        // not bend the braking results.
        ps.brakingDistanceCurve = Engine::Curve::Linear(0, 1, 40, 1);
        ps.isMode01 = options_.mode01;
        settings->ruleSettings->brakeMaster->brakeSpeedList = {25, 25, 24, 23, 22, 21, 20};
        auto* provider = Engine::GameObject::Create("Settings")->AddComponent<GameSettingsProvider>();
        // The provider and the World point to the same settings object, so a test can still change
        // values through settings.
        provider->gameSettings = settings;

        input = Engine::GameObject::Create("InputManager")->AddComponent<InputManager>();

        if (options_.ground) {
            // Centred at y = -0.5 with height 1, the top face lies at y = 0. It reaches from x =
            // -75 to 45 and z = -130 to 130, which covers the default route and its start at z =
            // -80; a longer route needs its own ground.
            ground = Box("Ground", {-15, -0.5f, 0}, {120, 1, 260}, false, PhysicsLayers::Ground, "Ground");
            ground->GetComponent<Engine::BoxCollider>()->SetFriction(0.0f);
        }
        for (size_t i = 0; i < options_.route.size(); ++i) {
            // The second route value is the world z, not the height: {-30, 80} becomes a check
            // point at (-30, 1, 80). As an 8-unit-wide trigger it spans x from -34 to -26.
            auto p = options_.route[i];
            auto* cp = Box("CheckPoint" + std::to_string(i), {p.x, 1, p.y}, {8, 4, 8}, true, PhysicsLayers::CheckPoint);
            cp->AddComponent<CheckPoint>();
            // Pushed in route order, so the index in map.checkPoints equals the index in the
            // route.
            map.checkPoints.push_back(cp);
        }

        Engine::GameObject* taxi = Engine::GameObject::Create("PlayerController");
        taxi->AddComponent<PlayerCharacterGenerator>();
        controller = taxi->AddComponent<PlayerController>();
        Engine::GameObject::Create("Dispatcher")->AddComponent<Dispatcher>()->controller = controller;
    }

    static GameSceneCommonInfo& info() { return *GameSceneCommonInfo::Instance(); }
    static GameSceneCommonInfo& Info() { return info(); }

    // The size goes to the collider and the transform's scale is left alone. No Rigidbody is
    // added; Vehicle() adds one afterwards for the one kind of box that must move.
    Engine::GameObject* Box(const std::string& name, Engine::Vector3 pos, Engine::Vector3 size, bool trigger, int layer,
                            const std::string& tag = "Untagged") {
        auto* o = Engine::GameObject::Create(name);
        o->transform()->SetPosition(pos);
        o->SetLayer(layer);
        o->SetTag(tag);
        auto* box = o->AddComponent<Engine::BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return o;
    }
    // The tag also serves as the object's name. As a trigger the area reports the taxi without
    // blocking it.
    Engine::GameObject* Area(const std::string& tag, Engine::Vector3 pos, Engine::Vector3 size) {
        return Box(tag, pos, size, true, PhysicsLayers::Area, tag);
    }
    Engine::Transform* Point(const std::string& name, Engine::Vector3 pos) {
        auto* o = Engine::GameObject::Create(name);
        o->transform()->SetPosition(pos);
        return o->transform();
    }
    // A vehicle resting on the ground (heavier than the taxi, so it barely moves).
    TestObstacle* Vehicle(Engine::Vector3 pos, GameSceneEnums::ObstacleType type = GameSceneEnums::ObstacleType::Normal) {
        // The box is 1.4 high, so pos.y = 0.7 puts its underside exactly on the ground at y = 0.
        auto* o = Box("Vehicle", pos, {1.8f, 1.4f, 3.6f}, false, PhysicsLayers::Vehicle, "Obstacle");
        o->GetComponent<Engine::BoxCollider>()->SetFriction(0.0f);
        auto* rb = o->AddComponent<Engine::Rigidbody>();
        rb->SetMass(3000);
        auto* ob = o->AddComponent<TestObstacle>();
        ob->type = type;
        return ob;
    }

    // Builds the taxi (the real templates) and places it for the count-down.
    void Build() { Build(map); }
    // Kept apart from the constructor so a test can extend the map or settings first, or pass a
    // map of its own. The phase is not touched: after construction it is still Initial, so the
    // single frame run here does not call the controller.
    void Build(const MapData& m) {
        playerInfo = std::make_shared<PlayerInfo>();
        controller->Initialize(playerInfo, m);
        rt.RunFrames(1);
    }
    // The phase is set before PreStart(), and it keeps the dispatcher's gate closed, so the
    // controller gets no DoUpdate() or DoFixedUpdate() until the phase moves on.
    void StartRollIn() {
        info().Phase().SetValue(Phase::CountDown);
        controller->PreStart();
    }
    PlayerCharacter& body() const { return *controller->Character(); }
    Engine::Vector3 pos() const { return body().transform()->position(); }
    float speed() const { return playerInfo->CurrentSpeed(); }
    // The button state lives in the shared info and stays as set until the next call.
    void Hold(bool held) { info().SetIsPushBrakeButton(held); }
    // Puts the taxi somewhere facing +z, standing or rolling, in the Game phase.
    void PlaceDriving(Engine::Vector3 p, float speed) {
        // The given height is ignored; the taxi is put at its default one.
        body().transform()->SetPosition({p.x, PlayerCharacter::DefaultPosY(), p.z});
        body().transform()->SetRotation(Engine::IdentityRotation());
        // The speed is kept in two places, the player info and the rigidbody. Both are set to
        // agree, so the first step starts from one speed.
        playerInfo->SetCurrentSpeed(speed);
        body().Rb()->SetVelocity(Engine::Vec3::forward * speed);
        // Set last, so whatever reacts to the phase finds the taxi already placed and moving.
        info().Phase().SetValue(Phase::Game);
    }
    void Frames(int n) { rt.RunFrames(n); }

    // Declared first, because members are built in this order and destroyed in reverse: the
    // runtime exists before the constructor body creates objects and outlives the other members.
    Engine::Runtime rt;
    WorldOptions options_;
    std::shared_ptr<GameSettings> settings;
    InputManager* input = nullptr;
    Engine::GameObject* ground = nullptr;
    MapData map;
    PlayerController* controller = nullptr;
    // Null until Build(), and replaced by a fresh one on each call.
    std::shared_ptr<PlayerInfo> playerInfo;
};

}  // namespace TaxiTest
