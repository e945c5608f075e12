// Registers the run's template component types (timers, light manager, count-down panel).
#pragma once

namespace Mirth::Game {

// Safe to call more than once.
void RegisterRunComponents();

}  // namespace Mirth::Game
