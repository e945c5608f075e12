// Registers the taxi's component types for templates (call once at start-up with the other
// modules' Register functions) and the asset loaders of its data.
#pragma once

namespace Mirth::Game {

void RegisterTaxiComponents();

}  // namespace Mirth::Game
