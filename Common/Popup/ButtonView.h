// Gives a button a pressed look: its image shows pointDownSprite while a finger holds the button
// and normalSprite otherwise.
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Rx/Disposable.h"
#include "Engine/UI/Graphic.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Button;
}
}  // namespace Engine

namespace Mirth::Common {

class ButtonView : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Common.ButtonView";
    const char* TypeName() const override { return TypeFullName; }

    void OnEnterPointDown();
    void OnExitPointDown();

    // Binds the two handlers to the pointer down and up of `button` (else the Button on this
    // object), the way the panel wires them.
    void Start() override;
    // "buttonImg" (Image reference), "normalSprite", "pointDownSprite" (sprite addresses),
    // "button" (optional Button reference).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::Handle<Engine::UI::Image> buttonImg;
    Engine::UI::SpritePtr normalSprite;
    Engine::UI::SpritePtr pointDownSprite;
    Engine::Handle<Engine::UI::Button> button;
};

}  // namespace Mirth::Common
