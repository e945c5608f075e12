// A scroll view: a content rect moved by dragging inside a viewport (which clips it), vertical
// and/or horizontal, clamped to the content's edges, with optional inertia on unscaled time.
#pragma once
#include "Engine/Rx/Rx.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/RectTransform.h"

namespace Engine::UI {

enum class MovementType { Unrestricted, Clamped };

class ScrollView : public Component, public IDragHandler {
public:
    const char* TypeName() const override { return "ScrollView"; }
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override { onValueChanged_.OnCompleted(); }

    RectTransform* content() const { return content_.Get(); }
    void SetContent(RectTransform* c) { content_ = c; }
    // Defaults to the scroll view's own rect.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* v) { viewport_ = v; }
    bool horizontal() const { return horizontal_; }
    void SetHorizontal(bool v) { horizontal_ = v; }
    bool vertical() const { return vertical_; }
    void SetVertical(bool v) { vertical_ = v; }
    MovementType movementType() const { return movement_; }
    void SetMovementType(MovementType m) { movement_ = m; }
    bool inertia() const { return inertia_; }
    void SetInertia(bool v) { inertia_ = v; if (!v) velocity_ = {0, 0}; }
    // Fraction of the speed left after one second of coasting.
    float decelerationRate() const { return deceleration_; }
    void SetDecelerationRate(float r) { deceleration_ = Clamp01(r); }
    const Vector2& velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {0, 0}; }

    // 0 = left / bottom, 1 = right / top (0 where the content fits in the viewport).
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(const Vector2& p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float x);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float y);
    // The content's bounds in the viewport's units.
    Rect ContentBounds() const;

    // The normalised position whenever the content moves.
    Rx::Observable<Vector2> OnValueChangedAsObservable() const { return onValueChanged_.AsObservable(); }

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

private:
    // Moves the content by a delta in viewport units, clamped; returns the applied delta.
    Vector2 MoveContent(Vector2 delta);
    Vector2 ClampDelta(Vector2 delta) const;
    void SetNormalizedAxis(int axis, float value);

    Handle<RectTransform> content_;
    Handle<RectTransform> viewport_;
    bool horizontal_ = false;
    bool vertical_ = true;
    MovementType movement_ = MovementType::Clamped;
    bool inertia_ = true;
    float deceleration_ = 0.135f;
    Vector2 velocity_{0, 0};
    bool dragging_ = false;
    int64_t lastDragFrame_ = -10;
    Rx::EventStream<Vector2> onValueChanged_;
};

}  // namespace Engine::UI
