// Drawable UI elements: Graphic (colour, raycast target), Image (sprite, fill, native size) and
// RectMask (clips its subtree to its rect; scroll views use it on their viewport).
#pragma once
#include <memory>
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/UI/DrawList.h"
#include "Engine/UI/RectTransform.h"

namespace Engine::UI {

// A region of a texture. uv is in texture space (0..1, origin bottom-left); pixelSize is the
// region's size in texels (native size).
struct Sprite {
    std::string name;
    TextureRef texture;
    Rect uv{0, 0, 1, 1};
    Vector2 pixelSize{0, 0};
    friend bool operator==(const Sprite& a, const Sprite& b) {
        return a.name == b.name && a.texture == b.texture && a.uv == b.uv && a.pixelSize == b.pixelSize;
    }
};
using SpritePtr = std::shared_ptr<const Sprite>;

class Graphic : public Component {
public:
    void Awake() override;

    const Color& color() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }
    // Blocks and receives pointers when true.
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool v) { raycastTarget_ = v; }
    // Multiplier set by controls (button transitions) on top of the colour.
    const Color& tint() const { return tint_; }
    void SetTint(const Color& c) { tint_ = c; }

    RectTransform* rectTransform() const;
    // Colour drawn: colour * tint * the alpha of the groups above.
    Color EffectiveColor() const;
    // True when a pointer at this screen point hits this graphic (active, enabled, raycast
    // target, inside its rect and its clip rects, not under a group that lets rays through).
    bool Raycast(const Vector2& screen) const;

    virtual void BuildDraw(DrawList& out, const ClipRect& clip) const = 0;

protected:
    Color color_ = Color::White();
    Color tint_ = Color::White();
    bool raycastTarget_ = true;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical };

class Image : public Graphic {
public:
    const char* TypeName() const override { return "Image"; }

    const SpritePtr& sprite() const { return sprite_; }
    void SetSprite(SpritePtr s) { sprite_ = std::move(s); }
    ImageType type() const { return type_; }
    void SetType(ImageType t) { type_ = t; }
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m) { fillMethod_ = m; }
    // 0 fills from the left/bottom, 1 from the right/top.
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int o) { fillOrigin_ = o; }
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float f) { fillAmount_ = Clamp01(f); }
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool v) { preserveAspect_ = v; }
    // Sizes the rect to the sprite's pixel size (one texel per canvas unit).
    void SetNativeSize();

    // The drawn rect in local units (after preserve-aspect and fill) and its uv.
    void DrawnRect(Rect& local, Rect& uv) const;
    void BuildDraw(DrawList& out, const ClipRect& clip) const override;

private:
    SpritePtr sprite_;
    ImageType type_ = ImageType::Simple;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    int fillOrigin_ = 0;
    float fillAmount_ = 1.0f;
    bool preserveAspect_ = false;
};

// Clips the graphics below it to its rect, for drawing and for hit tests.
class RectMask : public Component {
public:
    const char* TypeName() const override { return "RectMask"; }
};

// Screen clip rect from the enabled masks on an object and above it.
ClipRect ResolveClip(const GameObject* object);

}  // namespace Engine::UI
