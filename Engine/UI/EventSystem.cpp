/*
 * Turns pointer positions into handler calls on UI objects. Process merges the source's fingers
 * with the injected ones, then takes a finger through Begin, Move and End, keeping its state in
 * pointers_ under the finger id between frames. Hit tests walk canvases and their graphics in
 * reverse draw order, so what is drawn last is hit first. Receivers are found by climbing from the
 * hit object and are held as handles, because a handler may destroy objects while events are
 * delivered. The free functions at the end inject synthetic fingers, which then take the same
 * route as real ones.
 */
#include "Engine/UI/EventSystem.h"

#include <algorithm>
#include <optional>

#include "Engine/Core/Log.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Graphic.h"

#include "Engine/Input/Input.h"

namespace Engine::UI {

namespace {
// The first object, from `from` upwards, with an active handler of type T.
template <class T> GameObject* FindHandlerObject(GameObject* from) {
    // The handler interfaces do not derive from Component, so this is a cross-cast between two
    // bases of the same object; it works because both are polymorphic.
    if (T* h = FindHandler<T>(from)) return dynamic_cast<Component*>(h)->gameObject();
    return nullptr;
}

// Delivers to every active, enabled handler of type T on this one object.
template <class T, class F> bool ExecuteOn(GameObject* object, F&& f) {
    if (!object) return false;
    // Handles are gathered first because a handler may add, remove or destroy components while the
    // list would still be walked. Each one is checked again just before its call, so a component
    // disabled by an earlier handler is skipped.
    std::vector<Handle<Component>> targets;
    for (auto& c : object->components()) {
        if (ComponentCast<T>(c.get())) targets.emplace_back(c.get());
    }
    bool any = false;
    for (auto& h : targets) {
        Component* c = h.Get();
        if (!c || c->IsMarkedForDestroy() || !c->isActiveAndEnabled()) continue;
        f(*ComponentCast<T>(c));
        any = true;
    }
    return any;
}
}  // namespace

std::vector<PointerInput> EventSystem::CurrentInputs() const {
    // A custom source replaces the engine's input entirely; the two are not merged.
    if (source_) return source_();
    std::vector<PointerInput> out;
    for (const Touch& t : runtime_.GetService<InputSystem>().Touches()) {
        PointerPhase phase = PointerPhase::Stationary;
        switch (t.phase) {
            case TouchPhase::Began: phase = PointerPhase::Began; break;
            case TouchPhase::Moved: phase = PointerPhase::Moved; break;
            case TouchPhase::Stationary: phase = PointerPhase::Stationary; break;
            case TouchPhase::Ended: phase = PointerPhase::Ended; break;
        }
        out.push_back({t.fingerId, t.position, phase});
    }
    return out;
}

EventSystem::EventSystem(Runtime& runtime) : runtime_(runtime) {
    // The hook captures this, so the destructor has to remove it before the object goes away.
    hook_ = runtime_.AddHook(Phase::UIEvents, 0, [this] { Process(); });
}

EventSystem::~EventSystem() { runtime_.RemoveHook(hook_); }

EventSystem& EventSystem::Current() { return Runtime::Current()->GetService<EventSystem>(); }

void EventSystem::InjectPointer(int fingerId, const Vector2& position, PointerPhase phase) {
    // One entry per finger, so the last call before a pass wins. Began followed by Ended leaves
    // just Ended, which Process still turns into a full press and release.
    injected_[fingerId] = {fingerId, position, phase};
}

void EventSystem::Register(Canvas* canvas) {
    // Registering twice has no effect. The list holds raw pointers that hit tests dereference, so
    // a canvas must be unregistered before it is destroyed.
    if (std::find(canvases_.begin(), canvases_.end(), canvas) == canvases_.end()) canvases_.push_back(canvas);
}
void EventSystem::Unregister(Canvas* canvas) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), canvas), canvases_.end());
}

std::vector<Canvas*> EventSystem::CanvasesInDrawOrder() const {
    std::vector<Canvas*> out;
    for (Canvas* c : canvases_) {
        if (!c->isActiveAndEnabled() || c->IsMarkedForDestroy()) continue;
        // A canvas inside another is drawn as part of it.
        if (c->GetComponent<RectTransform>()->rootCanvas() != c) continue;
        out.push_back(c);
    }
    // The instance id breaks ties between equal sort orders, so the result does not depend on the
    // order of registration.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortOrder() != b->sortOrder()) return a->sortOrder() < b->sortOrder();
        return a->InstanceId() < b->InstanceId();
    });
    return out;
}

