#include "Game/Run/RunComponents.h"

#include "Engine/Templates/Templates.h"
#include "Engine/UI/UITemplates.h"
#include "Framework/Text/TextHelper.h"
#include "Game/Run/CountDownView.h"
#include "Game/Run/GameTimer.h"
#include "Game/Run/LightManager.h"

namespace Mirth::Game {

void RegisterRunComponents() {
    // The count-down panel is made of UI parts, its "GO!" comes from the text table.
    Engine::UI::RegisterUIComponents();
    QK::Text::RegisterTextComponents();
    Engine::TemplateRegistry::Register<GameTimer>(GameTimer::TypeFullName);
    Engine::TemplateRegistry::Register<CountUpTimer>(CountUpTimer::TypeFullName);
    Engine::TemplateRegistry::Register<LightManager>(LightManager::TypeFullName);
    Engine::TemplateRegistry::Register<CountDownView>(CountDownView::TypeFullName);
    Engine::TemplateRegistry::Register<ReadyGoEvent>(ReadyGoEvent::TypeFullName);
}

}  // namespace Mirth::Game
