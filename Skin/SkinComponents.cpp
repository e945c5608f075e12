/*
 * Registers the skin component classes under their own TypeFullName constants, so the key in the
 * template registry and the name in the class cannot drift apart.
 */
#include "Skin/SkinComponents.h"

#include "Engine/Templates/Templates.h"
#include "Skin/SkinUI.h"
#include "Skin/TaxiViewChangeManager.h"
#include "Skin/UnlockView.h"

namespace Mirth::Skin {

void RegisterSkinComponents() {
    Engine::TemplateRegistry::Register<SkinUI>(SkinUI::TypeFullName);
    Engine::TemplateRegistry::Register<SkinUIItem>(SkinUIItem::TypeFullName);
    Engine::TemplateRegistry::Register<UnlockView>(UnlockView::TypeFullName);
    Engine::TemplateRegistry::Register<TaxiViewChangeManager>(TaxiViewChangeManager::TypeFullName);
}

}  // namespace Mirth::Skin