namespace {
void CollectGraphics(GameObject* o, std::vector<Graphic*>& out) {
    // An inactive object hides its whole subtree, while a disabled graphic is left out alone and
    // its children are still visited. Parents come before children, so a child counts as drawn
    // over its parent.
    if (!o->activeSelf() || o->IsMarkedForDestroy()) return;
    for (auto* g : o->GetComponents<Graphic>()) {
        if (g->enabled()) out.push_back(g);
    }
    for (Transform* child : o->transform()->children()) CollectGraphics(child->gameObject(), out);
}
}  // namespace

std::vector<Graphic*> EventSystem::GraphicsInDrawOrder(const Canvas* canvas) {
    std::vector<Graphic*> out;
    if (canvas && canvas->isActiveAndEnabled()) CollectGraphics(canvas->gameObject(), out);
    return out;
}

std::vector<Graphic*> EventSystem::RaycastAll(const Vector2& screen) const {
    std::vector<Graphic*> hits;
    auto canvases = CanvasesInDrawOrder();
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        auto graphics = GraphicsInDrawOrder(*c);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
            if ((*g)->Raycast(screen)) hits.push_back(*g);
        }
    }
    return hits;
}

// Does the walk of RaycastAll but stops at the first hit. The result is the graphic's own object
// whether or not it handles events, so a plain image blocks what lies beneath it.
GameObject* EventSystem::RaycastTop(const Vector2& screen) const {
    auto canvases = CanvasesInDrawOrder();
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        auto graphics = GraphicsInDrawOrder(*c);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
            if ((*g)->Raycast(screen)) return (*g)->gameObject();
        }
    }
    return nullptr;
}

bool EventSystem::IsPointerOverUI(int fingerId) const {
    std::optional<Vector2> pos;
    // An injected finger takes precedence over a source finger with the same id, as it does in
    // Process. lastSeen_ comes last and still answers for a finger that ended in the latest pass.
    if (auto it = injected_.find(fingerId); it != injected_.end()) pos = it->second.position;
    if (!pos) {
        for (const PointerInput& p : CurrentInputs()) {
            if (p.fingerId == fingerId) pos = p.position;
        }
    }
    if (!pos) {
        if (auto it = lastSeen_.find(fingerId); it != lastSeen_.end()) pos = it->second;
    }
    return pos && RaycastTop(*pos) != nullptr;
}

bool EventSystem::IsPointerOverUI() const {
    for (auto& [id, p] : injected_) if (RaycastTop(p.position)) return true;
    for (const PointerInput& p : CurrentInputs()) if (RaycastTop(p.position)) return true;
    for (auto& [id, pos] : lastSeen_) if (RaycastTop(pos)) return true;
    return false;
}

std::optional<Vector2> EventSystem::InjectedPosition(int fingerId) const {
    auto it = injected_.find(fingerId);
    if (it == injected_.end()) return std::nullopt;
    return it->second.position;
}

const PointerEventData* EventSystem::Pointer(int fingerId) const {
    auto it = pointers_.find(fingerId);
    if (it == pointers_.end()) return nullptr;
    // Move skipped the hit test for this finger, so it is done now at the position of the last
    // pass and remembered. The returned pointer refers into pointers_ and is good until the
    // finger's entry is erased.
    if (std::find(hoverPending_.begin(), hoverPending_.end(), fingerId) != hoverPending_.end()) {
        it->second.hovered = RaycastTop(it->second.position);
        DropPendingHover(fingerId);
    }
    return &it->second;
}

void EventSystem::DropPendingHover(int fingerId) const {
    hoverPending_.erase(std::remove(hoverPending_.begin(), hoverPending_.end(), fingerId), hoverPending_.end());
}

