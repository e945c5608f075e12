/*
 * Switches a map between its noon and evening look. Sign textures and the group of night objects
 * change through two separate calls, so a caller that wants the whole change makes both.
 */
#include "Game/Map/MapObjectViewManager.h"

#include "Engine/Templates/Templates.h"

namespace Mirth::Game {

void MapObjectViewManager::ShopObjectInfo::SetTexture(bool isEveningNight) {
    const Engine::TexturePtr& tex = isEveningNight ? eveningNightTexture : noonTexture;
    for (auto* r : renderers) {
        if (!r) continue;
        // material() gives the renderer its own copy, so signs sharing one material stay apart.
        if (auto* m = r->material()) m->SetMainTexture(tex);
    }
}

void MapObjectViewManager::SetObjectsTexture(bool isEveningNight) {
    for (auto& info : shopObjectInfos) info.SetTexture(isEveningNight);
}

// A map with no night objects leaves the reference null, and the call then does nothing.
void MapObjectViewManager::ActivateEveningAndNitghtObjects(bool isActive) {
    if (eveningAndNightObjects) eveningAndNightObjects->SetActive(isActive);
}

void MapObjectViewManager::ReadFields(Engine::TemplateFieldReader& r) {
    r.OptionalRef("eveningAndNightObjects", eveningAndNightObjects);
    // A map without signs may leave the list out.
    if (r.Has("shopObjectInfos")) {
        r.Array("shopObjectInfos", shopObjectInfos, [](Engine::TemplateFieldReader& e, ShopObjectInfo& info) {
            e.Asset("noonTexture", info.noonTexture);
            e.Asset("eveningNightTexture", info.eveningNightTexture);
            e.RefList("renderers", info.renderers);
        });
    }
}

}  // namespace Mirth::Game
