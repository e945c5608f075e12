// Registers the debug menus' template component types (Mirth.Game.DebugManager,
// Mirth.Game.SliderSet, Mirth.Title.TitleDebugManager). Safe to call more than once.
#pragma once

namespace Mirth::Game {

void RegisterDebugComponents();

}  // namespace Mirth::Game
