// Base of everything that lives in a scene (objects and components) and the weak handle to it.
// A handle stays valid to test after its target is gone: Alive() turns false once the target is
// removed at the end of the frame in which it was destroyed. Instance ids
// are numbered per process, so they stay unique across runtimes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Creation order across the whole runtime; iteration and event order follow it.
    uint64_t InstanceId() const { return instanceId_; }
    // True from Destroy() until removal at the end of the frame.
    bool IsMarkedForDestroy() const { return markedForDestroy_; }

    const std::shared_ptr<bool>& AliveToken() const { return alive_; }

protected:
    friend class Runtime;
    friend class GameObject;
    bool markedForDestroy_ = false;

private:
    uint64_t instanceId_;
    std::shared_ptr<bool> alive_;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* target) : target_(target) {  // NOLINT: implicit from a live pointer
        if (target_) {
            alive_ = target_->AliveToken();
            flag_ = target_->AliveToken().get();
        }
    }
    // Read on the thread that runs the target's runtime (the one that destroys it): the flag is
    // read in place while its token is not expired, without taking a reference each time.
    bool Alive() const { return flag_ && !alive_.expired() && *flag_; }
    // The target, or null once it is gone.
    T* Get() const { return Alive() ? target_ : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Alive(); }
    bool operator==(const Handle& o) const { return target_ == o.target_; }

private:
    T* target_ = nullptr;
    std::weak_ptr<bool> alive_;
    const bool* flag_ = nullptr;  // the token's flag, valid while alive_ has not expired
};

}  // namespace Engine
