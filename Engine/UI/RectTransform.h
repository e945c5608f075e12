// Rectangle layout of a UI element: anchors in the parent rect, pivot, anchored position, size
// delta; local scale and z rotation come from the object's Transform (so tweens on it apply).
// Everything is computed on demand from the canvas and Engine::Screen, so it works headless.
#pragma once
#include <array>

#include <glm/mat3x3.hpp>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"

namespace Engine::UI {

class Canvas;

// A 2D affine map in homogeneous form (column-major, like glm).
using Affine2 = glm::mat3;

class RectTransform : public Component {
public:
    const char* TypeName() const override { return "RectTransform"; }

    const Vector2& anchorMin() const { return anchorMin_; }
    void SetAnchorMin(const Vector2& v) { anchorMin_ = v; }
    const Vector2& anchorMax() const { return anchorMax_; }
    void SetAnchorMax(const Vector2& v) { anchorMax_ = v; }
    void SetAnchors(const Vector2& min, const Vector2& max) { anchorMin_ = min; anchorMax_ = max; }
    const Vector2& pivot() const { return pivot_; }
    void SetPivot(const Vector2& v) { pivot_ = v; }
    const Vector2& anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(const Vector2& v) { anchoredPosition_ = v; }
    const Vector2& sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(const Vector2& v) { sizeDelta_ = v; }
    // Forwarded to the object's Transform.
    Vector3 localScale() const;
    void SetLocalScale(const Vector3& s);
    float localRotationZ() const;  // degrees, counter-clockwise on screen
    void SetLocalRotationZ(float degrees);

    // Rect in this element's own units, relative to its pivot (x = -pivot.x * width).
    Rect rect() const;
    // Size in this element's own units.
    Vector2 size() const { Rect r = rect(); return {r.width, r.height}; }
    // Sets the size along an axis (0 = x, 1 = y) keeping the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // Map from this element's units to screen pixels (origin bottom-left).
    Affine2 LocalToScreen() const;
    Vector2 LocalToScreenPoint(const Vector2& local) const;
    Vector2 ScreenToLocalPoint(const Vector2& screen) const;
    // Corners in screen pixels: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector2, 4> GetScreenCorners() const;
    // Axis-aligned screen bounds of the corners.
    Rect ScreenRect() const;
    bool ContainsScreenPoint(const Vector2& screen) const;
    // Screen position of the pivot; SetScreenPosition moves the pivot there whatever the canvas
    // scale (world labels place themselves at a camera's screen point with it).
    Vector2 ScreenPosition() const;
    void SetScreenPosition(const Vector2& screen);
    Vector2 ScreenCenter() const;

    // The canvas at the root of this element's hierarchy, or null.
    Canvas* rootCanvas() const;
    // The nearest RectTransform above this one (null under a canvas root or outside the UI).
    RectTransform* parentRect() const;

    // The rect of the parent (in the parent's units) and the parent's map to the screen.
    void ParentSpace(Rect& parentRect, Affine2& parentToScreen) const;

private:
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0.0f, 0.0f};
    Vector2 sizeDelta_{100.0f, 100.0f};
};

// The RectTransform of an object, added with defaults when it has none.
RectTransform* EnsureRect(GameObject* object);

// Anchors (min, max) that cover the screen's safe area inside a full-screen parent.
std::pair<Vector2, Vector2> SafeAreaAnchors();

}  // namespace Engine::UI
