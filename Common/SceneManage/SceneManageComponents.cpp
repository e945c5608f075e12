/*
 * Makes SceneLoader and LoadingView known to the template registry under their full type names,
 * with no field reader for either.
 */
#include "Common/SceneManage/SceneManageComponents.h"

#include "Common/SceneManage/LoadingView.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Common::SceneManage {

void RegisterSceneManageComponents() {
    Engine::TemplateRegistry::Register<SceneLoader>(SceneLoader::TypeFullName());
    Engine::TemplateRegistry::Register<LoadingView>(LoadingView::TypeFullName);
}

}  // namespace Mirth::Common::SceneManage
