/*
 * Collects the quads of the canvases into a draw list and submits them to Render2D from a
 * render-phase hook. Building touches only CPU-side data; Render then creates or refreshes a
 * texture for each font atlas the quads refer to.
 */
#include "Engine/UI/UIRenderer.h"

#include "Engine/UI/Canvas.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Font.h"
#include "Engine/UI/Graphic.h"

#include "Engine/Render/Render2D.h"

namespace Engine::UI {

UIRenderer::UIRenderer(Runtime& runtime) : runtime_(runtime) {
    hook_ = runtime_.AddHook(Phase::Render, HookOrder, [this] { Render(); });
}

// The hook's lambda captures this, so it must not outlive the renderer.
UIRenderer::~UIRenderer() { runtime_.RemoveHook(hook_); }

namespace {
void Build(DrawList& out) {
    EventSystem& es = EventSystem::Current();
    for (Canvas* canvas : es.CanvasesInDrawOrder()) {
        for (Graphic* g : EventSystem::GraphicsInDrawOrder(canvas)) {
            ClipRect clip = ResolveClip(g->gameObject());
            // An empty clip rect hides the whole graphic, so building its quads is skipped.
            if (clip.enabled && (clip.rect.width <= 0 || clip.rect.height <= 0)) continue;
            g->BuildDraw(out, clip);
        }
    }
}
}  // namespace

void UIRenderer::BuildDrawList(DrawList& out) {
    out.Clear();
    // Placing glyphs can reset an atlas, which invalidates UVs already written to the list.
    // Comparing the counter before and after detects this, and the list is then rebuilt.
    uint64_t resets = GlyphAtlas::TotalResets();
    Build(out);
    if (GlyphAtlas::TotalResets() != resets) {
        // An atlas was emptied for room halfway: the glyphs placed before it are stale.
        out.Clear();
        Build(out);
    }
}

void UIRenderer::Render() {
    if (!enabled_) return;
    BuildDrawList(list_);
    for (const DrawQuad& q : list_.quads) {
        Render2D::Quad out;
        out.corners = q.corners;
        out.uv = q.uv;
        out.color = q.color;
        out.texture = q.texture.get();
        if (q.atlas) {
            // Textures persist between frames by atlas id. The pixels are uploaded again only when
            // the atlas version differs from the one last uploaded.
            AtlasTexture& t = atlases_[q.atlas->id()];
            if (!t.texture) {
                t.texture = Render2D::CreateTexture(q.atlas->width(), q.atlas->height(), TextureFormat::R8,
                                                    q.atlas->pixels().data());
                t.version = q.atlas->version();
            } else if (t.version != q.atlas->version()) {
                Render2D::UpdateTexture(*t.texture, 0, 0, q.atlas->width(), q.atlas->height(), q.atlas->pixels().data());
                t.version = q.atlas->version();
            }
            out.texture = t.texture.get();
        }
        out.clipEnabled = q.clip.enabled;
        out.clip = q.clip.rect;
        Render2D::DrawQuad(out);
    }
}

}  // namespace Engine::UI
