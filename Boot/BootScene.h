// The first scene: asks for portrait, starts the outside services through the advertising and
// analytics wrappers (attribution and social outside debug mode, advertising, the "Boot" event,
// analytics) and changes to the title.
#pragma once
#include "Common/SceneManage/BaseScene.h"
#include "Common/SceneManage/SceneName.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Boot {

class BootScene : public Common::SceneManage::BaseScene {
public:
    static constexpr const char* TypeFullName = "Mirth.Boot.BootScene";
    const char* TypeName() const override { return TypeFullName; }

    // "sceneName": the scene that follows the boot (default Title).
    void ReadFields(Engine::TemplateFieldReader& r);

    Common::SceneManage::SceneName sceneName = Common::SceneManage::SceneName::Title;

protected:
    void Initialize(std::function<void()> callBackOnLoaded) override;
};

}  // namespace Mirth::Boot
