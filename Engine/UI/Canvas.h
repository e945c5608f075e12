// Screen-space canvas (the root of a UI tree, with its scaler and sort order) and CanvasGroup
// (alpha, interactable and raycast blocking for a subtree; nested groups combine).
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/UI/RectTransform.h"

namespace Engine::UI {

enum class ScaleMode {
    ConstantPixelSize,  // one canvas unit = scaleFactor pixels
    ScaleWithScreenSize,  // fits referenceResolution to the screen, see matchWidthOrHeight
};

class Canvas : public Component {
public:
    const char* TypeName() const override { return "Canvas"; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Canvases draw by ascending sort order (ties: creation order) after the 3D scene; the
    // last one drawn is the topmost for hit tests.
    int sortOrder() const { return sortOrder_; }
    void SetSortOrder(int order) { sortOrder_ = order; }
    ScaleMode scaleMode() const { return scaleMode_; }
    void SetScaleMode(ScaleMode m) { scaleMode_ = m; }
    const Vector2& referenceResolution() const { return referenceResolution_; }
    void SetReferenceResolution(const Vector2& r) { referenceResolution_ = r; }
    // 0 matches the width, 1 the height, between blends them logarithmically.
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float m) { match_ = Clamp01(m); }
    // ConstantPixelSize only.
    void SetConstantScaleFactor(float f) { constantScale_ = f; }

    // Pixels per canvas unit for the current screen.
    float scaleFactor() const;
    // The canvas rect in canvas units, centred on its pivot like any other element.
    Rect rect() const;
    Affine2 LocalToScreen() const;

private:
    int sortOrder_ = 0;
    ScaleMode scaleMode_ = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution_{750.0f, 1334.0f};
    float match_ = 0.0f;
    float constantScale_ = 1.0f;
};

class CanvasGroup : public Component {
public:
    const char* TypeName() const override { return "CanvasGroup"; }

    float alpha() const { return alpha_; }
    void SetAlpha(float a) { alpha_ = Clamp01(a); }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool v) { interactable_ = v; }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool v) { blocksRaycasts_ = v; }

private:
    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
};

// What the enabled groups above an object (itself included) add up to.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState ResolveGroups(const GameObject* object);

}  // namespace Engine::UI
