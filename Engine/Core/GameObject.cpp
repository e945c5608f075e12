/*
 * Carries activity changes through the object tree and holds the Component members that need their
 * owner. A change runs in two passes: the first refreshes the cached flags of the subtree, the
 * second walks it again to awaken components or to stop their routines and disable them. Creation,
 * destruction and coroutines are handed to the Runtime. The enabledCalled_ flag, shared by both
 * ways of disabling a component, keeps OnEnable and OnDisable paired.
 */
#include "Engine/Core/GameObject.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

GameObject::GameObject(Runtime* runtime, std::string name)
    : runtime_(runtime), name_(std::move(name)), transform_(this) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    return Runtime::Current()->CreateObject(std::move(name), parent);
}

// For "Canvas/Header" the roots are matched against "Canvas" and the rest, "Header", is looked up
// below each match. Roots may share a name, so a failed lookup goes on to the next one.
GameObject* GameObject::Find(std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (GameObject* root : Runtime::Current()->RootObjects()) {
        if (root->name() != first || !root->activeInHierarchy() || root->IsMarkedForDestroy()) continue;
        if (slash == std::string_view::npos) return root;
        if (Transform* t = root->transform()->Find(path.substr(slash + 1))) {
            if (t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
    }
    return nullptr;
}

void GameObject::RefreshActivity() {
    const Transform* p = transform_.parent();
    bool now = activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    // Below an object whose activity stands, nothing changes.
    if (now == activeInHierarchy_) return;
    // Stored before the recursion, because each child works out its own activity from its parent's
    // cached flag.
    activeInHierarchy_ = now;
    for (Transform* child : transform_.children()) child->gameObject()->RefreshActivity();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Under an inactive parent the activity is false before and after, so only the object's own
    // flag changes and no callback runs.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    // The whole subtree is up to date before the first OnEnable/OnDisable runs.
    RefreshActivity();
    OnHierarchyActiveChanged(was);
}

void GameObject::OnHierarchyActiveChanged(bool wasActive) {
    bool now = activeInHierarchy();
    if (now != wasActive) PropagateActivation(now, true);
}

void GameObject::PropagateActivation(bool nowActive, bool isRoot) {
    // Below the object that changed, children whose own flag is off do not change state.
    if (!isRoot && !activeSelf_) return;
    // Goes by index and rereads the size, because a callback may attach a component and so
    // reallocate the vector; iterators would not survive that.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->IsMarkedForDestroy()) continue;
        if (nowActive) {
            runtime_->Awaken(c);
        } else {
            runtime_->StopRoutinesOf(c);
            if (c->enabledCalled_) {
                // Cleared before the call, so anything OnDisable triggers already sees this
                // component as disabled and does not disable it twice.
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    }
    auto children = transform_.children();
    for (Transform* child : children) child->gameObject()->PropagateActivation(nowActive, false);
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // The owner is set before registration, since Component's members use gameObject_ without a
    // null check.
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    runtime_->RegisterComponent(raw);
    return raw;
}

void GameObject::DontDestroyOnLoad() {
    // Only roots carry the flag; a child follows its root.
    Transform* r = transform_.root();
    r->gameObject()->persistent_ = true;
}

// Reads the flag at the current root, so an object moved under another root takes on that root's
// persistence.
bool GameObject::IsPersistent() const {
    const Transform* t = &transform_;
    while (t->parent()) t = t->parent();
    return t->gameObject()->persistent_;
}

void Destroy(GameObject* object) {
    if (object) Runtime::Current()->MarkDestroy(object);
}

void Destroy(Component* component) {
    if (component) Runtime::Current()->MarkDestroy(component);
}

void DestroyImmediate(GameObject* object) {
    if (object) Runtime::Current()->DestroyNow(object);
}

// Component members that need GameObject.
Component::~Component() { NotifyDestroyed(); }

// The move leaves the field null, so a later call, such as the destructor's, finds no listener to
// tell again.
void Component::NotifyDestroyed() {
    // Moved out first: the listener's work may ask this component for its listener again.
    if (auto listener = std::move(destroyListener_)) listener->OnComponentDestroyed();
}
Transform* Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::isActiveAndEnabled() const {
    return enabled_ && !IsMarkedForDestroy() && gameObject_->activeInHierarchy_;
}
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The new flag is kept even when no callback is due, as on an inactive object or before the
    // component has woken.
    if (!gameObject_->activeInHierarchy() || !awoken_) return;
    if (enabled && !enabledCalled_) {
        enabledCalled_ = true;
        OnEnable();
    } else if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}
RoutineId Component::StartRoutine(Routine routine) {
    // Passing `this` ties the routine to the component, which is how StopRoutinesOf can end it on
    // deactivation.
    return gameObject_->runtime_->StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(RoutineId routine) { gameObject_->runtime_->StopRoutine(routine); }
bool Component::IsRoutineRunning(RoutineId routine) const {
    return gameObject_->runtime_->IsRoutineRunning(routine);
}
void Component::StopAllRoutines() { gameObject_->runtime_->StopRoutinesOf(this); }

}  // namespace Engine
