// Registers the game canvas's template component types (and the UI and device types its
// templates use). Safe to call more than once.
#pragma once

namespace Mirth::Game {

void RegisterGameUIComponents();

}  // namespace Mirth::Game
