#include "Engine/Templates/Templates.h"
#include "Game/Settings/GameSettings.h"

namespace Mirth::Game {

void RegisterSettingsComponents() {
    Engine::TemplateRegistry::Register<GameSettingsProvider>(
        GameSettingsProvider::TypeFullName(), [](Engine::TemplateFieldReader& r, GameSettingsProvider& c) {
            std::string address = GameSettings::DefaultAddress;
            r.Optional("gameSettings", address);
            // A bad bundle must not stop the scene: it is reported and the defaults play instead.
            if (!r.checking()) c.gameSettings = GameSettings::LoadOrDefaults(address);
        });
}

}  // namespace Mirth::Game
