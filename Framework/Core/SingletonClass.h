// Base of plain objects created on first use of Instance() and never destroyed.
// T provides `static const char* TypeFullName()`.
#pragma once
#include <memory>
#include <new>
#include <string>

#include "Engine/Core/Log.h"

namespace QK {

template <class T>
class SingletonClass {
public:
    static T* Instance() {
        if (!Holder()) {
            Holder().reset(new (std::nothrow) T());
            if (!Holder()) Engine::Log::Error(std::string(T::TypeFullName()) + "is nothing");
        }
        return Holder().get();
    }
    // Tests start from a fresh object.
    static void ResetInstanceForTests() { Holder().reset(); }

protected:
    SingletonClass() = default;

private:
    static std::unique_ptr<T>& Holder() {
        static std::unique_ptr<T> holder;
        return holder;
    }
};

}  // namespace QK
