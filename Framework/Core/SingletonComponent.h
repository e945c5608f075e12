// Base of scene components that exist once, reached through the static Instance().
// A new copy becomes Instance() only when none is set (a second copy is left alone); the
// Instance is cleared when that copy goes away. CreateInstance() makes a persistent one.
// T provides `static const char* TypeFullName()` (e.g. "Mirth.Common.Sound.SoundManager").
#pragma once
#include "Engine/Core/Component.h"
#include "Engine/Core/GameObject.h"

namespace QK {

template <class T>
class SingletonComponent : public Engine::Component {
public:
    static T* Instance() { return static_cast<T*>(instance_); }

    // Creates an object named after the type's full name, kept across scene loads,
    // when no Instance exists; returns the Instance either way.
    static T* CreateInstance() {
        if (instance_) return Instance();
        Engine::GameObject* go = Engine::GameObject::Create(T::TypeFullName());
        go->DontDestroyOnLoad();
        T* t = go->AddComponent<T>();
        instance_ = t;
        return t;
    }

protected:
    // Kept as the base: casting `this` to T while the base is being built is undefined.
    SingletonComponent() {
        if (!instance_) instance_ = this;
    }
    ~SingletonComponent() override {
        if (instance_ == this) instance_ = nullptr;
    }
    void OnDestroy() override {
        if (instance_ == this) instance_ = nullptr;
    }

private:
    static inline SingletonComponent* instance_ = nullptr;
};

}  // namespace QK
