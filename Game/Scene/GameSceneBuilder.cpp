#include "Game/Scene/GameSceneBuilder.h"

#include "Common/MasterData/MasterDataManager.h"
#include "Skin/SkinThumbnailMaster.h"
#include "Skin/UnlockView.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Render/Light.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Graphic.h"
#include "Framework/Core/BasicConfig.h"
#include "Game/Debug/DebugComponents.h"
#include "Game/Debug/DebugManager.h"
#include "Game/Run/LightManager.h"
#include "Game/Run/RunComponents.h"
#include "Game/Scene/AdNetworkAdvertisement.h"
#include "Game/Scene/GameScene.h"
#include "Game/Passengers/PassengerComponents.h"
#include "Game/Passengers/PlayerPassengerMediator.h"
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
constexpr const char* kSkinThumbnails = "DataAsset/Common/SkinThumbnailMaster";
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

template <class Part>
Part* NewPart(const char* objectName) {
    return Engine::GameObject::Create(objectName)->AddComponent<Part>();
}

// ---- the game's own parts ----

ITaxiSide* DefaultTaxi(const GameSceneBuild&) {
    if (!InputManager::Instance()) Engine::GameObject::Create("InputManager")->AddComponent<InputManager>();
    Engine::GameObject* taxi = Engine::GameObject::Create(kTaxiObject);
    taxi->AddComponent<PlayerCharacterGenerator>();
    auto* controller = taxi->AddComponent<PlayerController>();
    auto* side = taxi->AddComponent<PlayerControllerTaxiSide>();
    side->controller = controller;
    return side;
}

// The canvas from its template; a template that cannot be built leaves a canvas without panels
// (the count-down panel comes from its own template), so the run still starts.
// Skins unlocked at the end of the run are announced with the shop's popups and thumbnails.
void AddUnlockView(GameSceneCanvas& canvas) {
    auto* view = Engine::GameObject::Create("UnlockView", canvas.transform())->AddComponent<Skin::UnlockView>();
    std::string error;
    view->thumbnailMaster = Engine::Assets::Load<Skin::SkinThumbnailMaster>(kSkinThumbnails, &error);
    if (!view->thumbnailMaster) Engine::Log::Warning("Game scene: " + error + "; unlock popups show no thumbnail");
    canvas.unlockView = view;
}

IGameSceneCanvas* DefaultCanvas(const GameSceneBuild& build) {
    const std::string& address = build.options.canvasTemplate;
    std::string error;
    Engine::GameObject* root = Engine::Templates::Instantiate(address, nullptr, &error);
    GameSceneCanvas* canvas = root ? root->GetComponent<GameSceneCanvas>() : nullptr;
    if (canvas) {
        root->SetName(kCanvasObject);
        AddUnlockView(*canvas);
        return canvas;
    }
    Engine::Log::Error("Game scene: the canvas " + address + " could not be built (" +
                       (root ? std::string("no GameSceneCanvas on its root") : error) +
                       "); the run shows no panels");
    if (root) Engine::DestroyImmediate(root);
    Engine::GameObject* bare = Engine::GameObject::Create(kCanvasObject);
    bare->AddComponent<Engine::UI::Canvas>();
    return bare->AddComponent<GameSceneCanvas>();
}

// The cross traffic from its template; without it (logged) the run plays on empty roads.
IObstacleMediator* DefaultTraffic(const GameSceneBuild&) { return PlayerObstacleMediatorSide::Build(); }

// The passenger side from its template (the mediator with the waiting line, and the penalty
// labels' canvas); a template that cannot be built leaves a mediator without a line (logged).
IPassengerMediator* DefaultPassengers(const GameSceneBuild&) {
    std::string error;
    std::vector<Engine::GameObject*> roots;
    if (auto tpl = Engine::Templates::Load(PlayerPassengerMediator::DefaultTemplate, &error))
        roots = Engine::Templates::InstantiateAll(*tpl, nullptr, &error);
    auto* mediator = roots.empty() ? nullptr : roots[0]->GetComponent<PlayerPassengerMediator>();
    if (mediator) return mediator;
    Engine::Log::Error(std::string("Game scene: the passenger side ") + PlayerPassengerMediator::DefaultTemplate +
                       " could not be built (" + (roots.empty() ? error : "no PlayerPassengerMediator on its root") +
                       "); nobody waits at the stop");
    for (auto* root : roots) Engine::DestroyImmediate(root);
    return NewPart<PlayerPassengerMediator>("PlayerPassengerMediator");
}

