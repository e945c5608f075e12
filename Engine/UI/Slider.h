// A slider: value between min and max (rounded when whole numbers), set by pressing or dragging
// on its handle area; value-changed fires only when the value really changes.
#pragma once
#include "Engine/UI/Button.h"

namespace Engine::UI {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IPointerDownHandler, public IPointerUpHandler, public IDragHandler {
public:
    const char* TypeName() const override { return "Slider"; }
    void OnDestroy() override { onValueChanged_.OnCompleted(); }

    float minValue() const { return min_; }
    void SetMinValue(float v);
    float maxValue() const { return max_; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void SetWholeNumbers(bool v);
    float value() const { return value_; }
    // Clamps to [min, max] (rounds when whole numbers) and notifies when the value changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);
    SliderDirection direction() const { return direction_; }
    void SetDirection(SliderDirection d) { direction_ = d; UpdateVisuals(); }

    // The fill (anchored from the start to the value) and the handle (anchored at the value);
    // the handle's parent is the area a pointer maps onto, else the slider's own rect.
    RectTransform* fillRect() const { return fill_.Get(); }
    void SetFillRect(RectTransform* r) { fill_ = r; UpdateVisuals(); }
    RectTransform* handleRect() const { return handle_.Get(); }
    void SetHandleRect(RectTransform* r) { handle_ = r; UpdateVisuals(); }

    // Changes only.
    Rx::Observable<float> OnValueChangedAsObservable() const { return onValueChanged_.AsObservable(); }
    // The current value at once, then the changes.
    Rx::Observable<float> ValueAsObservable() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

private:
    float Constrain(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(const Vector2& screen);
    RectTransform* AreaRect() const;

    float min_ = 0.0f;
    float max_ = 1.0f;
    bool whole_ = false;
    float value_ = 0.0f;
    SliderDirection direction_ = SliderDirection::LeftToRight;
    Handle<RectTransform> fill_;
    Handle<RectTransform> handle_;
    Rx::EventStream<float> onValueChanged_;
};

}  // namespace Engine::UI
