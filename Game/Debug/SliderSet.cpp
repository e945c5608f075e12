/*
 * Fills one debug slider row with its label, range and value, skipping parts whose reference is
 * null.
 */
#include "Game/Debug/SliderSet.h"

#include "Engine/Templates/Templates.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Game/UI/HeaderView.h"

namespace Mirth::Game {

void SliderSet::SetData(std::string_view label, float min, float max, float current) {
    if (title) title->SetText(std::string(label));
    if (!slider) return;
    slider->SetMinValue(min);
    slider->SetMaxValue(max);
    slider->SetValueWithoutNotify(current);
    // Reads the value back because the slider may have clamped it: 12 in a 0 to 10 range shows 10.
    ShowValue(slider->value());
}

void SliderSet::ShowValue(float value) {
    if (val) val->SetText(FloatText(value));
}

void SliderSet::ReadFields(Engine::TemplateFieldReader& r) {
    r.Ref("slider", slider);
    r.Ref("val", val);
    r.Ref("title", title);
}

}  // namespace Mirth::Game