// The advertising wrapper (started at boot); with none started, nothing is ever ready and the
// run goes on without advertisements.
IAdvertisement* DefaultAdvertisement(const GameSceneBuild&) {
    return NewPart<AdNetworkAdvertisement>("AdvertisementManager");
}

template <class Part>
Part* Make(const std::function<Part*(const GameSceneBuild&)>& factory, Part* (*fallback)(const GameSceneBuild&),
           const GameSceneBuild& build) {
    return factory ? factory(build) : fallback(build);
}

}  // namespace

void RegisterGameSceneComponents() {
    RegisterRunComponents();
    RegisterMapComponents();
    RegisterTrafficComponents();
    RegisterTaxiComponents();
    RegisterCameraComponents();
    RegisterGameUIComponents();
    RegisterPassengerComponents();
    RegisterDebugComponents();
}

GameSceneObjects BuildGameScene(const GameSceneOptions& options) {
    RegisterGameSceneComponents();
    // Areas and check points see exactly one taxi collider; vehicles never flip the camera.
    PhysicsLayers::Apply();
    GameSceneObjects o;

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

    GameSceneBuild build{options, haveMap ? options.mapTemplate : std::string()};
    const GameSceneFactories& parts = options.parts;
    o.taxi = build.taxi = Make(parts.taxi, DefaultTaxi, build);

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

    // The canvas with its panels, and the black cover over it while the run loads.
    o.canvas = build.canvas = Make(parts.canvas, DefaultCanvas, build);
    Engine::GameObject* black = Engine::GameObject::Create("BlackBack", o.canvas ? o.canvas->CanvasTransform() : nullptr);
    auto* rect = black->AddComponent<Engine::UI::RectTransform>();
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
    black->AddComponent<Engine::UI::Image>()->SetColor(Engine::Color::Black());

    o.traffic = Make(parts.traffic, DefaultTraffic, build);
    o.passengers = Make(parts.passengers, DefaultPassengers, build);
    o.advertisement = Make(parts.advertisement, DefaultAdvertisement, build);
    // The debug menu last, over everything the parts put on the canvas; debug mode only
    // (Resources/QK.Basic.Config).
    if (QK::BasicConfig::Instance().IsDebugMode() && o.canvas) {
        o.debugManager = CreateDebugMenu(options.debugMenuTemplate, o.canvas->CanvasTransform(), o.scene,
                                         o.camera ? o.camera->camera : nullptr);
    }

    GameScene& s = *o.scene;
    s.playerController = o.taxi;
    s.obstacleMediator = o.traffic;
    s.passengerMediator = o.passengers;
    s.lightManager = o.lightManager;
    s.canvas = o.canvas;
    s.mapTemplate = build.mapTemplate;
    s.mapParent = o.mapParent;
    s.blackBack = black;
    s.cameraController = o.camera;
    s.advertisement = o.advertisement;
    // The locked skins the end of the run examines.
    if (auto* masters = Common::MasterData::MasterDataManager::Instance()) {
        if (auto* skins = masters->GetMaster(Common::MasterData::MasterData::SkinMaster)) s.skinMaster = skins->UnlockRows();
    }

    if (options.autoInitialize) {
        GameScene* scene = o.scene;
        Engine::Rx::DelayFrame(scene, 1).Subscribe([scene](const Engine::Rx::Unit&) { scene->Initialize({}); });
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
    // Back to the title goes to a registered "Title" scene; without one the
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
    o.camera = s.cameraController;
    o.canvas = s.canvas;
    o.traffic = s.obstacleMediator;
    o.passengers = s.passengerMediator;
    o.advertisement = s.advertisement;
    o.lightManager = s.lightManager;
    o.sun = o.lightManager ? o.lightManager->directionalLight : nullptr;
    o.mapParent = s.mapParent;
    if (o.canvas && o.canvas->CanvasTransform()) {
        o.debugManager = o.canvas->CanvasTransform()->gameObject()->GetComponentInChildren<DebugManager>();
    }
    return o;
}

}  // namespace Mirth::Game
