// The "Game" scene: builds its objects (the scene controller, the taxi, the camera, the sun and
// its light manager, the canvas, the map parent, the traffic, passenger and advertisement
// sides), wires the controller's references, and starts the run one frame after the load as the
// scene loader does.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Game/Scene/GameSceneCollaborators.h"

namespace Engine {
class GameObject;
class Light;
class SceneManager;
class Transform;
}  // namespace Engine

namespace Mirth::Game {

class CameraController;
class GameScene;
class GameSceneCanvas;
class LightManager;
class PlayerObstacleMediator;
class PlayerController;
class StandInAdvertisement;
class StandInGameSceneCanvas;
class StandInPassengerMediator;
class StandInTaxiSide;

inline constexpr const char* GameSceneName = "Game";

struct GameSceneOptions {
    static constexpr const char* DefaultMapTemplate = "Templates/Map/City";
    // The stage handed to the run; none plays the endless run.
    std::optional<int> stageId;
    // The map; when the address names no file the run plays on an empty map (with a warning).
    std::string mapTemplate = DefaultMapTemplate;
    // The real taxi when this build has it and a map was found; else the stand-in taxi.
    bool realTaxi = true;
    // Initialize the controller one frame after the build (the scene loader's timing).
    bool autoInitialize = true;
    // Frames each stand-in advertisement plays.
    int advertisementFrames = 30;
    // The stand-in passenger side boards and pays (off: it only counts and relays).
    bool standInBoarding = true;
    // The stand-in canvas (state only, pressed through its Press... operations) instead of the
    // real one; the flow tests use it.
    bool standInCanvas = false;
    // The real canvas; a template that cannot be built falls back to the stand-in (logged).
    std::string canvasTemplate = "Templates/UI/GameSceneCanvas";
    // Makes the traffic side on the given object; empty: the cross traffic built from its
    // template (Game/Traffic).
    std::function<IObstacleMediator*(Engine::GameObject&)> makeTraffic;
};

// What was built (null where a part is not in this build or was not chosen).
struct GameSceneObjects {
    GameScene* scene = nullptr;
    ITaxiSide* taxi = nullptr;
    StandInTaxiSide* standInTaxi = nullptr;
    PlayerController* playerController = nullptr;
    CameraController* camera = nullptr;
    // The stand-in canvas, when it was chosen; else the real one in gameCanvas.
    StandInGameSceneCanvas* canvas = nullptr;
    GameSceneCanvas* gameCanvas = nullptr;
    IObstacleMediator* traffic = nullptr;
    // The real cross traffic, when it is the traffic side.
    PlayerObstacleMediator* obstacleMediator = nullptr;
    StandInPassengerMediator* passengers = nullptr;
    StandInAdvertisement* advertisement = nullptr;
    LightManager* lightManager = nullptr;
    Engine::Light* sun = nullptr;
    Engine::Transform* mapParent = nullptr;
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
