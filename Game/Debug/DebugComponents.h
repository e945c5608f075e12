// Registers the debug menu's template component types (Mirth.Game.DebugManager,
// Mirth.Game.SliderSet). Safe to call more than once.
#pragma once

namespace Mirth::Game {

void RegisterDebugComponents();

}  // namespace Mirth::Game
