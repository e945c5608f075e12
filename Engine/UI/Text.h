// A text element: UTF-8 text in a font at a size, colour, one of nine alignments, wrapping and
// line spacing. Layout and measurement need no renderer; drawing uses the font's glyph atlas.
#pragma once
#include <algorithm>
#include <string>

#include "Engine/UI/Font.h"
#include "Engine/UI/Graphic.h"

namespace Engine::UI {

class Text : public Graphic {
public:
    // Text is decorative by default so labels never steal presses from the buttons under them.
    Text() { raycastTarget_ = false; color_ = Color(0.196f, 0.196f, 0.196f, 1.0f); }
    const char* TypeName() const override { return "Text"; }

    const std::string& text() const { return text_; }
    void SetText(std::string t) { text_ = std::move(t); }
    // The font in use: the one set, else the game's default font (null if it cannot load).
    FontPtr font() const;
    void SetFont(FontPtr f) { font_ = std::move(f); }
    int fontSize() const { return fontSize_; }
    void SetFontSize(int s) { fontSize_ = std::max(1, s); }
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a) { alignment_ = a; }
    HorizontalWrapMode horizontalOverflow() const { return wrap_; }
    void SetHorizontalOverflow(HorizontalWrapMode m) { wrap_ = m; }
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float s) { lineSpacing_ = s; }

    // Width of the widest line and height of all lines without wrapping (canvas units).
    float preferredWidth() const;
    // Height of all lines wrapped at the current rect width.
    float preferredHeight() const;
    // The layout in the element's rect (glyph pens in element units).
    const TextLayout& Layout() const;

    void BuildDraw(DrawList& out, const ClipRect& clip) const override;

private:
    TextLayoutSettings Settings(bool wrapped) const;

    std::string text_;
    FontPtr font_;
    int fontSize_ = 14;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode wrap_ = HorizontalWrapMode::Wrap;
    float lineSpacing_ = 1.0f;

    struct Cache {
        std::string text;
        const Font* font = nullptr;
        TextLayoutSettings settings;
        TextLayout layout;
        bool valid = false;
    };
    mutable Cache cache_;
};

}  // namespace Engine::UI
