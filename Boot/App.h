// The app as a player meets it: the component types of every scene, the boot, title and game
// scenes registered with the engine, and the start (the save record, the start-up objects, then
// the boot scene). Every scene change goes through the scene loader.
#pragma once
#include <functional>

#include "Game/Scene/GameSceneBuilder.h"

namespace Engine {
class Runtime;
class SceneManager;
}  // namespace Engine

namespace Mirth::Boot {

inline constexpr const char* BootSceneFile = "Scenes/Boot";
inline constexpr const char* TitleSceneFile = "Scenes/Title";

void RegisterAppComponents();
// "Boot" and "Title" from their scene files, "Game" from the game scene's builder with the
// loader's scene data; the game's retry and title buttons change scenes through the loader.
void RegisterAppScenes(Engine::SceneManager& scenes, std::function<Game::GameSceneOptions()> gameOptions = {});
// Loads the save record, asks for the start-up objects (they arrive a frame later and the scene
// loader among them loads the boot scene again, through itself) and loads the boot scene now.
void StartApp(Engine::Runtime& runtime, std::function<Game::GameSceneOptions()> gameOptions = {});

// Scripts a tap at the centre of the title's start button once the title has initialised and
// shows it; true when a tap was scripted.
bool TapTitleStart(Engine::Runtime& runtime);

}  // namespace Mirth::Boot