void EventSystem::Process() {
    std::vector<PointerInput> inputs = CurrentInputs();
    for (auto& [id, p] : injected_) {
        // An injected finger replaces a source finger with the same id, so one id is not handled
        // twice in a pass.
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(), [&, id = id](const PointerInput& q) { return q.fingerId == id; }),
                     inputs.end());
        inputs.push_back(p);
    }
    lastSeen_.clear();

    // Fingers that vanished without an end are cancelled: their press gets its pointer up.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        bool present = std::any_of(inputs.begin(), inputs.end(), [&](const PointerInput& q) { return q.fingerId == it->first; });
        if (present) { ++it; continue; }
        // End gets a copy after the entry is erased, so a handler that asks Pointer() about this
        // finger gets null and the loop's iterator is already past it.
        PointerEventData data = it->second;
        it = pointers_.erase(it);
        End(data, true);
    }

    for (const PointerInput& in : inputs) {
        lastSeen_[in.fingerId] = in.position;
        auto it = pointers_.find(in.fingerId);
        if (it != pointers_.end() && in.phase == PointerPhase::Began) {
            // A new press on a finger whose end we never saw.
            PointerEventData old = it->second;
            pointers_.erase(it);
            End(old, true);
            it = pointers_.end();
        }
        // An unknown finger starts here whatever its phase. One first seen as Ended gets Begin now
        // and End further down, so a tap shorter than a frame still arrives whole.
        if (it == pointers_.end()) {
            PointerEventData data;
            data.fingerId = in.fingerId;
            data.position = in.position;
            it = pointers_.emplace(in.fingerId, data).first;
            Begin(it->second);
        } else {
            PointerEventData& data = it->second;
            // The delta is the travel since the previous pass. A finger that ends at a new
            // position comes through here first, so a drag receives its last movement before End.
            data.delta = in.position - data.position;
            data.position = in.position;
            Move(data);
        }
        if (in.phase == PointerPhase::Ended || in.phase == PointerPhase::Canceled) {
            // Begin and Move may have run handlers, so the entry is looked up afresh instead of
            // relying on the earlier iterator.
            auto again = pointers_.find(in.fingerId);
            if (again != pointers_.end()) {
                PointerEventData data = again->second;
                pointers_.erase(again);
                End(data, in.phase == PointerPhase::Canceled);
            }
        }
    }

    for (auto it = injected_.begin(); it != injected_.end();) {
        if (it->second.phase == PointerPhase::Ended || it->second.phase == PointerPhase::Canceled) {
            it = injected_.erase(it);
        } else {
            // The entry stays, so the finger counts as held in later passes; without it the finger
            // would be missing from the inputs and be cancelled.
            it->second.phase = PointerPhase::Stationary;
            ++it;
        }
    }
}

void EventSystem::Begin(PointerEventData& p) {
    DropPendingHover(p.fingerId);
    GameObject* hit = RaycastTop(p.position);
    p.hovered = hit;
    p.rawPress = hit;
    p.pressPosition = p.position;
    p.delta = {0, 0};
    p.eligibleForClick = true;
    p.dragging = false;
    p.press = {};
    p.drag = {};
    // A finger that went down over nothing is still tracked, with empty receivers. They are chosen
    // only here, so sliding onto a button later does not press it.
    if (!hit) return;
    // A pointer-down handler anywhere up the hierarchy is preferred to a nearer click handler. The
    // fallback lets an element that handles clicks alone become the press target.
    GameObject* press = FindHandlerObject<IPointerDownHandler>(hit);
    if (!press) press = FindHandlerObject<IPointerClickHandler>(hit);
    p.press = press;
    p.drag = FindHandlerObject<IDragHandler>(hit);
    if (press) ExecuteOn<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
}

void EventSystem::Move(PointerEventData& p) {
    // The hit test matters only to a handler about to be called or to a later Pointer() read, and
    // a held finger with nothing to deliver is the common case (a thumb resting on the screen).
    GameObject* drag = p.drag.Get();
    // The distance is a straight line from the press point, not the path travelled, and the limit
    // is inclusive: with a threshold of 10, an offset of (6, 8) begins the drag.
    bool beginsDrag = drag && !p.dragging && glm::length(p.position - p.pressPosition) >= dragThreshold_;
    bool drags = beginsDrag || (p.dragging && (p.delta.x != 0.0f || p.delta.y != 0.0f));
    if (!drags) {
        // Keeps a finger from being listed twice while it rests for many frames.
        if (std::find(hoverPending_.begin(), hoverPending_.end(), p.fingerId) == hoverPending_.end()) {
            hoverPending_.push_back(p.fingerId);
        }
        return;
    }
    DropPendingHover(p.fingerId);
    p.hovered = RaycastTop(p.position);
    if (beginsDrag) {
        // A drag taken by another element (a scroll view around a button) ends the press
        // without a click.
        GameObject* press = p.press.Get();
        if (press && press != drag) {
            ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
            // Emptying the handle keeps End from sending a second pointer up.
            p.press = {};
            p.eligibleForClick = false;
        }
        p.dragging = true;
        ExecuteOn<IDragHandler>(drag, [&](IDragHandler& h) { h.OnBeginDrag(p); });
    }
    // The pass that begins a drag also delivers its first OnDrag, with that pass's movement alone.
    // Moving 4 pixels a pass with a threshold of 10, the drag begins in the third pass with a
    // delta of 4, not 12. The receiver is fetched again because OnBeginDrag may have destroyed it.
    if (p.dragging && (p.delta.x != 0.0f || p.delta.y != 0.0f)) {
        if (GameObject* d = p.drag.Get()) ExecuteOn<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(p); });
    }
}

