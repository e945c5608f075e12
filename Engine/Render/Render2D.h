// Screen-space 2D drawing for the UI: quads queued during the frame (in pixels, origin at the
// bottom left of the play area, Engine::Screen size) and drawn in submission order after the 3D
// scene. Queue from any phase, Phase::Render hooks included: the platform draws the queue once
// RunFrame has returned. The queue of the current runtime is cleared at the next frame's
// BeginFrame, so headless tests can read after RunFrame what the frame would have drawn.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"
#include "Engine/Render/Texture.h"

namespace Engine::Render2D {

// Kept for callers that order their Render hooks against the drawing: every Render hook runs
// before it (the platform draws after RunFrame), whatever its order.
inline constexpr int DrawOrder = 1000;

struct Quad {
    // Screen pixels: bottom-left, top-left, top-right, bottom-right (any convex quad works,
    // rotated sprites included).
    std::array<Vector2, 4> corners{};
    // Texture coordinates per corner, (0,0) = the texture's bottom-left.
    std::array<Vector2, 4> uv{Vector2{0, 0}, Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0}};
    Color color = Color::White();  // multiplies the texel (R8 textures: alpha = colour.a * r)
    const Texture* texture = nullptr;  // null draws a flat colour; keep the texture alive this frame
    bool clipEnabled = false;
    Rect clip;  // screen pixels; applied as a scissor when clipEnabled
};

// Axis-aligned quad: rect in screen pixels (x, y = bottom-left), uv rect (x, y = bottom-left).
void DrawQuad(const Rect& rect, const Color& color, const Texture* texture = nullptr,
              const Rect& uv = Rect{0, 0, 1, 1});
void DrawQuad(const Quad& quad);

// Convenience wrappers of Texture::Create / Texture::Update for UI code.
TexturePtr CreateTexture(int width, int height, TextureFormat format, const void* data,
                         bool linearFilter = true);
bool UpdateTexture(Texture& texture, int x, int y, int w, int h, const void* data);

// The quads queued this frame (read by tests and by the backend).
const std::vector<Quad>& Queued();
// Drops the queue (done automatically at the start of each frame).
void ClearQueue();

}  // namespace Engine::Render2D
