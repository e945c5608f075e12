/*
 * Connects the type names used in templates with the C++ components they create. The shared engine
 * and UI readers are registered first, then an Animator reader if there is still none, then the
 * passenger types.
 */
#include "Game/Passengers/PassengerComponents.h"

#include <string>

#include "Engine/Animation/Animator.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/EngineComponentReaders.h"
#include "Game/Passengers/PassengerCharacter.h"
#include "Game/Passengers/PassengerManager.h"
#include "Game/Passengers/PassengerPenaltyUiManager.h"
#include "Game/Passengers/PlayerPassengerMediator.h"
#include "Game/UI/GameUIComponents.h"

namespace Mirth::Game {

void RegisterPassengerComponents() {
    RegisterEngineComponentReaders();
    RegisterGameUIComponents();
    // Checked after the two calls above, so a reader they or earlier code registered is kept
    // rather than replaced.
    if (!Engine::TemplateRegistry::Find("Animator")) {
        Engine::TemplateRegistry::Register<Engine::Animator>(
            "Animator", [](Engine::TemplateFieldReader& r, Engine::Animator& a) {
                std::string address;
                if (!r.Field("controller", address)) return;
                std::string error;
                auto controller = Engine::AnimatorController::Load(address, &error);
                if (!controller) {
                    // The load error is reported at the "controller" field, and the animator is
                    // left without a controller.
                    r.json().FailAt("controller", error);
                    return;
                }
                a.SetController(controller);
            });
    }
    using Engine::TemplateRegistry;
    // TypeFullName is the key under which each type is registered, so changing that constant cuts
    // off the templates that use the old name.
    TemplateRegistry::Register<PassengerAnimationEvent>(PassengerAnimationEvent::TypeFullName);
    TemplateRegistry::Register<PassengerCharacter>(PassengerCharacter::TypeFullName);
    TemplateRegistry::Register<RandomPassenger>(RandomPassenger::TypeFullName);
    TemplateRegistry::Register<PassengerManager>(PassengerManager::TypeFullName);
    TemplateRegistry::Register<PassengerPenaltyUiManager>(PassengerPenaltyUiManager::TypeFullName);
    TemplateRegistry::Register<PlayerPassengerMediator>(PlayerPassengerMediator::TypeFullName);
}

}  // namespace Mirth::Game
