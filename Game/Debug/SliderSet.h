// One row of the debug window's slider pages: the label, the slider and the value text beside it.
#pragma once
#include <string>
#include <string_view>

#include "Engine/Core/Component.h"

namespace Engine {
class TemplateFieldReader;
namespace UI {
class Slider;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Mirth::Game {

class SliderSet : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.SliderSet";
    const char* TypeName() const override { return TypeFullName; }

    // Sets the slider's minimum and maximum, the label and the value (clamped to the range by
    // the slider) without notifying the slider's listeners; the value text follows.
    void SetData(std::string_view label, float min, float max, float current);
    // The value text shows `value` in the shortest number form ("0.7", "15").
    void ShowValue(float value);

    // "slider" (Slider), "val", "title" (Texts).
    void ReadFields(Engine::TemplateFieldReader& r);

    Engine::UI::Slider* slider = nullptr;
    Engine::UI::Text* val = nullptr;
    Engine::UI::Text* title = nullptr;
};

}  // namespace Mirth::Game
