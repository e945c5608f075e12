// The UI event pass: once a frame (Phase::UIEvents, after the fixed steps, before Update) it reads
// the touch list, hit-tests the canvases topmost first and delivers pointer down, up, click and
// drag to the handlers on the hit object or above it. The element that took a pointer down keeps
// it: its pointer up arrives even when the finger slid off; a click needs the release over it.
// The frame's fixed steps run before this pass, so per-step code sees a press one frame later.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Object.h"
#include "Engine/Core/Runtime.h"

namespace Engine::UI {

class Canvas;
class Graphic;

enum class PointerPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger (or the mouse) as the event pass sees it: pixels, origin bottom-left.
struct PointerInput {
    int fingerId = 0;
    Vector2 position{0, 0};
    PointerPhase phase = PointerPhase::Began;
};

struct PointerEventData {
    int fingerId = 0;
    Vector2 position{0, 0};
    Vector2 delta{0, 0};
    Vector2 pressPosition{0, 0};
    bool dragging = false;
    bool eligibleForClick = false;
    Handle<GameObject> hovered;     // topmost hit under the pointer (at the pass that last saw it)
    Handle<GameObject> press;       // receiver of the pointer down (gets the pointer up)
    Handle<GameObject> rawPress;    // object hit at the pointer down
    Handle<GameObject> drag;        // receiver of the drag events
};

// Handlers: components that implement these receive the events (when active and enabled).
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData& e) = 0;
    virtual void OnEndDrag(PointerEventData&) {}
};

class EventSystem : public Service {
public:
    explicit EventSystem(Runtime& runtime);
    ~EventSystem() override;
    // The event system of the current runtime (created on first use).
    static EventSystem& Current();

    using PointerSource = std::function<std::vector<PointerInput>()>;
    // Where touches come from each frame; by default the engine's input (Input::Touches()).
    void SetPointerSource(PointerSource source) { source_ = std::move(source); }
    // This frame's fingers from the source (synthetic ones not included).
    std::vector<PointerInput> CurrentInputs() const;
    // A synthetic finger, merged into the next passes: Began and Moved become Stationary after a
    // pass until Ended (or Canceled) is given; the finger is dropped after its end is processed.
    void InjectPointer(int fingerId, const Vector2& position, PointerPhase phase);
    // Where a synthetic finger is held, if it is.
    std::optional<Vector2> InjectedPosition(int fingerId) const;

    // Pixels a finger travels before a drag begins.
    float dragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(float px) { dragThreshold_ = px; }
    // True when the finger's latest position (this frame's touch, else the last pass's) is over
    // a raycast target of a canvas.
    bool IsPointerOverUI(int fingerId) const;
    bool IsPointerOverUI() const;  // any finger
    // The topmost hit object at a screen point (null over nothing).
    GameObject* RaycastTop(const Vector2& screen) const;
    // Every graphic hit at the point, topmost first.
    std::vector<Graphic*> RaycastAll(const Vector2& screen) const;
    // Enabled canvases in draw order (sort order, then creation order).
    std::vector<Canvas*> CanvasesInDrawOrder() const;
    // Graphics of a canvas in draw order (hierarchy pre-order), active and enabled only.
    static std::vector<Graphic*> GraphicsInDrawOrder(const Canvas* canvas);

    // A held finger's state; its `hovered` is brought up to date first when a pass left it unset.
    const PointerEventData* Pointer(int fingerId) const;
    void Process();  // the per-frame pass (called by the UIEvents hook)

    // Canvas bookkeeping.
    void Register(Canvas* canvas);
    void Unregister(Canvas* canvas);

private:
    void Begin(PointerEventData& p);
    void Move(PointerEventData& p);
    void End(PointerEventData& p, bool canceled);
    void DropPendingHover(int fingerId) const;

    Runtime& runtime_;
    Runtime::HookId hook_ = 0;
    PointerSource source_;
    std::map<int, PointerInput> injected_;
    // A pass that delivers nothing to a held finger leaves its hit test to whoever reads it:
    // such fingers are listed in hoverPending_ and resolved by Pointer().
    mutable std::map<int, PointerEventData> pointers_;
    mutable std::vector<int> hoverPending_;
    std::vector<Canvas*> canvases_;
    std::map<int, Vector2> lastSeen_;  // fingers of the last pass, ended ones included
    float dragThreshold_ = 10.0f;
    int nextSyntheticId_ = 1000;

public:
    // A finger id for synthetic presses that no device uses.
    int NewSyntheticFingerId() { return nextSyntheticId_++; }
};

// The first active, enabled component on the object or above it that implements T.
template <class T> T* FindHandler(GameObject* object) {
    for (GameObject* o = object; o; o = o->transform()->parent() ? o->transform()->parent()->gameObject() : nullptr) {
        for (auto& c : o->components()) {
            if (!c->isActiveAndEnabled() || c->IsMarkedForDestroy()) continue;
            if (auto* h = ComponentCast<T>(c.get())) return h;
        }
    }
    return nullptr;
}

// Test and bot helpers that go through the real event pass.
// Presses the element at an object path ("Canvas/Header/PauseButton") at its centre as a finger
// would: down in the next frame, up `holdFrames` frames later (the frames are run here).
// Returns false when the object is missing or inactive (nothing pressed) or when something else
// is on top at its centre (that one got the press).
bool Press(std::string_view path, int holdFrames = 1);
// The same for an object already found.
bool Press(GameObject* object, int holdFrames = 1);
// Lower-level, no frames run: queue a finger at the element's centre for the next pass (true
// when the element is on top there) ...
bool PointerDown(std::string_view path, int fingerId = 100);
// ... lift a queued finger where it is (no-op for an unknown finger) ...
void PointerUp(int fingerId = 100);
// ... move a queued finger to a screen point ...
void PointerMove(int fingerId, const Vector2& screen);
// ... or queue any phase at a screen point.
void TouchAt(int fingerId, const Vector2& screen, PointerPhase phase);

}  // namespace Engine::UI
