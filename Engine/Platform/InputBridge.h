// Feeds an open window's mouse and touch events to the runtime's touch input, through the
// window's letterboxed play area (the left button is finger 0).
#pragma once
#include <cstdint>

namespace Engine {
class Runtime;
}

namespace Engine::Platform {

class App;

// Registers an event listener on app; returns its id (App::RemoveEventListener ends it).
uint64_t ConnectTouchInput(App& app, Runtime& runtime);

}  // namespace Engine::Platform
