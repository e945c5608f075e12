/*
 * Assembles a taxi in stages: load the body template and look table if they are not set,
 * instantiate the body, hang the skin's look beneath it, then let PlayerCharacter::Initialize join
 * the two. A stage that fails logs an error and returns null, destroying the body first if it
 * exists. What was loaded stays in the fields, so another Generate call on this component reuses
 * it.
 */
#include "Game/Taxi/PlayerCharacterGenerator.h"

#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Render/Renderer.h"
#include "Game/Taxi/PlayerCharacter.h"
#include "Game/Taxi/PlayerView.h"

namespace Mirth::Game {

void PlayerCharacterGenerator::ReadFields(Engine::TemplateFieldReader& r) {
    // An absent field stays empty, and that emptiness is what makes Generate load the default.
    if (r.Has("characterTemplate")) r.Template("characterTemplate", characterTemplate);
    if (r.Has("master")) r.Asset("master", master);
}

PlayerCharacter* PlayerCharacterGenerator::Generate(int skinId) {
    std::string error;
    if (!characterTemplate.tpl) {
        characterTemplate.address = DefaultCharacterTemplate;
        characterTemplate.tpl = Engine::Templates::Load(characterTemplate.address, &error);
        if (!characterTemplate.tpl) {
            Engine::Log::Error("PlayerCharacterGenerator: no body template: " + error);
            return nullptr;
        }
    }
    if (!master) {
        master = Engine::Assets::Load<TaxiViewMaster>(TaxiViewMaster::DefaultAddress, &error);
        if (!master) {
            Engine::Log::Error("PlayerCharacterGenerator: no look table: " + error);
            return nullptr;
        }
    }

    Engine::GameObject* body = Engine::Templates::Instantiate(characterTemplate.tpl, transform(), &error);
    if (!body) {
        Engine::Log::Error("PlayerCharacterGenerator: body template " + characterTemplate.address + ": " + error);
        return nullptr;
    }
    auto* character = body->GetComponent<PlayerCharacter>();
    if (!character) {
        Engine::Log::Error("PlayerCharacterGenerator: " + characterTemplate.address + " has no PlayerCharacter at its root");
        Engine::Destroy(body);
        return nullptr;
    }

    const TaxiViewMaster::Param* row = master->GetParam(skinId);
    // A null row is reported as an empty table, not as an unknown skin id.
    if (!row) {
        Engine::Log::Error("PlayerCharacterGenerator: the look table " + master->assetAddress + " is empty");
        Engine::Destroy(body);
        return nullptr;
    }
    // Parented to the body, so the failure branch below destroys the body alone and relies on the
    // look going with it.
    Engine::GameObject* look = Engine::Templates::Instantiate(row->view, body->transform(), &error);
    PlayerView* view = look ? look->GetComponent<PlayerView>() : nullptr;
    if (!view) {
        Engine::Log::Error("PlayerCharacterGenerator: look " + row->view + " of skin " + std::to_string(skinId) +
                           (look ? " has no PlayerView at its root" : ": " + error));
        Engine::Destroy(body);
        return nullptr;
    }
    // The texture is optional; without one the look keeps its own.
    if (auto texture = master->GetSkinTexture(skinId)) view->SetSkinTexture(texture);

    // Every row must carry a setting, because it is dereferenced here.
    character->Initialize(*view, *row->setting);
    return character;
}

}  // namespace Mirth::Game
