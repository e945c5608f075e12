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
    static T* Instance() { return instance_; }

    // Creates an object named after the type's full name, kept across scene loads,
    // when no Instance exists; returns the Instance either way.
    static T* CreateInstance() {
        if (instance_) return instance_;
        Engine::GameObject* go = Engine::GameObject::Create(T::TypeFullName());
        go->DontDestroyOnLoad();
        T* t = go->AddComponent<T>();
        instance_ = t;
        return t;
    }

protected:
    SingletonComponent() {
        if (!instance_) instance_ = static_cast<T*>(this);
    }
    ~SingletonComponent() override {
        if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
    }
    void OnDestroy() override {
        if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
    }

private:
    static inline T* instance_ = nullptr;
};

}  // namespace QK
