// The scene the binary shows until the game scene is registered: the renderer's lit test scene
// with a canvas holding a title text and a button that counts its clicks.
#pragma once

namespace App {
void BuildDemoScene();
}
