// A text element for the game screen's numbers: the characters "0123456789+-/" (and spaces) are
// drawn from the number sheet, a texture of rounded glyphs with their outlines, at a cell height
// of the font size; any other text falls back to the font. It is a Text, so the panels set its
// text, colour and size as they would any other label.
#pragma once
#include <string>

#include "Engine/UI/Graphic.h"
#include "Engine/UI/Text.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Game {

class DigitText : public Engine::UI::Text {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.DigitText";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* DefaultSheet = "Textures/UI/Game/NumberSheet";
    // The sheet's columns, left to right. Its top row holds the glyphs, its bottom row the glyphs
    // grown by their outlines; the cell size is the texture's size over these columns and two rows.
    static constexpr const char* SheetGlyphs = "0123456789+-/";
    // Advance from one glyph to the next, in cell widths.
    static constexpr float DefaultAdvance = 0.8f;

    // True when every character of the text is on the sheet (spaces included).
    static bool OnSheet(const std::string& text);
    // Whether the current text is drawn from the sheet (else by the font).
    bool DrawsFromSheet() const;
    // The drawn width of the text from the sheet, in canvas units.
    float SheetWidth() const;

    const Engine::UI::SpritePtr& sheet() const { return sheet_; }
    void SetSheet(Engine::UI::SpritePtr s) { sheet_ = std::move(s); }
    const Engine::Color& outlineColor() const { return outlineColor_; }
    void SetOutlineColor(const Engine::Color& c) { outlineColor_ = c; }

    void Awake() override;
    void BuildDraw(Engine::UI::DrawList& out, const Engine::UI::ClipRect& clip) const override;

    // "text", "fontSize", "alignment", "color", "raycastTarget" as a Text; "sheet" (sprite
    // address, default the number sheet), "outlineColor", "advance" (in cell widths).
    void ReadFields(Engine::TemplateFieldReader& r);

private:
    float CellWidth() const;
    Engine::UI::SpritePtr sheet_;
    Engine::Color outlineColor_{0.09f, 0.09f, 0.11f, 1.0f};
    float advance_ = DefaultAdvance;
};

}  // namespace Mirth::Game
