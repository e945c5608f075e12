/*
 * Fills a label from the text table once, at Awake, so a table set later does not reach labels
 * already filled.
 */
#include "Framework/Text/TextHelper.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/UI/Text.h"
#include "Engine/UI/UITemplates.h"
#include "Framework/Text/TextManager.h"

namespace QK::Text {

void TextHelper::Awake() {
    auto* text = GetComponent<Engine::UI::Text>();
    // Without a label the look-up is skipped, so this path never touches the table.
    if (!text) {
        Engine::Log::Warning("TextHelper on '" + gameObject()->name() + "' has no Text beside it for \"" + textName + "\"");
        return;
    }
    text->SetText(TextManager::Get(textName));
}

void TextHelper::ReadFields(Engine::TemplateFieldReader& r) { r.Field("textName", textName); }

void RegisterTextComponents() {
    Engine::UI::RegisterUIComponents();
    Engine::TemplateRegistry::Register<TextHelper>(TextHelper::TypeFullName);
}

}  // namespace QK::Text
