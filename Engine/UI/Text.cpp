/*
 * Lays out a string in the element's rect and emits one textured quad per glyph. Layout is
 * computed in canvas units and cached, while glyph bitmaps are fetched at their on-screen pixel
 * size and scaled back to units, so a change of canvas scale alone needs no new layout.
 */
#include "Engine/UI/Text.h"

#include <cmath>

#include "Engine/Core/Log.h"

namespace Engine::UI {

namespace {
bool Same(const TextLayoutSettings& a, const TextLayoutSettings& b) {
    return a.fontSize == b.fontSize && a.lineSpacing == b.lineSpacing && a.alignment == b.alignment &&
           a.wrap == b.wrap && a.box == b.box;
}
}  // namespace

FontPtr Text::font() const { return font_ ? font_ : Font::Default(); }

// Passing false forces Overflow whatever the element's own mode, which lets preferredWidth measure
// unwrapped lines.
TextLayoutSettings Text::Settings(bool wrapped) const {
    TextLayoutSettings s;
    s.fontSize = static_cast<float>(fontSize_);
    s.lineSpacing = lineSpacing_;
    s.alignment = alignment_;
    s.wrap = wrapped ? wrap_ : HorizontalWrapMode::Overflow;
    s.box = rectTransform()->rect();
    return s;
}

const TextLayout& Text::Layout() const {
    FontPtr f = font();
    TextLayoutSettings s = Settings(true);
    // Setters don't touch the cache; a change is noticed here by comparing each input. The
    // returned reference points into the cache, so a later call can overwrite what it refers to.
    if (cache_.valid && cache_.font == f.get() && cache_.text == text_ && Same(cache_.settings, s)) return cache_.layout;
    cache_.text = text_;
    cache_.font = f.get();
    cache_.settings = s;
    cache_.layout = f ? LayoutText(*f, text_, s) : TextLayout{};
    cache_.valid = true;
    return cache_.layout;
}

float Text::preferredWidth() const {
    FontPtr f = font();
    return f ? LayoutText(*f, text_, Settings(false)).width : 0.0f;
}

float Text::preferredHeight() const { return Layout().height; }

void Text::BuildDraw(DrawList& out, const ClipRect& clip) const {
    FontPtr f = font();
    if (!f || text_.empty()) return;
    Color color = EffectiveColor();
    if (color.a <= 0.0f) return;
    RectTransform* rt = rectTransform();
    Affine2 m = rt->LocalToScreen();
    // Rasterise at the on-screen size so glyphs stay sharp whatever the canvas scale.
    float unitsToPixels = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1]);
    if (unitsToPixels <= 0.0f) return;
    // Size 14 at scale 2 asks for 28-pixel glyphs; inv = 0.5 then brings their offsets and sizes
    // back to units.
    int pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize_) * unitsToPixels)));
    GlyphAtlas& atlas = f->atlas();
    const TextLayout& layout = Layout();
    for (const LaidGlyph& g : layout.glyphs) {
        const GlyphAtlas::Entry* e = atlas.Get(g.codepoint, pixelSize);
        if (!e) continue;
        float inv = 1.0f / unitsToPixels;
        Rect local{g.pen.x + e->offset.x * inv, g.pen.y + e->offset.y * inv, e->size.x * inv, e->size.y * inv};
        DrawQuad q;
        // Corners and UVs must list the same order: (x, y), then up y, across x, and back down.
        q.corners = {rt->LocalToScreenPoint({local.x, local.y}), rt->LocalToScreenPoint({local.x, local.y + local.height}),
                     rt->LocalToScreenPoint({local.x + local.width, local.y + local.height}),
                     rt->LocalToScreenPoint({local.x + local.width, local.y})};
        const Rect& uv = e->uv;
        q.uv = {Vector2{uv.x, uv.y}, Vector2{uv.x, uv.y + uv.height}, Vector2{uv.x + uv.width, uv.y + uv.height},
                Vector2{uv.x + uv.width, uv.y}};
        q.color = color;
        q.atlas = &atlas;
        q.clip = clip;
        out.quads.push_back(q);
    }
}

}  // namespace Engine::UI
