/*
 * Scrolls a content rect inside a viewport by changing the content's anchored position. Drags and
 * coasting both go through MoveContent, which limits the step and reports what was really applied;
 * that result drives the velocity and the stop at an edge. Setting a normalized position takes a
 * separate path that computes the step directly and cancels coasting. Bounds, limits and velocity
 * are in viewport units, and MoveBy converts a step to the units of the content's parent.
 */
#include "Engine/UI/ScrollView.h"

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Time.h"

namespace Engine::UI {

void ScrollView::Awake() { EnsureRect(gameObject()); }

RectTransform* ScrollView::viewport() const {
    if (RectTransform* v = viewport_.Get()) return v;
    return EnsureRect(gameObject());
}

// Goes through the screen because content and viewport may differ in scale or rotation. Returns an
// empty rect without content.
Rect ScrollView::ContentBounds() const {
    RectTransform* c = content_.Get();
    if (!c) return {};
    RectTransform* view = viewport();
    auto corners = c->GetScreenCorners();
    // Starting from a real corner keeps the origin out of the bounds when the content lies away
    // from it.
    Vector2 p = view->ScreenToLocalPoint(corners[0]);
    float x0 = p.x, x1 = p.x, y0 = p.y, y1 = p.y;
    for (auto& s : corners) {
        Vector2 q = view->ScreenToLocalPoint(s);
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 ScrollView::ClampDelta(Vector2 d) const {
    if (movement_ == MovementType::Unrestricted) return d;
    Rect b = ContentBounds();
    Rect v = viewport()->rect();
    // Content larger than the view must keep covering it; smaller content stays at the start
    // (left edge, top edge).
    if (b.width > v.width) {
        // The limits are the steps that align the right and left edges. With a view of 0..100 and
        // content of -20..280, d.x stays within -180..20, so a drag of 50 moves 20.
        d.x = Clamp(d.x, (v.x + v.width) - (b.x + b.width), v.x - b.x);
    } else {
        d.x = v.x - b.x;
    }
    if (b.height > v.height) {
        d.y = Clamp(d.y, (v.y + v.height) - (b.y + b.height), v.y - b.y);
    } else {
        d.y = (v.y + v.height) - (b.y + b.height);
    }
    return d;
}

namespace {
// Moves a rect by a delta given in another element's units.
void MoveBy(RectTransform& content, RectTransform& frame, const Vector2& delta) {
    Vector2 s0 = frame.LocalToScreenPoint({0, 0}), s1 = frame.LocalToScreenPoint(delta);
    Vector2 d = s1 - s0;
    // anchoredPosition counts in the parent's units, so both end points are converted and
    // subtracted, which cancels the parent's offset. Without a rect parent, those units are screen
    // pixels.
    if (RectTransform* parent = content.parentRect()) d = parent->ScreenToLocalPoint(s1) - parent->ScreenToLocalPoint(s0);
    content.SetAnchoredPosition(content.anchoredPosition() + d);
}
}  // namespace

// Returns the applied step in viewport units, zero when nothing moved; listeners are told only
// after a move.
Vector2 ScrollView::MoveContent(Vector2 delta) {
    RectTransform* c = content_.Get();
    if (!c) return {0, 0};
    if (!horizontal_) delta.x = 0;
    if (!vertical_) delta.y = 0;
    Vector2 d = ClampDelta(delta);
    // ClampDelta can bring back a step on a locked axis, since it pulls small content to its start
    // edge, so Clamped mode zeroes that axis again.
    if (!horizontal_ && movement_ == MovementType::Clamped) d.x = 0;
    if (!vertical_ && movement_ == MovementType::Clamped) d.y = 0;
    if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f) return {0, 0};
    MoveBy(*c, *viewport(), d);
    onValueChanged_.OnNext(normalizedPosition());
    return d;
}

// On x, 0 is the left end; on y, 0 is the bottom and 1 the top. An axis whose content fits the
// view reads 0.
Vector2 ScrollView::normalizedPosition() const {
    Rect b = ContentBounds();
    Rect v = viewport()->rect();
    Vector2 n{0, 0};
    if (b.width > v.width) n.x = Clamp01((v.x - b.x) / (b.width - v.width));
    if (b.height > v.height) n.y = Clamp01((v.y - b.y) / (b.height - v.height));
    return n;
}

// Works on locked axes too, as it bypasses MoveContent. For a view at 0, content at -20 and an
// overflow of 200, the value 0.5 needs a step of -80.
void ScrollView::SetNormalizedAxis(int axis, float value) {
    RectTransform* c = content_.Get();
    if (!c) return;
    value = Clamp01(value);
    Rect b = ContentBounds();
    Rect v = viewport()->rect();
    Vector2 d{0, 0};
    if (axis == 0 && b.width > v.width) d.x = (v.x - value * (b.width - v.width)) - b.x;
    if (axis == 1 && b.height > v.height) d.y = (v.y - value * (b.height - v.height)) - b.y;
    if (d.x == 0 && d.y == 0) return;
    velocity_ = {0, 0};
    MoveBy(*c, *viewport(), d);
    onValueChanged_.OnNext(normalizedPosition());
}

void ScrollView::SetNormalizedPosition(const Vector2& p) {
    // Each axis that moves notifies separately, so the first notification can still carry the old
    // y.
    SetNormalizedAxis(0, p.x);
    SetNormalizedAxis(1, p.y);
}
void ScrollView::SetHorizontalNormalizedPosition(float x) { SetNormalizedAxis(0, x); }
void ScrollView::SetVerticalNormalizedPosition(float y) { SetNormalizedAxis(1, y); }

void ScrollView::OnBeginDrag(PointerEventData&) {
    dragging_ = true;
    velocity_ = {0, 0};
}

void ScrollView::OnDrag(PointerEventData& e) {
    RectTransform* view = viewport();
    Vector2 d = view->ScreenToLocalPoint(e.position) - view->ScreenToLocalPoint(e.position - e.delta);
    Vector2 applied = MoveContent(d);
    float dt = Time::unscaledDeltaTime();
    // Uses the applied step, so pushing against an edge builds up no speed: 10 units in 0.02 s
    // give 500 units per second.
    if (dt > 0.0f) velocity_ = applied / dt;
    lastDragFrame_ = Time::frameCount();
}

void ScrollView::OnEndDrag(PointerEventData&) {
    dragging_ = false;
    // A finger that rested before lifting leaves nothing to coast on.
    if (lastDragFrame_ != Time::frameCount() && lastDragFrame_ != Time::frameCount() - 1) velocity_ = {0, 0};
    if (!inertia_) velocity_ = {0, 0};
}

void ScrollView::LateUpdate() {
    if (dragging_ || !inertia_ || (velocity_.x == 0.0f && velocity_.y == 0.0f)) return;
    float dt = Time::unscaledDeltaTime();
    if (dt <= 0.0f) return;
    // deceleration_ is the share of speed kept after one second, and the power makes this
    // independent of frame rate: at 0.25, half a second halves the speed.
    velocity_ *= std::pow(deceleration_, dt);
    if (glm::length(velocity_) < 1.0f) {
        velocity_ = {0, 0};
        return;
    }
    Vector2 want = velocity_ * dt;
    Vector2 got = MoveContent(want);
    // Stop on an edge.
    if (std::fabs(got.x - want.x) > 1e-4f) velocity_.x = 0;
    // A shortened step means this axis reached its limit; the other axis may keep coasting.
    if (std::fabs(got.y - want.y) > 1e-4f) velocity_.y = 0;
}

}  // namespace Engine::UI
