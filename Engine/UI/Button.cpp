#include "Engine/UI/Button.h"

#include "Engine/Core/GameObject.h"
#include "Engine/UI/Canvas.h"

namespace Engine::UI {

void Selectable::Awake() { EnsureRect(gameObject()); }

Graphic* Selectable::targetGraphic() const {
    if (targetSet_) return targetGraphic_.Get();
    return gameObject() ? GetComponent<Graphic>() : nullptr;  // not attached yet (templates)
}

void Selectable::OnDisable() {
    // A control switched off while held lets go, so nothing stays "held" forever.
    auto fingers = pressedBy_;
    pressedBy_.clear();
    for (int f : fingers) OnRelease(f);
    ApplyTransition();
}

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && ResolveGroups(gameObject()).interactable;
}

bool Selectable::RemovePress(int fingerId) {
    bool had = pressedBy_.erase(fingerId) > 0;
    if (had) ApplyTransition();
    return had;
}

Color Selectable::CurrentTransitionColor() const {
    if (!IsInteractable()) return colors_.disabledColor;
    if (IsPressed()) return colors_.pressedColor;
    return colors_.normalColor;
}

void Selectable::ApplyTransition() {
    if (!gameObject()) return;  // fields set before the component is attached (templates)
    Graphic* g = targetGraphic();
    if (!g) return;
    g->SetTint(transition_ == Transition::ColorTint ? CurrentTransitionColor() : Color::White());
}

void Button::OnDestroy() {
    onPointerDown_.OnCompleted();
    onPointerUp_.OnCompleted();
    onClick_.OnCompleted();
}

void Button::Click() {
    if (IsInteractable()) onClick_.OnNext({});
}

void Button::OnPointerDown(PointerEventData& e) {
    if (!IsInteractable()) return;
    AddPress(e.fingerId);
    onPointerDown_.OnNext({});
}

void Button::OnPointerUp(PointerEventData& e) {
    releasedFinger_ = -1;
    if (RemovePress(e.fingerId)) {
        releasedFinger_ = e.fingerId;
        onPointerUp_.OnNext({});
    }
}

void Button::OnPointerClick(PointerEventData& e) {
    // Only the release of a press this button still held clicks: a press it let go of (switched
    // off meanwhile) or never took (not interactable then) does not.
    bool held = releasedFinger_ == e.fingerId;
    releasedFinger_ = -1;
    if (held && IsInteractable()) onClick_.OnNext({});
}

void Button::OnRelease(int) { onPointerUp_.OnNext({}); }

}  // namespace Engine::UI
