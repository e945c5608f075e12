// Reusable dialogs: PopUpDialog (yes/no or confirm buttons), IconPopupDialog (confirm with an
// icon) and PaymentPopupDialog (yes/no with a price and a yes button that can be disabled).
// Every button takes its first click only (30-frame throttle); answering hides the dialog, plays
// the answer's sound and then runs the caller's action.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Common/Sound/SoundTypes.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Rx/Disposable.h"
#include "Engine/UI/Graphic.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Common {

class PopUpDialog : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Common.PopUpDialog";
    const char* TypeName() const override { return TypeFullName; }
    // Clicks of one button within this many frames count once.
    static constexpr int ClickThrottleFrames = 30;

    using Action = std::function<void()>;
    // Shows the dialog with its yes and no buttons active; the first answer hides it.
    virtual void ShowYesNo(Action yesAction, Action noAction);
    // Shows the dialog with its confirm button active.
    virtual void ShowConfirm(Action action);
    virtual void Hide();

    // "yesButton", "noButton", "confirmButton": Button references (optional, null = none);
    // "window" (optional object): pops in with a short scale when the dialog is shown.
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::UI::Button> yesButton;
    Engine::Handle<Engine::UI::Button> noButton;
    Engine::Handle<Engine::UI::Button> confirmButton;
    Engine::Handle<Engine::GameObject> window;
    // Length of the pop-in, unscaled seconds (the dialog may open while the game is paused).
    static constexpr float OpenSeconds = 0.12f;

protected:
    void Show();

private:
    struct Answer {
        Engine::UI::Button* button;
        SoundSE sound;
        Action action;
    };
    // One show: its subscriptions end together when any of its buttons is clicked, or with the
    // dialog.
    void Listen(std::vector<Answer> answers);
};

class IconPopupDialog : public PopUpDialog {
public:
    static constexpr const char* TypeFullName = "Mirth.Common.IconPopupDialog";
    const char* TypeName() const override { return TypeFullName; }

    using PopUpDialog::ShowConfirm;
    // Puts the sprite in iconImg, then shows the confirm button.
    void ShowConfirm(Engine::UI::SpritePtr sprite, Action action);

    // PopUpDialog's fields and "iconImg" (Image reference).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::UI::Image> iconImg;
};

class PaymentPopupDialog : public PopUpDialog {
public:
    static constexpr const char* TypeFullName = "Mirth.Common.PaymentPopupDialog";
    const char* TypeName() const override { return TypeFullName; }

    using PopUpDialog::ShowYesNo;
    // Writes the price in decimal into priceText, then shows the yes and no buttons.
    void ShowYesNo(int price, Action yesAction, Action noAction);
    // Makes the yes button interactable or not and tints its image to match.
    void SetEnableYesButton(bool isAble);

    // PopUpDialog's fields, "priceText" (Text reference), "yesButtonEnableColor",
    // "yesButtonDisnableColor" (colours).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::UI::Text> priceText;
    Engine::Color yesButtonEnableColor = Engine::Color::White();
    Engine::Color yesButtonDisnableColor{0.5f, 0.5f, 0.5f, 1.0f};
};

}  // namespace Mirth::Common
