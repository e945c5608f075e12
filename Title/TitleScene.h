// The title scene's controller: loads the save record, builds the shop and the 3D set from it,
// wires the start and shop buttons and, in debug mode, shows the version.
#pragma once
#include "Common/SceneManage/BaseScene.h"
#include "Engine/Core/Routine.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Text;
}
}  // namespace Engine
namespace Mirth::Skin {
class SkinUI;
}

namespace Mirth::Title {

class TitleUI;
class TitleViewManager;

class TitleScene : public Common::SceneManage::BaseScene {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.TitleScene";
    const char* TypeName() const override { return TypeFullName; }

    // Whether the initialisation routine has finished.
    bool IsInitialized() const { return initialized_; }

    // "versionText" (Text), "titleUi" (TitleUI), "skinUi" (SkinUI), "viewManager"
    // (TitleViewManager).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::UI::Text* versionText = nullptr;
    TitleUI* titleUi = nullptr;
    Skin::SkinUI* skinUi = nullptr;
    TitleViewManager* viewManager = nullptr;

protected:
    void Initialize(std::function<void()> callBackOnLoaded) override;

    // The save-record debug buttons, made under the title's canvas in debug mode only.
    static constexpr const char* DebugMenuTemplate = "Templates/UI/TitleDebugMenu";

private:
    Engine::Routine InitializeRoutine(std::function<void()> callBackOnLoaded);
    void AddDebugMenu();
    bool initialized_ = false;
};

}  // namespace Mirth::Title
