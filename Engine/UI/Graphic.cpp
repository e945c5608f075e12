/*
 * Turns the state of UI graphics into screen-space quads and answers whether a pointer hits them.
 * Placement comes from the element's RectTransform, opacity and ray blocking from the groups
 * resolved for its object, and clipping from the masks on its ancestor chain. For an Image,
 * DrawnRect first works out the visible part in local units with matching uvs, then EmitQuad maps
 * it to the screen and appends it to the draw list. Nothing is cached, so a change to a parent
 * shows in the next call.
 */
#include "Engine/UI/Graphic.h"

#include "Engine/Core/GameObject.h"
#include "Engine/UI/Canvas.h"

namespace Engine::UI {

ClipRect ClipRect::Intersect(const Rect& r) const {
    if (!enabled) return {true, r};
    float x0 = std::max(rect.x, r.x), y0 = std::max(rect.y, r.y);
    float x1 = std::min(rect.x + rect.width, r.x + r.width), y1 = std::min(rect.y + rect.height, r.y + r.height);
    return {true, {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
}

ClipRect ResolveClip(const GameObject* object) {
    ClipRect clip;
    for (const Transform* t = object->transform(); t; t = t->parent()) {
        GameObject* o = t->gameObject();
        auto* mask = o->GetComponent<RectMask>();
        if (!mask || !mask->enabled()) continue;
        // ScreenRect is axis-aligned, so a rotated mask clips to its bounding box and not to its
        // tilted edges.
        if (auto* r = o->GetComponent<RectTransform>()) clip = clip.Intersect(r->ScreenRect());
    }
    return clip;
}

void Graphic::Awake() { EnsureRect(gameObject()); }

RectTransform* Graphic::rectTransform() const { return EnsureRect(gameObject()); }

Color Graphic::EffectiveColor() const {
    GroupState g = ResolveGroups(gameObject());
    return {color_.r * tint_.r, color_.g * tint_.g, color_.b * tint_.b, color_.a * tint_.a * g.alpha};
}

// Tests the full layout rect, not DrawnRect, so the empty part of a half-filled Image still takes
// hits.
bool Graphic::Raycast(const Vector2& screen) const {
    if (!raycastTarget_ || !isActiveAndEnabled()) return false;
    if (!ResolveGroups(gameObject()).blocksRaycasts) return false;
    if (!rectTransform()->ContainsScreenPoint(screen)) return false;
    return ResolveClip(gameObject()).Contains(screen);
}

namespace {
void EmitQuad(DrawList& out, const RectTransform& rt, const Rect& local, const Rect& uv, const Color& color,
              TextureRef texture, const ClipRect& clip) {
    if (local.width <= 0.0f || local.height <= 0.0f || color.a <= 0.0f) return;
    DrawQuad q;
    // Corners and uvs must keep the same order (bottom-left, top-left, top-right, bottom-right),
    // or the texture lands twisted.
    q.corners = {rt.LocalToScreenPoint({local.x, local.y}), rt.LocalToScreenPoint({local.x, local.y + local.height}),
                 rt.LocalToScreenPoint({local.x + local.width, local.y + local.height}),
                 rt.LocalToScreenPoint({local.x + local.width, local.y})};
    q.uv = {Vector2{uv.x, uv.y}, Vector2{uv.x, uv.y + uv.height}, Vector2{uv.x + uv.width, uv.y + uv.height},
            Vector2{uv.x + uv.width, uv.y}};
    q.color = color;
    q.texture = std::move(texture);
    q.clip = clip;
    out.quads.push_back(std::move(q));
}
}  // namespace

void Image::SetNativeSize() {
    if (!sprite_ || sprite_->pixelSize.x <= 0 || sprite_->pixelSize.y <= 0) return;
    RectTransform* rt = rectTransform();
    // Collapsing the anchors makes the size equal sizeDelta; with stretched anchors the parent's
    // span would be added to it.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(sprite_->pixelSize);
}

void Image::DrawnRect(Rect& local, Rect& uv) const {
    RectTransform* rt = rectTransform();
    local = rt->rect();
    uv = sprite_ ? sprite_->uv : Rect{0, 0, 1, 1};
    if (preserveAspect_ && sprite_ && sprite_->pixelSize.x > 0 && sprite_->pixelSize.y > 0 && local.height > 0) {
        float spriteAspect = sprite_->pixelSize.x / sprite_->pixelSize.y;
        float rectAspect = local.width / local.height;
        Vector2 pivot = rt->pivot();
        if (spriteAspect > rectAspect) {
            float h = local.width / spriteAspect;
            // Shifting by the pivot's share of the spare space keeps the pivot fixed. A square
            // sprite in a 200x100 rect with pivot 0.5 becomes 100 wide, its x going from -100 to
            // -50.
            local.y += (local.height - h) * pivot.y;
            local.height = h;
        } else {
            float w = local.height * spriteAspect;
            local.x += (local.width - w) * pivot.x;
            local.width = w;
        }
    }
    // Fill trims the aspect-corrected rect, and the uvs by the same fraction, so the image is cut
    // off and not squashed. An amount of 0 leaves no area, which EmitQuad drops.
    if (type_ == ImageType::Filled && fillAmount_ < 1.0f) {
        float f = fillAmount_;
        if (fillMethod_ == FillMethod::Horizontal) {
            if (fillOrigin_ == 1) {
                // The shift needs the untrimmed width, so it comes before the scaling: 0.25 of a
                // 200-wide rect from the right moves x by 150, then leaves a width of 50.
                local.x += local.width * (1 - f);
                uv.x += uv.width * (1 - f);
            }
            local.width *= f;
            uv.width *= f;
        } else {
            if (fillOrigin_ == 1) {
                local.y += local.height * (1 - f);
                uv.y += uv.height * (1 - f);
            }
            local.height *= f;
            uv.height *= f;
        }
    }
}

void Image::BuildDraw(DrawList& out, const ClipRect& clip) const {
    Rect local, uv;
    DrawnRect(local, uv);
    EmitQuad(out, *rectTransform(), local, uv, EffectiveColor(), sprite_ ? sprite_->texture : nullptr, clip);
}

}  // namespace Engine::UI
