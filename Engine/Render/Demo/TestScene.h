// A small lit scene for trying the renderer before the game exists: a ground plane, coloured boxes,
// a sun, a little exhaust particle effect and a camera looking at them from above and behind.
#pragma once

namespace Engine {
class Camera;
}

namespace Engine::Demo {

struct TestScene {
    Camera* camera = nullptr;
};

// Builds the scene in the current runtime's active scene.
TestScene BuildTestScene();

}  // namespace Engine::Demo
