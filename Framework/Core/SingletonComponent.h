// Base of scene components that exist once per runtime, reached through the static Instance()
// (the current runtime's copy; Engine/Core/Services.h). A new copy becomes Instance() only when its
// runtime has none (a second copy is left alone); the Instance is cleared when that copy goes
// away. CreateInstance() makes a persistent one. T provides `static const char* TypeFullName()`
// (e.g. "Mirth.Common.Sound.SoundManager").
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Services.h"
#include "Framework/Core/TypeSlots.h"

namespace QK {

// The Instance of each singleton component type, per runtime.
struct SingletonSlots final : Engine::Service {
    SingletonSlots() = default;
    explicit SingletonSlots(Engine::Runtime&) {}
    TypeSlots<Engine::Component*> slots;
};

template <class T>
class SingletonComponent : public Engine::Component {
public:
    static T* Instance() { return static_cast<T*>(static_cast<SingletonComponent*>(Slot())); }

    // Creates an object named after the type's full name, kept across scene loads,
    // when no Instance exists; returns the Instance either way.
    static T* CreateInstance() {
        if (Slot()) return Instance();
        Engine::GameObject* go = Engine::GameObject::Create(T::TypeFullName());
        go->DontDestroyOnLoad();
        T* t = go->AddComponent<T>();
        Slot() = static_cast<SingletonComponent*>(t);
        return t;
    }

protected:
    // Kept as the base: casting `this` to T while the base is being built is undefined.
    SingletonComponent() : slots_(&Engine::CurrentService<SingletonSlots>()) {
        Engine::Component*& slot = slots_->slots.template Of<T>();
        if (!slot) slot = this;
    }
    ~SingletonComponent() override { Release(); }
    void OnDestroy() override { Release(); }

private:
    static Engine::Component*& Slot() {
        return Engine::CurrentService<SingletonSlots>().slots.template Of<T>();
    }
    // The runtime's services outlive its objects, so the slots are still there.
    void Release() {
        Engine::Component*& slot = slots_->slots.template Of<T>();
        if (slot == this) slot = nullptr;
    }
    SingletonSlots* slots_;
};

}  // namespace QK
