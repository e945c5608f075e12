// Builds the taxi for a skin: the common body template, the skin's look on top of it, the look's
// texture and settings. Sits next to the taxi controller.
#pragma once
#include <memory>

#include "Engine/Core/Component.h"
#include "Engine/Templates/Templates.h"
#include "Game/Taxi/TaxiViewSetting.h"

namespace Mirth::Game {

class PlayerCharacter;

class PlayerCharacterGenerator : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerCharacterGenerator";
    static constexpr const char* DefaultCharacterTemplate = "Templates/Taxi/PlayerCharacter";
    const char* TypeName() const override { return TypeFullName; }

    // Instantiates the body under this object, puts the skin's look on it and initialises it.
    // Null (with an error logged) when the body template or the look cannot be built.
    PlayerCharacter* Generate(int skinId);

    void ReadFields(Engine::TemplateFieldReader& r);

    // Missing fields fall back to DefaultCharacterTemplate and TaxiViewMaster::DefaultAddress.
    Engine::TemplateRef characterTemplate;
    std::shared_ptr<TaxiViewMaster> master;
};

}  // namespace Mirth::Game
