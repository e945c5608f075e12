// A label filled from the text table: when its object is created it sets the UI text on the same
// object to TextManager::Get(textName). Template type "QK.Text.TextHelper", field "textName".
#pragma once
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/Templates/Templates.h"

namespace QK::Text {

class TextHelper : public Engine::Component, public Engine::TemplateComponent {
public:
    static constexpr const char* TypeFullName = "QK.Text.TextHelper";
    const char* TypeName() const override { return TypeFullName; }

    void Awake() override;
    void ReadFields(Engine::TemplateFieldReader& r) override;

    std::string textName;
};

// Registers TextHelper (and the UI components it works with) for templates.
void RegisterTextComponents();

}  // namespace QK::Text
