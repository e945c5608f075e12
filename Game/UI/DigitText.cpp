/*
 * Draws numeric text as textured quads cut from a glyph sheet, and leaves the rest to the font.
 * BuildDraw first asks DrawsFromSheet, which needs a loaded texture and a text made only of sheet
 * characters; then it derives the cell size from the font size and the sheet's proportions, aligns
 * the whole run in the element's box and emits an outline pass and a glyph pass. Measuring and
 * drawing share CellWidth and the advance, so alignment matches what is drawn.
 */
#include "Game/UI/DigitText.h"

#include <cstring>
#include <string>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/RectTransform.h"

namespace Mirth::Game {

namespace {

constexpr int kColumns = 13;
// Ten digits and three signs make 13; changing the glyph string without the column count stops the
// build here.
static_assert(std::char_traits<char>::length(DigitText::SheetGlyphs) == kColumns);

int Column(char c) {
    const char* at = std::strchr(DigitText::SheetGlyphs, c);
    // strchr also finds the terminating zero, which would give column 13, one past the last, so
    // that character is ruled out.
    return at && c != '\0' ? static_cast<int>(at - DigitText::SheetGlyphs) : -1;
}

}  // namespace

bool DigitText::OnSheet(const std::string& text) {
    // Refusing empty text also protects SheetWidth, where size() - 1 would wrap around for a
    // length of zero.
    if (text.empty()) return false;
    for (char c : text) {
        if (c != ' ' && Column(c) < 0) return false;
    }
    return true;
}

bool DigitText::DrawsFromSheet() const { return sheet_ && sheet_->texture && OnSheet(text()); }

void DigitText::Awake() {
    Text::Awake();
    // A sheet that is already set is kept, and the default is not loaded.
    if (sheet_) return;
    std::string error;
    sheet_ = Engine::Assets::Load<Engine::UI::Sprite>(DefaultSheet, &error);
    // Without its sheet the number is drawn by the font.
    if (!sheet_) Engine::Log::Error("DigitText: no number sheet: " + error);
}

float DigitText::CellWidth() const {
    // The height is a divisor below, so a sheet without a positive one gives a width of zero.
    if (!sheet_ || sheet_->pixelSize.y <= 0.0f) return 0.0f;
    // For a 1300 x 400 sheet a cell is 100 x 200, an aspect of 0.5, so font size 40 gives cells 20
    // wide.
    const float aspect = (sheet_->pixelSize.x / kColumns) / (sheet_->pixelSize.y / 2.0f);
    return static_cast<float>(fontSize()) * aspect;
}

float DigitText::SheetWidth() const {
    if (!DrawsFromSheet()) return 0.0f;
    const float cell = CellWidth();
    // The last glyph takes a full cell and the ones before it only their advance: three characters
    // with cell 20 and advance 0.8 take 20 * 0.8 * 2 + 20 = 52.
    return cell * advance_ * static_cast<float>(text().size() - 1) + cell;
}

void DigitText::BuildDraw(Engine::UI::DrawList& out, const Engine::UI::ClipRect& clip) const {
    if (!DrawsFromSheet()) {
        Text::BuildDraw(out, clip);
        return;
    }
    const Engine::Color fill = EffectiveColor();
    if (fill.a <= 0.0f) return;
    // The outline fades with the glyphs (a label's colour animation sets their alpha).
    Engine::Color outline = outlineColor_;
    outline.a *= fill.a;

    Engine::UI::RectTransform* rt = rectTransform();
    const Engine::Rect box = rt->rect();
    const float cellH = static_cast<float>(fontSize());
    const float cellW = CellWidth();
    const float width = SheetWidth();
    float x = box.x;
    float y = box.y;
    const int a = static_cast<int>(alignment());
    // This relies on the anchors being numbered row by row in threes: 5 gives column 2 and row 1,
    // middle right.
    const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    if (column == 1) x = box.x + (box.width - width) * 0.5f;
    if (column == 2) x = box.x + box.width - width;
    // y is the lower edge of the cells and grows upwards, so the upper row subtracts the cell
    // height from the box's top, and the lower row keeps box.y.
    if (row == 0) y = box.y + box.height - cellH;
    if (row == 1) y = box.y + (box.height - cellH) * 0.5f;

    const Engine::Rect& uv = sheet_->uv;
    const float du = uv.width / kColumns, dv = uv.height * 0.5f;
    const std::string& s = text();
    // Every outline first, so neighbours share one outline and no outline covers a glyph.
    for (int pass = 0; pass < 2; ++pass) {
        // The glyph row is the sheet's top row (v from the bottom-left origin).
        const float v0 = pass == 0 ? uv.y : uv.y + dv;
        for (size_t i = 0; i < s.size(); ++i) {
            const int c = Column(s[i]);
            // A space emits no quad but still takes its place, because positions come from the
            // character index.
            if (c < 0) continue;
            // With an advance below 1 neighbouring quads overlap: cells 20 wide at 0.8 start at 0,
            // 16 and 32, sharing 4 units.
            const float left = x + static_cast<float>(i) * cellW * advance_;
            const float u0 = uv.x + du * static_cast<float>(c);
            Engine::UI::DrawQuad q;
            // Corners and texture coordinates use the same order: lower left, upper left, upper
            // right, lower right. Changing one alone would twist the glyph.
            q.corners = {rt->LocalToScreenPoint({left, y}), rt->LocalToScreenPoint({left, y + cellH}),
                         rt->LocalToScreenPoint({left + cellW, y + cellH}), rt->LocalToScreenPoint({left + cellW, y})};
            q.uv = {Engine::Vector2{u0, v0}, Engine::Vector2{u0, v0 + dv}, Engine::Vector2{u0 + du, v0 + dv},
                    Engine::Vector2{u0 + du, v0}};
            q.color = pass == 0 ? outline : fill;
            q.texture = sheet_->texture;
            q.clip = clip;
            out.quads.push_back(q);
        }
    }
}

void DigitText::ReadFields(Engine::TemplateFieldReader& r) {
    std::string value;
    if (r.Has("text") && r.Optional("text", value)) SetText(value);
    int size = fontSize();
    if (r.Optional("fontSize", size)) SetFontSize(size);
    if (r.Has("alignment")) {
        using A = Engine::UI::TextAnchor;
        A anchor{};
        if (r.Enum("alignment", anchor,
                   {{"UpperLeft", A::UpperLeft}, {"UpperCenter", A::UpperCenter}, {"UpperRight", A::UpperRight},
                    {"MiddleLeft", A::MiddleLeft}, {"MiddleCenter", A::MiddleCenter}, {"MiddleRight", A::MiddleRight},
                    {"LowerLeft", A::LowerLeft}, {"LowerCenter", A::LowerCenter}, {"LowerRight", A::LowerRight}})) {
            SetAlignment(anchor);
        }
    }
    Engine::Color c = color();
    if (r.Optional("color", c)) SetColor(c);
    bool raycast = raycastTarget();
    if (r.Optional("raycastTarget", raycast)) SetRaycastTarget(raycast);
    // Set regardless of the template, so text drawn by the font may run past the box's width, as
    // the sheet drawing does.
    SetHorizontalOverflow(Engine::UI::HorizontalWrapMode::Overflow);
    if (r.Has("sheet")) {
        std::shared_ptr<Engine::UI::Sprite> s;
        // The current sheet is replaced only when the asset is read successfully.
        if (r.Asset("sheet", s, false)) sheet_ = std::move(s);
    }
    r.Optional("outlineColor", outlineColor_);
    r.Optional("advance", advance_);
}

}  // namespace Mirth::Game
