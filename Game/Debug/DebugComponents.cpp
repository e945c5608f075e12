/*
 * Registers the UI component types first, then the three debug menu types, each under its own
 * TypeFullName, because the menus are built from UI buttons, sliders and texts.
 */
#include "Game/Debug/DebugComponents.h"

#include "Engine/Templates/Templates.h"
#include "Engine/UI/UITemplates.h"
#include "Game/Debug/DebugManager.h"
#include "Game/Debug/SliderSet.h"
#include "Game/Debug/TitleDebugManager.h"

namespace Mirth::Game {

void RegisterDebugComponents() {
    Engine::UI::RegisterUIComponents();
    Engine::TemplateRegistry::Register<DebugManager>(DebugManager::TypeFullName);
    Engine::TemplateRegistry::Register<SliderSet>(SliderSet::TypeFullName);
    Engine::TemplateRegistry::Register<Title::TitleDebugManager>(Title::TitleDebugManager::TypeFullName);
}

}  // namespace Mirth::Game
