/*
 * Fills the template registry with the taxi's component types, keyed by type name, after the
 * physics and render ones. It has to run before a template that names these types is loaded.
 */
#include "Game/Taxi/TaxiComponents.h"

#include "Engine/Physics/PhysicsTemplates.h"
#include "Engine/Render/RenderTemplates.h"
#include "Engine/Templates/Templates.h"
#include "Game/Taxi/InputManager.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerCharacterGenerator.h"
#include "Game/Taxi/PlayerController.h"
#include "Game/Taxi/PlayerView.h"

namespace Mirth::Game {

void RegisterTaxiComponents() {
    using Engine::TemplateFieldReader;
    Engine::RegisterPhysicsComponents();
    Engine::RegisterRenderComponents();
    Engine::TemplateRegistry::Register<PlayerCharacter>(PlayerCharacter::TypeFullName);
    Engine::TemplateRegistry::Register<PlayerView>(PlayerView::TypeFullName);
    Engine::TemplateRegistry::Register<PlayerCharacterGenerator>(PlayerCharacterGenerator::TypeFullName);
    Engine::TemplateRegistry::Register<PlayerController>(PlayerController::TypeFullName);
    // InputManager gets an explicit reader that does nothing, so fields given for it in a template
    // have no effect.
    Engine::TemplateRegistry::Register<InputManager>(InputManager::TypeFullName(),
                                                     [](TemplateFieldReader&, InputManager&) {});
}

}  // namespace Mirth::Game
