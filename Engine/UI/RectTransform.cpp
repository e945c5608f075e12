/*
 * Computes where UI elements lie by walking up to the canvas root, or to the screen when the chain
 * of rect parents ends, and composing one affine map per level on the way back. Resolve yields
 * both an element's rect in its own units and its map to screen pixels; the size, corner, hit-test
 * and conversion methods build on that pair. The setters here run the same layout formulas
 * backwards to find the sizeDelta or anchoredPosition to store. Since results are not kept, each
 * query repeats the walk, so code needing both rect and map should resolve once.
 */
#include "Engine/UI/RectTransform.h"

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/UI/Canvas.h"

namespace Engine::UI {

namespace {
// glm indexes column first, so the translation sits in column 2.
Affine2 Translate(const Vector2& t) {
    Affine2 m(1.0f);
    m[2][0] = t.x;
    m[2][1] = t.y;
    return m;
}
// Scales first, then rotates: with 90 degrees and scale (2, 1), the point (1, 0) goes to (0, 2).
Affine2 RotateScale(float degrees, const Vector2& s) {
    float r = degrees * Deg2Rad;
    float c = std::cos(r), sn = std::sin(r);
    Affine2 m(1.0f);
    m[0][0] = c * s.x;
    m[0][1] = sn * s.x;
    m[1][0] = -sn * s.y;
    m[1][1] = c * s.y;
    return m;
}
// The 1 in the third component lets the translation count, so this maps points. To map a direction
// or a drag delta, subtract two mapped points.
Vector2 Apply(const Affine2& m, const Vector2& p) {
    glm::vec3 r = m * glm::vec3(p.x, p.y, 1.0f);
    return {r.x, r.y};
}
// A zero scale on either axis flattens the map, and inverting it would divide by zero. Callers
// test this before glm::inverse.
bool Invertible(const Affine2& m) {
    float det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    return std::fabs(det) > 1e-12f;
}

// The root canvas of an element: the highest enabled Canvas on the object or above it.
Canvas* FindRootCanvas(const GameObject* object) {
    Canvas* found = nullptr;
    for (const Transform* t = object->transform(); t; t = t->parent()) {
        // The walk goes on after a hit, so a later, higher canvas replaces a nested one.
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) found = c;
    }
    return found;
}

struct Resolved {
    Rect rect;
    Affine2 toScreen;
};

Resolved ResolveScreenRoot() {
    return {{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}, Affine2(1.0f)};
}

Resolved Resolve(const RectTransform& rt);

// The parent's rect and map, or the screen for an element without a rect parent.
Resolved ResolveParent(const RectTransform& rt) {
    if (auto* p = rt.parentRect()) return Resolve(*p);
    return ResolveScreenRoot();
}

// A canvas that is disabled or nested below another enabled one fails this test and is laid out by
// its anchors like an ordinary element.
bool IsCanvasRoot(const RectTransform& rt) {
    auto* c = rt.gameObject()->GetComponent<Canvas>();
    return c && c->enabled() && FindRootCanvas(rt.gameObject()) == c;
}

Resolved Resolve(const RectTransform& rt) {
    if (IsCanvasRoot(rt)) {
        auto* c = rt.gameObject()->GetComponent<Canvas>();
        // A root canvas supplies its own rect and map; its RectTransform's anchors, size and
        // position are ignored.
        return {c->rect(), c->LocalToScreen()};
    }
    Resolved parent = ResolveParent(rt);
    const Rect& P = parent.rect;
    Vector2 aMin = rt.anchorMin(), aMax = rt.anchorMax(), pivot = rt.pivot();
    // The anchor span takes a share of the parent and sizeDelta adds to it: anchors 0..1 in an
    // 800-wide parent with sizeDelta -20 give 780, while equal anchors give sizeDelta itself.
    float w = (aMax.x - aMin.x) * P.width + rt.sizeDelta().x;
    float h = (aMax.y - aMin.y) * P.height + rt.sizeDelta().y;
    // The pivot picks a point between the anchors, in the parent's pivot-relative units. A parent
    // with x -400 and width 800, anchors 0..1 and pivot 0.5 give 0, the parent's centre.
    Vector2 anchorRef{P.x + (aMin.x + (aMax.x - aMin.x) * pivot.x) * P.width,
                      P.y + (aMin.y + (aMax.y - aMin.y) * pivot.y) * P.height};
    Vector2 pos = anchorRef + rt.anchoredPosition();
    Vector3 s = rt.localScale();
    // The local origin is the pivot, so rotation and scale turn around it before the move into the
    // parent. Scale affects only the map; the returned width and height stay unscaled.
    Affine2 local = Translate(pos) * RotateScale(rt.localRotationZ(), {s.x, s.y});
    return {{-pivot.x * w, -pivot.y * h, w, h}, parent.toScreen * local};
}
}  // namespace

