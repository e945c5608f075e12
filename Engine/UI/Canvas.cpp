#include "Engine/UI/Canvas.h"

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/UIRenderer.h"

namespace Engine::UI {

void Canvas::Awake() {
    EnsureRect(gameObject());
    // The event pass and the UI drawing exist once any canvas does.
    Runtime* rt = Runtime::Current();
    rt->GetService<EventSystem>();
    rt->GetService<UIRenderer>();
}

void Canvas::OnEnable() { Runtime::Current()->GetService<EventSystem>().Register(this); }

void Canvas::OnDisable() {
    if (auto* es = Runtime::Current()->FindService<EventSystem>()) es->Unregister(this);
}

float Canvas::scaleFactor() const {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (scaleMode_ == ScaleMode::ConstantPixelSize) return constantScale_ > 0.0f ? constantScale_ : 1.0f;
    if (w <= 0 || h <= 0 || referenceResolution_.x <= 0 || referenceResolution_.y <= 0) return 1.0f;
    // A logarithmic blend keeps the scale halfway between matching width and height in the
    // sense of ratios (a screen twice as wide and half as tall keeps scale 1 at 0.5).
    float logW = std::log2(w / referenceResolution_.x);
    float logH = std::log2(h / referenceResolution_.y);
    return std::exp2(logW + (logH - logW) * match_);
}

Rect Canvas::rect() const {
    float s = scaleFactor();
    float w = static_cast<float>(Screen::width()) / s, h = static_cast<float>(Screen::height()) / s;
    return {-w * 0.5f, -h * 0.5f, w, h};
}

Affine2 Canvas::LocalToScreen() const {
    float s = scaleFactor();
    Affine2 m(1.0f);
    m[0][0] = s;
    m[1][1] = s;
    m[2][0] = static_cast<float>(Screen::width()) * 0.5f;
    m[2][1] = static_cast<float>(Screen::height()) * 0.5f;
    return m;
}

GroupState ResolveGroups(const GameObject* object) {
    GroupState g;
    for (const Transform* t = object->transform(); t; t = t->parent()) {
        for (auto& c : t->gameObject()->components()) {
            auto* group = ComponentCast<CanvasGroup>(c.get());
            if (!group || c->IsMarkedForDestroy() || !group->enabled()) continue;
            g.alpha *= group->alpha();
            g.interactable = g.interactable && group->interactable();
            g.blocksRaycasts = g.blocksRaycasts && group->blocksRaycasts();
        }
    }
    return g;
}

}  // namespace Engine::UI
