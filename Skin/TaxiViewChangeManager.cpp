/*
 * Shows a taxi in a chosen skin by swapping body models under this component. ChangeView finds the
 * skin's row in a table loaded on first use, hides the models made so far, then reuses a copy with
 * the row's view id or instantiates a new one. Copies stay in views for later reuse, and current_
 * is left null when the row or its model cannot be had.
 */
#include "Skin/TaxiViewChangeManager.h"

#include <optional>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Game/Taxi/PlayerView.h"

namespace Mirth::Skin {

namespace {
// The viewId a body model template gives its PlayerView, read from the template's file.
std::optional<int> ViewIdOf(const std::string& address) {
    auto json = Engine::Assets::LoadJson(address);
    if (!json || !json->is_object() || !json->contains("components")) return std::nullopt;
    for (const auto& c : (*json)["components"]) {
        if (c.is_object() && c.value("type", "") == Game::PlayerView::TypeFullName && c.contains("viewId") &&
            c["viewId"].is_number_integer())
            return c["viewId"].get<int>();
    }
    return std::nullopt;
}
}  // namespace

void TaxiViewChangeManager::ChangeView(int skinId) {
    // A failed load leaves texMaster null, so the next call tries again; the model worn before
    // stays active, since the return comes ahead of the hiding loop.
    if (!texMaster) {
        std::string error;
        texMaster = Engine::Assets::Load<Game::TaxiViewMaster>(Game::TaxiViewMaster::DefaultAddress, &error);
        if (!texMaster) {
            Engine::Log::Error("TaxiViewChangeManager: " + error);
            return;
        }
    }
    for (Game::PlayerView* v : views) v->gameObject()->SetActive(false);
    current_ = nullptr;
    const Game::TaxiViewMaster::Param* row = texMaster->GetParam(skinId);
    if (!row) return;
    std::string error;
    Game::PlayerView* view = nullptr;
    // Skins that share a body model share its copy.
    if (auto id = ViewIdOf(row->view)) {
        for (Game::PlayerView* v : views)
            if (v->ViewId() == *id) view = v;
    }
    // A template whose id could not be read also lands here, with no copy reused.
    if (!view) {
        Engine::GameObject* object = Engine::Templates::Instantiate(row->view, transform(), &error);
        view = object ? object->GetComponent<Game::PlayerView>() : nullptr;
        if (!view) {
            Engine::Log::Error("TaxiViewChangeManager: body model " + row->view + " of skin " + std::to_string(skinId) +
                               ": " + (object ? std::string("no PlayerView at its root") : error));
            // The object already hangs under this transform, so without this each failed attempt
            // would leave a stray child.
            if (object) Engine::Destroy(object);
            return;
        }
        if (Engine::GameObject* gas = view->GasParticleRoot()) gas->SetActive(false);
        views.push_back(view);
    }
    view->gameObject()->SetActive(true);
    view->SetSkinTexture(texMaster->GetSkinTexture(skinId));
    current_ = view;
}

Game::PlayerView* TaxiViewChangeManager::CurrentView() const { return current_; }

void TaxiViewChangeManager::ReadFields(Engine::TemplateFieldReader& r) {
    std::shared_ptr<Game::TaxiViewMaster> master;
    // A null master is ignored, which leaves ChangeView to load the default address.
    if (r.Asset("texMaster", master, false) && master) texMaster = master;
}

}  // namespace Mirth::Skin
