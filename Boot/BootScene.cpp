/*
 * Sets up the device and outside services, then hands over to the scene named in the scene file,
 * all within Initialize.
 */
#include "Boot/BootScene.h"

#include "Common/Ads/AdsStartup.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Screen.h"
#include "Engine/Templates/Templates.h"

namespace Mirth::Boot {

void BootScene::Initialize(std::function<void()> callBackOnLoaded) {
    Engine::Screen::SetOrientation(Engine::ScreenOrientation::Portrait);
    StartAdvertisingAndAnalytics();
    if (auto* loader = Common::SceneManage::SceneLoader::Instance()) {
        loader->ChangeScene(sceneName);
    } else {
        Engine::Log::Error("BootScene: no scene loader; the app stays at the boot scene");
    }
    // The callback runs even when no loader was found, so whoever waits for it is not left
    // hanging.
    if (callBackOnLoaded) callBackOnLoaded();
}

// A missing field keeps the default scene. An unknown name is reported through the reader and
// leaves sceneName unchanged.
void BootScene::ReadFields(Engine::TemplateFieldReader& r) {
    std::string name;
    if (!r.Optional("sceneName", name)) return;
    if (auto parsed = Common::SceneManage::ParseSceneName(name)) {
        sceneName = *parsed;
    } else {
        r.Fail("sceneName: no scene is named " + name);
    }
}

}  // namespace Mirth::Boot
