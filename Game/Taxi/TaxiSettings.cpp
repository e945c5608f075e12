/*
 * Picks the settings source afresh on each call, so a provider appearing later takes over.
 */
#include "Game/Taxi/TaxiSettings.h"

namespace Mirth::Game::TaxiSettings {

const GameSettings& Current() {
    if (auto* provider = GameSettingsProvider::Instance()) return provider->GameSettings();
    return *GameSettings::LoadOrDefaults();
}

}  // namespace Mirth::Game::TaxiSettings
