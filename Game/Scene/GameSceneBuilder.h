// The "Game" scene's composition root: builds its objects (the scene controller, the taxi, the
// camera, the sun and its light manager, the canvas, the map parent, the traffic, passenger and
// advertisement sides), wires the controller's references, and starts the run one frame after
// the load as the scene loader does.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class Light;
class SceneManager;
class Transform;
}  // namespace Engine

namespace Mirth::Game {

class CameraController;
class DebugManager;
class GameScene;
class LightManager;
struct GameSceneOptions;

inline constexpr const char* GameSceneName = "Game";

// What a part's factory is given: the scene's options, the map the run plays on (empty: none)
// and the parts made before it. The build order is taxi, canvas, traffic, passengers,
// advertisement.
struct GameSceneBuild {
    const GameSceneOptions& options;
    std::string mapTemplate;
    ITaxiSide* taxi = nullptr;
    IGameSceneCanvas* canvas = nullptr;
};

// The scene's collaborators, each from a factory that builds its object in the current runtime
// and returns the part. An empty factory builds the game's own part: the player's taxi, the game
// canvas from options.canvasTemplate, the traffic side, the passenger side and the
// advertisements that GameSceneBuilder.cpp names in its Default... functions.
struct GameSceneFactories {
    std::function<ITaxiSide*(const GameSceneBuild&)> taxi;
    std::function<IGameSceneCanvas*(const GameSceneBuild&)> canvas;
    std::function<IObstacleMediator*(const GameSceneBuild&)> traffic;
    std::function<IPassengerMediator*(const GameSceneBuild&)> passengers;
    std::function<IAdvertisement*(const GameSceneBuild&)> advertisement;
};

struct GameSceneOptions {
    static constexpr const char* DefaultMapTemplate = "Templates/Map/City";
    // The stage handed to the run; none plays the endless run.
    std::optional<int> stageId;
    // The map; when the address names no file the run plays on an empty map (with a warning).
    std::string mapTemplate = DefaultMapTemplate;
    // Initialize the controller one frame after the build (the scene loader's timing).
    bool autoInitialize = true;
    // The game canvas; a template that cannot be built leaves a canvas without panels (logged).
    std::string canvasTemplate = "Templates/UI/GameSceneCanvas";
    // The debug menu, built on the canvas only with the basic configuration's debug mode on.
    std::string debugMenuTemplate = "Templates/UI/DebugMenu";
    GameSceneFactories parts;
};

// What was built, as the scene controller sees it (null where a part was not built).
struct GameSceneObjects {
    GameScene* scene = nullptr;
    ITaxiSide* taxi = nullptr;
    CameraController* camera = nullptr;
    IGameSceneCanvas* canvas = nullptr;
    IObstacleMediator* traffic = nullptr;
    IPassengerMediator* passengers = nullptr;
    IAdvertisement* advertisement = nullptr;
    LightManager* lightManager = nullptr;
    Engine::Light* sun = nullptr;
    Engine::Transform* mapParent = nullptr;
    DebugManager* debugManager = nullptr;  // debug mode only
};

// Registers the component types the scene's templates use (count-down panel, map, taxi, camera).
void RegisterGameSceneComponents();
// Builds the scene's objects in the current runtime.
GameSceneObjects BuildGameScene(const GameSceneOptions& options = {});
// Registers "Game" with the scene manager; options() is asked at every load. The result panel's
// and pause panel's leaving buttons reload it through RequestGameScene.
void RegisterGameScene(Engine::SceneManager& scenes, std::function<GameSceneOptions()> options = {});
// Loads "Game" at the end of the frame with this stage as its scene data (none: the endless run),
// in place of the stage the options give.
void RequestGameScene(std::optional<int> stageId);
// The app's focus-loss and background hook: pauses the loaded game scene's run (see
// GameScene::PauseFromSystem). False when no run was paused.
bool PauseGameSceneFromSystem();
// The objects of the game scene that is loaded (by their object names); scene null if none.
GameSceneObjects FindGameScene();

}  // namespace Mirth::Game
