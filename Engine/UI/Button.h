// Selectable (interactable flag, colour transition of a target graphic) and Button (pointer
// down, pointer up and click as event streams). A button that took a pointer down always gets
// its pointer up, also when the finger slid off or the button became non-interactable.
#pragma once
#include <set>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Rx.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Graphic.h"

namespace Engine::UI {

struct ColorBlock {
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

enum class Transition { None, ColorTint };

class Selectable : public Component {
public:
    void Awake() override;
    void Start() override { ApplyTransition(); }
    void LateUpdate() override { ApplyTransition(); }
    void OnDisable() override;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool v) { interactable_ = v; ApplyTransition(); }
    // Interactable, active and enabled, and no canvas group above forbids it.
    bool IsInteractable() const;
    bool IsPressed() const { return !pressedBy_.empty(); }

    // The graphic the transition tints: the one set, else the first graphic on this object.
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* g) { targetGraphic_ = g; targetSet_ = true; ApplyTransition(); }
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& c) { colors_ = c; ApplyTransition(); }
    Transition transition() const { return transition_; }
    void SetTransition(Transition t) { transition_ = t; ApplyTransition(); }
    // The transition colour for the current state.
    Color CurrentTransitionColor() const;
    void ApplyTransition();

protected:
    // Called for a release of a press this control holds (finger lifted, drag taken over by a
    // scroll view, or the control switched off while held).
    virtual void OnRelease(int) {}
    void AddPress(int fingerId) { pressedBy_.insert(fingerId); ApplyTransition(); }
    // True when the finger was holding this control.
    bool RemovePress(int fingerId);
    std::set<int> pressedBy_;

private:
    bool interactable_ = true;
    Handle<Graphic> targetGraphic_;
    bool targetSet_ = false;
    ColorBlock colors_;
    Transition transition_ = Transition::ColorTint;
};

class Button : public Selectable, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    void OnDestroy() override;
    const char* TypeName() const override { return "Button"; }

    // Fired for each finger that goes down on the button while it is interactable.
    Rx::Observable<Rx::Unit> OnPointerDownAsObservable() const { return onPointerDown_.AsObservable(); }
    // Fired for each finger that went down on the button when it is lifted (wherever it is) or
    // when the button is switched off while held.
    Rx::Observable<Rx::Unit> OnPointerUpAsObservable() const { return onPointerUp_.AsObservable(); }
    // Fired when a finger that went down on the button is lifted over it, while interactable
    // (and the button was interactable when it went down).
    Rx::Observable<Rx::Unit> OnClickAsObservable() const { return onClick_.AsObservable(); }
    // Clicks from code, as the event pass would (nothing when not interactable).
    void Click();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;

protected:
    void OnRelease(int fingerId) override;

private:
    Rx::EventStream<Rx::Unit> onPointerDown_;
    Rx::EventStream<Rx::Unit> onPointerUp_;
    Rx::EventStream<Rx::Unit> onClick_;
    int releasedFinger_ = -1;  // the finger whose pointer up was just delivered
};

}  // namespace Engine::UI
