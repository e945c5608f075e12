// Shared between the platform layer's backends (not for other folders).
#pragma once

namespace Engine::Platform {

class App;

// The open app, as App::Active() reports it; set by the backend's Open and Close.
App*& ActiveAppSlot();

}  // namespace Engine::Platform
