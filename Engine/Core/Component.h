// Behaviour attached to a GameObject, with the lifecycle the frame loop calls:
// Awake (on creation, or first activation), OnEnable/OnDisable, Start (before the first
// FixedUpdate or Update), FixedUpdate, Update, LateUpdate, OnDestroy (once).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Engine/Core/Object.h"
#include "Engine/Core/Routine.h"

namespace Engine {

class GameObject;
class Transform;
class Component;

// The per-frame callbacks a component type overrides. The frame loop keeps one list per
// callback and visits only the components whose type overrides it.
enum ComponentCallbacks : uint8_t {
    CallsStart = 1u << 0,
    CallsFixedUpdate = 1u << 1,
    CallsUpdate = 1u << 2,
    CallsLateUpdate = 1u << 3,
    CallsAll = CallsStart | CallsFixedUpdate | CallsUpdate | CallsLateUpdate,
};

namespace detail {
// &T::Update names Component's own member exactly when no class between them declares one.
template <class M> constexpr bool IsBaseCallback(M) { return std::is_same_v<M, void (Component::*)()>; }
}  // namespace detail

// The callbacks T overrides. One that cannot be named from here (declared private) counts as
// overridden.
template <class T> constexpr uint8_t CallbacksOf() {
    uint8_t m = 0;
    if constexpr (requires { &T::Start; }) { if (!detail::IsBaseCallback(&T::Start)) m |= CallsStart; } else { m |= CallsStart; }
    if constexpr (requires { &T::FixedUpdate; }) { if (!detail::IsBaseCallback(&T::FixedUpdate)) m |= CallsFixedUpdate; } else { m |= CallsFixedUpdate; }
    if constexpr (requires { &T::Update; }) { if (!detail::IsBaseCallback(&T::Update)) m |= CallsUpdate; } else { m |= CallsUpdate; }
    if constexpr (requires { &T::LateUpdate; }) { if (!detail::IsBaseCallback(&T::LateUpdate)) m |= CallsLateUpdate; } else { m |= CallsLateUpdate; }
    return m;
}

// Makes a component that the frame loop calls only for what its type overrides. A component
// made with plain `new` is called for every callback (the loop cannot see its type).
template <class T, class... Args> std::unique_ptr<T> MakeComponent(Args&&... args);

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

    // The callbacks the frame loop calls on this component (ComponentCallbacks bits).
    uint8_t callbacks() const { return callbacks_; }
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
    template <class T, class... Args> friend std::unique_ptr<T> MakeComponent(Args&&... args);
    static constexpr uint32_t NotListed = ~0u;
    static constexpr int DispatchListCount = 4;  // pending start, fixed update, update, late update
    GameObject* gameObject_ = nullptr;
    uint32_t dispatchSlot_[DispatchListCount] = {NotListed, NotListed, NotListed, NotListed};
    uint8_t callbacks_ = CallsAll;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool destroyCalled_ = false;
    std::unique_ptr<ComponentDestroyListener> destroyListener_;
    void NotifyDestroyed();
};

template <class T, class... Args> std::unique_ptr<T> MakeComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "MakeComponent makes components");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->callbacks_ = CallbacksOf<T>();
    return c;
}

// dynamic_cast<T*>(c), answered from a small per-thread table once a type was seen: the cast of an
// object of one dynamic type always finds T at the same offset (or never finds it), so the table
// keeps that offset per type. Component lookups ask this many times a frame.
template <class T> T* ComponentCast(Component* c) {
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        struct Slot {
            const std::type_info* type = nullptr;
            std::ptrdiff_t offset = 0;
            bool found = false;
        };
        static thread_local Slot slots[31];
        const std::type_info* type = &typeid(*c);
        Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(type) >> 3) % 31];
        if (slot.type != type) {
            T* t = dynamic_cast<T*>(c);
            slot.type = type;
            slot.found = t != nullptr;
            slot.offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : 0;
            return t;
        }
        return slot.found ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset) : nullptr;
    }
}

}  // namespace Engine
