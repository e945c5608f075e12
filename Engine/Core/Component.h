// Behaviour attached to a GameObject, with the lifecycle the frame loop calls:
// Awake (on creation, or first activation), OnEnable/OnDisable, Start (before the first
// FixedUpdate or Update), FixedUpdate, Update, LateUpdate, OnDestroy (once).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Object.h"
#include "Engine/Core/Routine.h"

namespace Engine {

class GameObject;
class Transform;

// Told once that its component was destroyed: right after the component's OnDestroy, or when a
// component that never woke is freed. Engine/Rx keeps the subscriptions bound to a component in
// one (Rx::AddTo); a component has at most one.
class ComponentDestroyListener {
public:
    virtual ~ComponentDestroyListener() = default;
    virtual void OnComponentDestroyed() = 0;
};

class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const { return tag() == t; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = true) const;
    template <class T> T* GetComponentInParent() const;

    // Starts a coroutine owned by this component; it stops when its object is deactivated
    // or either is destroyed. Returns 0 when the object is inactive.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId routine);
    bool IsRoutineRunning(RoutineId routine) const;
    void StopAllRoutines();

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Registered type name (templates); empty for components made only in code.
    virtual const char* TypeName() const { return ""; }

    // The listener told when this component is destroyed (null until one is set).
    ComponentDestroyListener* destroyListener() const { return destroyListener_.get(); }
    void SetDestroyListener(std::unique_ptr<ComponentDestroyListener> listener) { destroyListener_ = std::move(listener); }
    // True once the component was destroyed (its OnDestroy ran or it was removed without one).
    bool IsDestroyed() const { return destroyCalled_; }

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class Runtime;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool destroyCalled_ = false;
    std::unique_ptr<ComponentDestroyListener> destroyListener_;
    void NotifyDestroyed();
};

}  // namespace Engine
