// The title's buttons: start (the endless run, once per visit) and the skin shop.
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Button;
}
}  // namespace Engine

namespace Mirth::Title {

class TitleUI : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Title.TitleUI";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr int ClickThrottleFrames = 30;

    void Initialize();
    void Show();
    void Hide();
    bool IsShown() const;
    Engine::Rx::Observable<Engine::Rx::Unit> OnClickSkinButtonObservable() const { return onClickSkinButton.AsObservable(); }

    void OnDestroy() override;
    // "titleContents" (object), "endlessButton", "skinButton" (Buttons).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::GameObject> titleContents;
    Engine::Handle<Engine::UI::Button> endlessButton;
    Engine::Handle<Engine::UI::Button> skinButton;

private:
    Engine::Rx::EventStream<Engine::Rx::Unit> onClickSkinButton;
    Engine::Rx::EventStream<Engine::Rx::Unit> onSkinObservable;
};

}  // namespace Mirth::Title
