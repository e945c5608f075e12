/*
 * Hands the title scene's component classes to the template registry, each under its own
 * TypeFullName, and must run before a template that uses those names is instantiated.
 */
#include "Title/TitleComponents.h"

#include "Engine/Templates/Templates.h"
#include "Title/RewardedVideoAdvertisement.h"
#include "Title/TitleHumanCharacter.h"
#include "Title/TitleScene.h"
#include "Title/TitleUI.h"
#include "Title/TitleViewManager.h"

namespace Mirth::Title {

void RegisterTitleComponents() {
    using Engine::TemplateRegistry;
    TemplateRegistry::Register<TitleScene>(TitleScene::TypeFullName);
    TemplateRegistry::Register<TitleUI>(TitleUI::TypeFullName);
    TemplateRegistry::Register<TitleViewManager>(TitleViewManager::TypeFullName);
    TemplateRegistry::Register<TitleTaxi>(TitleTaxi::TypeFullName);
    TemplateRegistry::Register<TitleHumanCharacter>(TitleHumanCharacter::TypeFullName);
    // This one goes by "Mirth.Common.AnimationEventMediator" although the class sits in the Title
    // namespace, so templates must spell the Common name.
    TemplateRegistry::Register<AnimationEventMediator>(AnimationEventMediator::TypeFullName);
    TemplateRegistry::Register<RewardedVideoAdvertisement>(RewardedVideoAdvertisement::TypeFullName);
}

}  // namespace Mirth::Title
