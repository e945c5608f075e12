// Base of plain objects that exist once per runtime, created on first use of Instance() (the
// current runtime's copy; Engine/Core/Services.h) and destroyed with their runtime.
// T provides `static const char* TypeFullName()`.
#pragma once
#include <memory>
#include <new>
#include <string>
#include "Engine/Core/Log.h"
#include "Engine/Core/Services.h"
#include "Framework/Core/TypeSlots.h"

namespace QK {

// The objects of each singleton class, per runtime.
struct SingletonObjects final : Engine::Service {
    SingletonObjects() = default;
    explicit SingletonObjects(Engine::Runtime&) {}
    TypeSlots<std::shared_ptr<void>> slots;
};

template <class T>
class SingletonClass {
public:
    static T* Instance() {
        std::shared_ptr<void>& held = Holder();
        if (!held) {
            held = std::shared_ptr<T>(new (std::nothrow) T());
            if (!held) Engine::Log::Error(std::string(T::TypeFullName()) + "is nothing");
        }
        return static_cast<T*>(held.get());
    }
    // Tests start from a fresh object.
    static void ResetInstanceForTests() { Holder().reset(); }

protected:
    SingletonClass() = default;

private:
    static std::shared_ptr<void>& Holder() {
        return Engine::CurrentService<SingletonObjects>().slots.template Of<T>();
    }
};

}  // namespace QK
