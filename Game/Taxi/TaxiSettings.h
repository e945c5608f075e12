// Where the taxi reads its tuning: the game scene's settings provider, or the default asset
// (with the built-in defaults as the last resort) when no provider is in the scene.
#pragma once
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game::TaxiSettings {

const GameSettings& Current();

}  // namespace Mirth::Game::TaxiSettings
