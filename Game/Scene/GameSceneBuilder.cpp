#include "Game/Scene/GameSceneBuilder.h"

#include "Common/Sound/SoundManager.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Render/Light.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Graphic.h"
#include "Game/Run/LightManager.h"
#include "Game/Run/RunComponents.h"
#include "Game/Scene/GameScene.h"
#include "Game/Scene/StandIns.h"
#include "Game/Settings/GameSettings.h"

#include "Engine/Templates/Templates.h"
#include "Game/UI/GamePanels.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Game/UI/GameUIComponents.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Map/MapComponents.h"
#include "Game/Camera/CameraController.h"
#include "Engine/Render/Camera.h"
#include "Game/Scene/PlayerControllerTaxiSide.h"
#include "Game/Scene/PlayerObstacleMediatorSide.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Taxi/InputManager.h"
#include "Game/Taxi/PlayerCharacterGenerator.h"
#include "Game/Taxi/PlayerController.h"
#include "Game/Taxi/TaxiComponents.h"

namespace Mirth::Game {

namespace {
constexpr const char* kSceneObject = "GameScene";
constexpr const char* kTaxiObject = "PlayerController";
constexpr const char* kCanvasObject = "GameSceneCanvas";
constexpr const char* kCameraTemplate = "Templates/Camera/GameCamera";

// Scene data for the next load of "Game" (a retry hands over the run's stage).
struct PendingGameSceneData {
    bool set = false;
    std::optional<int> stageId;
};
PendingGameSceneData& PendingData() {
    static PendingGameSceneData data;
    return data;
}

// The real canvas from its template, or null (logged) when the template cannot be built.
GameSceneCanvas* BuildRealCanvas(const std::string& address) {
    std::string error;
    Engine::GameObject* root = Engine::Templates::Instantiate(address, nullptr, &error);
    GameSceneCanvas* canvas = root ? root->GetComponent<GameSceneCanvas>() : nullptr;
    if (!canvas) {
        Engine::Log::Error("Game scene: the canvas " + address + " could not be built (" +
                           (root ? std::string("no GameSceneCanvas on its root") : error) +
                           "); the stand-in canvas is used");
        if (root) Engine::DestroyImmediate(root);
        return nullptr;
    }
    root->SetName(kCanvasObject);
    return canvas;
}
}  // namespace

void RegisterGameSceneComponents() {
    RegisterRunComponents();
    RegisterMapComponents();
    RegisterTrafficComponents();
    RegisterTaxiComponents();
    RegisterCameraComponents();
    RegisterGameUIComponents();
}

GameSceneObjects BuildGameScene(const GameSceneOptions& options) {
    RegisterGameSceneComponents();
    // Areas and check points see exactly one taxi collider; vehicles never flip the camera.
    PhysicsLayers::Apply();
    GameSceneObjects o;
    Common::Sound::SoundManager::CreateInstance();

    // The rules of the run.
    Engine::GameObject* settings = Engine::GameObject::Create("GameSettingsProvider");
    settings->AddComponent<GameSettingsProvider>();

    Engine::GameObject* sceneObject = Engine::GameObject::Create(kSceneObject);
    o.scene = sceneObject->AddComponent<GameScene>();
    o.scene->stageId = options.stageId;

    // The sun and its time-of-day colours.
    Engine::GameObject* sun = Engine::GameObject::Create("Directional Light");
    sun->transform()->SetLocalRotation(Engine::Euler(50.0f, -30.0f, 0.0f));
    o.sun = sun->AddComponent<Engine::Light>();
    o.sun->SetType(Engine::LightType::Directional);
    Engine::GameObject* lightObject = Engine::GameObject::Create("LightManager");
    o.lightManager = lightObject->AddComponent<LightManager>();
    o.lightManager->directionalLight = o.sun;

    // The map parent and the map.
    Engine::GameObject* mapParent = Engine::GameObject::Create("Map");
    o.mapParent = mapParent->transform();
    bool haveMap = false;
    if (!options.mapTemplate.empty()) {
        haveMap = Engine::Assets::Exists(options.mapTemplate);
        if (!haveMap) {
            Engine::Log::Warning("Game scene: no map at " + options.mapTemplate + "; the run plays on an empty map");
        }
    }

    // The taxi: the real one when it can drive a map, else the stand-in.
    if (options.realTaxi && haveMap) {
        if (!InputManager::Instance()) Engine::GameObject::Create("InputManager")->AddComponent<InputManager>();
        Engine::GameObject* taxi = Engine::GameObject::Create(kTaxiObject);
        taxi->AddComponent<PlayerCharacterGenerator>();
        o.playerController = taxi->AddComponent<PlayerController>();
        auto* side = taxi->AddComponent<PlayerControllerTaxiSide>();
        side->controller = o.playerController;
        o.taxi = side;
    }
    if (!o.taxi) {
        Engine::GameObject* taxi = Engine::GameObject::Create(kTaxiObject);
        o.standInTaxi = taxi->AddComponent<StandInTaxiSide>();
        o.taxi = o.standInTaxi;
    }

    // The camera as authored (pose, sky colour, sensor); built in code if the template fails.
    std::string cameraError;
    if (Engine::GameObject* cameraObject =
            Engine::Templates::Instantiate(kCameraTemplate, nullptr, &cameraError)) {
        o.camera = cameraObject->GetComponent<CameraController>();
    } else {
        Engine::Log::Error("GameScene: " + cameraError + " -- using a default camera");
    }
    if (!o.camera || !o.camera->camera) {
        Engine::GameObject* cameraObject = Engine::GameObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        auto* camera = cameraObject->AddComponent<Engine::Camera>();
        o.camera = cameraObject->AddComponent<CameraController>();
        o.camera->camera = camera;
    }
    // The camera follows a taxi body; the stand-in taxi has none.
    if (!o.playerController) o.camera = nullptr;

    // The canvas with its panels (the stand-in: the count-down panel only) and the black cover.
    Engine::GameObject* canvasObject = nullptr;
    if (!options.standInCanvas) {
        o.gameCanvas = BuildRealCanvas(options.canvasTemplate);
        if (o.gameCanvas) canvasObject = o.gameCanvas->gameObject();
    }
    if (!canvasObject) {
        canvasObject = Engine::GameObject::Create(kCanvasObject);
        canvasObject->AddComponent<Engine::UI::Canvas>();
        o.canvas = canvasObject->AddComponent<StandInGameSceneCanvas>();
    }
    Engine::GameObject* black = Engine::GameObject::Create("BlackBack", canvasObject->transform());
    auto* rect = black->AddComponent<Engine::UI::RectTransform>();
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
    black->AddComponent<Engine::UI::Image>()->SetColor(Engine::Color::Black());

    if (options.makeTraffic) {
        o.traffic = options.makeTraffic(*Engine::GameObject::Create("PlayerObstacleMediator"));
    } else if (auto* side = PlayerObstacleMediatorSide::Build()) {
        o.traffic = side;
        o.obstacleMediator = side->mediator;
    }
    o.passengers = Engine::GameObject::Create("PlayerPassengerMediator")->AddComponent<StandInPassengerMediator>();
    o.passengers->taxi = o.taxi;
    o.passengers->boarding = options.standInBoarding;
    o.advertisement = Engine::GameObject::Create("AdvertisementManager")->AddComponent<StandInAdvertisement>();
    o.advertisement->frames = options.advertisementFrames;

    GameScene& s = *o.scene;
    s.playerController = o.taxi;
    s.obstacleMediator = o.traffic;
    s.passengerMediator = o.passengers;
    s.lightManager = o.lightManager;
    s.canvas = o.canvas;
    if (o.gameCanvas) s.canvas = o.gameCanvas;
    s.mapTemplate = haveMap ? options.mapTemplate : std::string();
    s.mapParent = o.mapParent;
    s.blackBack = black;
    s.cameraController = o.camera;
    s.advertisement = o.advertisement;

    if (options.autoInitialize) {
        Engine::Handle<GameScene> scene(o.scene);
        Engine::Rx::DelayFrame(o.scene, 1).Subscribe([scene](const Engine::Rx::Unit&) {
            if (GameScene* g = scene.Get()) g->Initialize({});
        });
    }
    return o;
}

void RegisterGameScene(Engine::SceneManager& scenes, std::function<GameSceneOptions()> options) {
    scenes.RegisterScene(GameSceneName, [options] {
        GameSceneOptions o = options ? options() : GameSceneOptions{};
        PendingGameSceneData& pending = PendingData();
        if (pending.set) {
            o.stageId = pending.stageId;
            pending = {};
        }
        BuildGameScene(o);
    });
    // Back to the title goes to a registered "Title" scene; without one (this build) the
    // navigation reloads the game scene with the endless run, as the title would start it.
    GameUiNavigation::SetHandlers([](std::optional<int> stageId) { RequestGameScene(stageId); }, {});
}

void RequestGameScene(std::optional<int> stageId) {
    Engine::Runtime* rt = Engine::Runtime::Current();
    if (!rt) return;
    PendingData() = PendingGameSceneData{true, stageId};
    rt->scenes().LoadScene(GameSceneName);
}

bool PauseGameSceneFromSystem() {
    GameSceneObjects o = FindGameScene();
    return o.scene && o.scene->PauseFromSystem();
}

GameSceneObjects FindGameScene() {
    GameSceneObjects o;
    Engine::GameObject* sceneObject = Engine::GameObject::Find(kSceneObject);
    if (!sceneObject) return o;
    o.scene = sceneObject->GetComponent<GameScene>();
    if (!o.scene) return o;
    GameScene& s = *o.scene;
    o.taxi = s.playerController;
    o.standInTaxi = dynamic_cast<StandInTaxiSide*>(s.playerController);
    if (auto* side = dynamic_cast<PlayerControllerTaxiSide*>(s.playerController)) o.playerController = side->Controller();
    o.camera = s.cameraController;
    o.canvas = dynamic_cast<StandInGameSceneCanvas*>(s.canvas);
    o.gameCanvas = dynamic_cast<GameSceneCanvas*>(s.canvas);
    o.traffic = s.obstacleMediator;
    if (auto* side = dynamic_cast<PlayerObstacleMediatorSide*>(s.obstacleMediator)) o.obstacleMediator = side->mediator;
    o.passengers = dynamic_cast<StandInPassengerMediator*>(s.passengerMediator);
    o.advertisement = dynamic_cast<StandInAdvertisement*>(s.advertisement);
    o.lightManager = s.lightManager;
    o.sun = o.lightManager ? o.lightManager->directionalLight : nullptr;
    o.mapParent = s.mapParent;
    return o;
}

}  // namespace Mirth::Game