Vector3 RectTransform::localScale() const { return transform()->localScale(); }
void RectTransform::SetLocalScale(const Vector3& s) { transform()->SetLocalScale(s); }
float RectTransform::localRotationZ() const {
    const Quaternion& q = transform()->localRotation();
    // Gives an exact 0 for an unrotated element, without going through Euler angles.
    if (q == IdentityRotation()) return 0.0f;
    return transform()->localEulerAngles().z;
}
void RectTransform::SetLocalRotationZ(float degrees) {
    Vector3 e = transform()->localEulerAngles();
    transform()->SetLocalEulerAngles({e.x, e.y, degrees});
}

// Looks at the direct parent only. Below an object without a RectTransform, layout starts again
// from the screen.
RectTransform* RectTransform::parentRect() const {
    Transform* p = transform()->parent();
    if (!p) return nullptr;
    return p->gameObject()->GetComponent<RectTransform>();
}

Canvas* RectTransform::rootCanvas() const { return FindRootCanvas(gameObject()); }

Rect RectTransform::rect() const { return Resolve(*this).rect; }

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    Resolved parent = ResolveParent(*this);
    float parentSize = axis == 0 ? parent.rect.width : parent.rect.height;
    float anchorSpan = axis == 0 ? anchorMax_.x - anchorMin_.x : anchorMax_.y - anchorMin_.y;
    // Solves Resolve's size formula for sizeDelta: 780 wanted with a full span of an 800-wide
    // parent stores -20.
    float d = size - anchorSpan * parentSize;
    if (axis == 0) sizeDelta_.x = d; else sizeDelta_.y = d;
}

Affine2 RectTransform::LocalToScreen() const { return Resolve(*this).toScreen; }

Vector2 RectTransform::LocalToScreenPoint(const Vector2& local) const { return Apply(LocalToScreen(), local); }

Vector2 RectTransform::ScreenToLocalPoint(const Vector2& screen) const {
    Affine2 m = LocalToScreen();
    // The fallback equals the pivot's own coordinates, so callers that must tell a collapsed
    // element from a real hit need their own test, as ContainsScreenPoint does.
    if (!Invertible(m)) return {0, 0};
    return Apply(glm::inverse(m), screen);
}

std::array<Vector2, 4> RectTransform::GetScreenCorners() const {
    Resolved r = Resolve(*this);
    const Rect& q = r.rect;
    return {Apply(r.toScreen, {q.x, q.y}), Apply(r.toScreen, {q.x, q.y + q.height}),
            Apply(r.toScreen, {q.x + q.width, q.y + q.height}), Apply(r.toScreen, {q.x + q.width, q.y})};
}

Rect RectTransform::ScreenRect() const {
    auto c = GetScreenCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::ContainsScreenPoint(const Vector2& screen) const {
    Resolved r = Resolve(*this);
    if (!Invertible(r.toScreen)) return false;
    // Testing in local units keeps the hit area exact for rotated elements, unlike the bounds from
    // ScreenRect.
    Vector2 p = Apply(glm::inverse(r.toScreen), screen);
    return r.rect.Contains(p.x, p.y);
}

Vector2 RectTransform::ScreenPosition() const { return Apply(LocalToScreen(), {0, 0}); }

Vector2 RectTransform::ScreenCenter() const {
    Resolved r = Resolve(*this);
    return Apply(r.toScreen, {r.rect.x + r.rect.width * 0.5f, r.rect.y + r.rect.height * 0.5f});
}

void RectTransform::SetScreenPosition(const Vector2& screen) {
    if (IsCanvasRoot(*this)) return;  // the canvas covers the screen by definition
    Resolved parent = ResolveParent(*this);
    if (!Invertible(parent.toScreen)) return;
    // The pivot's position is stored in the parent's units, so the parent's map is inverted and
    // not this element's, whose own scale and rotation don't matter here.
    Vector2 local = Apply(glm::inverse(parent.toScreen), screen);
    const Rect& P = parent.rect;
    Vector2 anchorRef{P.x + (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x) * P.width,
                      P.y + (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y) * P.height};
    // If the point maps to 150 in the parent and the anchor reference is 400, the stored offset is
    // -250.
    anchoredPosition_ = local - anchorRef;
}

RectTransform* EnsureRect(GameObject* object) {
    if (auto* r = object->GetComponent<RectTransform>()) return r;
    return object->AddComponent<RectTransform>();
}

std::pair<Vector2, Vector2> SafeAreaAnchors() {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // A screen without size would divide by zero, so the anchors cover the whole parent.
    if (w <= 0 || h <= 0) return {{0, 0}, {1, 1}};
    Rect s = Screen::safeArea();
    // On a 2000-wide screen, a safe area from 100 to 1900 gives anchors 0.05 and 0.95.
    return {{s.x / w, s.y / h}, {(s.x + s.width) / w, (s.y + s.height) / h}};
}

}  // namespace Engine::UI
