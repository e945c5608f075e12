// The UI's draw list: screen-pixel quads with colour, texture, uv and clip rect, built headless
// (tests read it) and handed to the 2D renderer after the 3D scene.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"
#include "Engine/Render/Texture.h"

namespace Engine::UI {

class GlyphAtlas;

// A texture shared by the sprites cut from it. Null draws a flat colour.
using TextureRef = TexturePtr;

struct ClipRect {
    bool enabled = false;
    Rect rect;  // screen pixels
    ClipRect Intersect(const Rect& r) const;
    bool Contains(const Vector2& p) const { return !enabled || rect.Contains(p.x, p.y); }
};

struct DrawQuad {
    // Screen pixels, origin bottom-left: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector2, 4> corners{};
    std::array<Vector2, 4> uv{};
    Color color = Color::White();
    TextureRef texture;                 // a sprite's texture ...
    const GlyphAtlas* atlas = nullptr;  // ... or a font atlas (alpha only)
    ClipRect clip;
};

struct DrawList {
    std::vector<DrawQuad> quads;
    void Clear() { quads.clear(); }
};

}  // namespace Engine::UI
