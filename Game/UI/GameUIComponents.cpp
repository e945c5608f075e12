/*
 * Fills the template registry with the component types of the game canvas, each under its own
 * TypeFullName, after calling the registration functions for the shared UI, device, popup and
 * sound types. It has to run before a canvas template is instantiated, since templates find
 * component types by these names.
 */
#include "Game/UI/GameUIComponents.h"

#include "Common/Device/DeviceComponents.h"
#include "Common/Popup/PopupComponents.h"
#include "Common/Sound/SoundManager.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/UITemplates.h"
#include "Game/Map/StopTutorialEvent.h"
#include "Game/UI/DigitText.h"
#include "Game/UI/FeedbackUI.h"
#include "Game/UI/GamePanels.h"
#include "Game/UI/GameSceneCanvas.h"
#include "Game/UI/HeaderView.h"
#include "Game/UI/TutorialUI.h"

namespace Mirth::Game {

void RegisterGameUIComponents() {
    Engine::UI::RegisterUIComponents();
    Mirth::RegisterDeviceComponents();
    // ButtonView gives the panel buttons their pressed look.
    Common::RegisterPopupComponents();
    Common::Sound::RegisterSoundComponents();
    using Engine::TemplateRegistry;
    // The key is the string constant and not the C++ class name, so changing a TypeFullName also
    // changes the name that templates must use.
    TemplateRegistry::Register<GameSceneCanvas>(GameSceneCanvas::TypeFullName);
    TemplateRegistry::Register<HeaderView>(HeaderView::TypeFullName);
    // Only the concrete leaving buttons are registered. ButtonBase has a pure virtual OnClick and
    // cannot be created; panels merely refer to it in their fields.
    TemplateRegistry::Register<RetryButton>(RetryButton::TypeFullName);
    TemplateRegistry::Register<TitleButton>(TitleButton::TypeFullName);
    TemplateRegistry::Register<PauseUI>(PauseUI::TypeFullName);
    TemplateRegistry::Register<ContinueUI>(ContinueUI::TypeFullName);
    TemplateRegistry::Register<GameEndUI>(GameEndUI::TypeFullName);
    TemplateRegistry::Register<BrakeButtonUi>(BrakeButtonUi::TypeFullName);
    TemplateRegistry::Register<DigitText>(DigitText::TypeFullName);
    TemplateRegistry::Register<FloatingUI>(FloatingUI::TypeFullName);
    TemplateRegistry::Register<GetScoreUIManager>(GetScoreUIManager::TypeFullName);
    TemplateRegistry::Register<PenaltyUI>(PenaltyUI::TypeFullName);
    TemplateRegistry::Register<PenaltyTimerUI>(PenaltyTimerUI::TypeFullName);
    TemplateRegistry::Register<FollowingTaxiPenaltyTimerUI>(FollowingTaxiPenaltyTimerUI::TypeFullName);
    // Belongs with the canvas types because StopTutorialUI searches for this component under its
    // hint to learn that the fade-out has ended.
    TemplateRegistry::Register<StopTutorialEvent>(StopTutorialEvent::TypeFullName);
    TemplateRegistry::Register<StopTutorialUI>(StopTutorialUI::TypeFullName);
    TemplateRegistry::Register<MoveTutorialUI>(MoveTutorialUI::TypeFullName);
}

}  // namespace Mirth::Game
