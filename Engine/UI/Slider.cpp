/*
 * Keeps a number inside its range, moves the fill and handle to match it, and turns presses and
 * drags into new values. A pointer position becomes a fraction of the area, the fraction a value
 * in the range, and Set stores it. Range and whole-number changes also pass through Set, so the
 * stored value is constrained again whenever its limits move.
 */
#include "Engine/UI/Slider.h"

#include <cmath>

#include "Engine/Core/GameObject.h"

namespace Engine::UI {

// Accepts a range given backwards by sorting the two limits first. NaN becomes the lower limit,
// because it would compare unequal to itself in Set and count as a change each time.
float Slider::Constrain(float v) const {
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    if (std::isnan(v)) v = lo;
    v = Clamp(v, lo, hi);
    if (whole_) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    float nv = Constrain(v);
    // Compares after constraining, so with a 0 to 1 range, setting 5 while the value is 1 emits
    // nothing. The visuals are still refreshed, since the range may have moved under an unchanged
    // value.
    if (nv == value_) {
        UpdateVisuals();
        return;
    }
    value_ = nv;
    UpdateVisuals();
    if (notify) onValueChanged_.OnNext(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::SetMinValue(float v) { min_ = v; Set(value_, true); }
void Slider::SetMaxValue(float v) { max_ = v; Set(value_, true); }
void Slider::SetWholeNumbers(bool v) { whole_ = v; Set(value_, true); }

float Slider::normalizedValue() const {
    // An empty range would divide by zero.
    if (max_ == min_) return 0.0f;
    return Clamp01((value_ - min_) / (max_ - min_));
}
void Slider::SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * Clamp01(t)); }

Rx::Observable<float> Slider::ValueAsObservable() const {
    Handle<Slider> self(const_cast<Slider*>(this));
    auto changes = onValueChanged_.AsObservable();
    return Rx::Observable<float>([self, changes](Rx::ObserverPtr<float> down) -> Rx::Disposable {
        Slider* s = self.Get();
        if (!s) {
            down->Completed();
            return Rx::EmptyDisposable();
        }
        // Subscribes before sending the current value, so a change made by the receiver during
        // that first call still reaches it.
        auto d = changes.Subscribe(down);
        down->Next(s->value());
        return d;
    });
}

RectTransform* Slider::AreaRect() const {
    for (RectTransform* r : {handle_.Get(), fill_.Get()}) {
        if (r) {
            if (RectTransform* p = r->parentRect()) return p;
        }
    }
    return EnsureRect(gameObject());
}

void Slider::UpdateVisuals() {
    bool horizontal = direction_ == SliderDirection::LeftToRight || direction_ == SliderDirection::RightToLeft;
    bool reversed = direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom;
    int axis = horizontal ? 0 : 1;
    float t = normalizedValue();
    if (RectTransform* fill = fill_.Get()) {
        Vector2 mn = fill->anchorMin(), mx = fill->anchorMax();
        // At t = 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed. Anchors on the other
        // axis are kept.
        mn[axis] = reversed ? 1.0f - t : 0.0f;
        mx[axis] = reversed ? 1.0f : t;
        fill->SetAnchors(mn, mx);
    }
    if (RectTransform* handle = handle_.Get()) {
        Vector2 mn = handle->anchorMin(), mx = handle->anchorMax();
        mn[axis] = mx[axis] = reversed ? 1.0f - t : t;
        handle->SetAnchors(mn, mx);
    }
}

void Slider::SetFromPointer(const Vector2& screen) {
    RectTransform* area = AreaRect();
    Rect r = area->rect();
    Vector2 local = area->ScreenToLocalPoint(screen);
    bool horizontal = direction_ == SliderDirection::LeftToRight || direction_ == SliderDirection::RightToLeft;
    bool reversed = direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom;
    float extent = horizontal ? r.width : r.height;
    if (extent <= 0.0f) return;
    // With r.x = -100 and width 200, local.x = 50 gives 0.75, or 0.25 once reversed.
    float t = horizontal ? (local.x - r.x) / r.width : (local.y - r.y) / r.height;
    t = Clamp01(t);
    SetNormalizedValue(reversed ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (!IsInteractable()) return;
    AddPress(e.fingerId);
    SetFromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    // Ignores drags from a finger that has no recorded press on this slider.
    if (!IsInteractable() || !pressedBy_.count(e.fingerId)) return;
    SetFromPointer(e.position);
}

void Slider::OnPointerUp(PointerEventData& e) { RemovePress(e.fingerId); }

}  // namespace Engine::UI