// Finishes a press in the order up, click, end of drag. A cancelled finger skips the hit test and
// the click, but its receivers still get the pointer up and the end of drag.
void EventSystem::End(PointerEventData& p, bool canceled) {
    DropPendingHover(p.fingerId);
    GameObject* hit = canceled ? nullptr : RaycastTop(p.position);
    p.hovered = hit;
    if (GameObject* press = p.press.Get()) {
        ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
        // The nearest click handler above the release point must be the pressed object itself, and
        // that object must have survived OnPointerUp. An element that took both the press and the
        // drag keeps its click after dragging.
        if (!canceled && p.eligibleForClick && hit && FindHandlerObject<IPointerClickHandler>(hit) == press && p.press.Alive()) {
            ExecuteOn<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
        }
    }
    if (p.dragging) {
        if (GameObject* d = p.drag.Get()) ExecuteOn<IDragHandler>(d, [&](IDragHandler& h) { h.OnEndDrag(p); });
    }
    p.dragging = false;
    p.press = {};
    p.drag = {};
}

// ---- helpers for tests and the bot ----

namespace {
bool IsSelfOrDescendant(const GameObject* o, const GameObject* ancestor) {
    // A null object gives false. Descendants count because the hit is often a child graphic, such
    // as a label on the button.
    for (const Transform* t = o ? o->transform() : nullptr; t; t = t->parent()) {
        if (t->gameObject() == ancestor) return true;
    }
    return false;
}
}  // namespace

bool Press(GameObject* object, int holdFrames) {
    Runtime* rt = Runtime::Current();
    if (!rt || !object || !object->activeInHierarchy()) return false;
    auto* rect = object->GetComponent<RectTransform>();
    if (!rect) return false;
    EventSystem& es = rt->GetService<EventSystem>();
    Vector2 centre = rect->ScreenCenter();
    // Tested before any frame runs, since the press may change what is on screen. A covered
    // element does not stop the press; it only makes the result false.
    bool onTop = IsSelfOrDescendant(es.RaycastTop(centre), object);
    int finger = es.NewSyntheticFingerId();
    es.InjectPointer(finger, centre, PointerPhase::Began);
    rt->RunFrame();
    // Counting starts at 1 because the frame that delivered Began is the first held one. With
    // holdFrames 3, three frames run before Ended is injected and a fourth delivers it; 0 behaves
    // like 1.
    for (int i = 1; i < holdFrames; ++i) rt->RunFrame();
    es.InjectPointer(finger, centre, PointerPhase::Ended);
    rt->RunFrame();
    return onTop;
}

bool Press(std::string_view path, int holdFrames) {
    GameObject* o = GameObject::Find(path);
    if (!o) {
        Log::Warning("UI::Press: no active object at " + std::string(path));
        return false;
    }
    return Press(o, holdFrames);
}

bool PointerDown(std::string_view path, int fingerId) {
    GameObject* o = GameObject::Find(path);
    auto* rect = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rect) return false;
    Vector2 centre = rect->ScreenCenter();
    // The finger is queued even when something covers the element. The return value reflects the
    // screen now, while the next pass does its own hit test.
    TouchAt(fingerId, centre, PointerPhase::Began);
    return IsSelfOrDescendant(EventSystem::Current().RaycastTop(centre), o);
}

void PointerUp(int fingerId) {
    EventSystem& es = EventSystem::Current();
    if (auto pos = es.InjectedPosition(fingerId)) es.InjectPointer(fingerId, *pos, PointerPhase::Ended);
}

// A finger not yet known starts a press at this point, because Process begins an unknown finger in
// any phase.
void PointerMove(int fingerId, const Vector2& screen) { TouchAt(fingerId, screen, PointerPhase::Moved); }

void TouchAt(int fingerId, const Vector2& screen, PointerPhase phase) {
    EventSystem::Current().InjectPointer(fingerId, screen, phase);
}

}  // namespace Engine::UI
