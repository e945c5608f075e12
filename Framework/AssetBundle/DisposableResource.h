// Resource handles: a resource stays alive while someone holds a handle; disposing a handle
// (once; later disposals do nothing) releases what it stands for. Kinds: a release action with a
// getter, a value with a disposable, a handle that destroys an engine object, a handle plus an
// action, and the reference-counted handle that releases its source when the primary claim and
// every dependent handle are gone.
#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "Engine/Core/GameObject.h"
#include "Engine/Rx/Disposable.h"
#include "Framework/Core/BaseDisposable.h"

namespace QK::AssetBundle {

template <class T>
class IDisposableResource : public BaseDisposable {
public:
    virtual std::shared_ptr<T> Value() const = 0;
};
template <class T>
using ResourceHandle = std::shared_ptr<IDisposableResource<T>>;

namespace detail {

template <class T>
class ActionResource final : public IDisposableResource<T> {
public:
    ActionResource(std::function<void()> action, std::function<std::shared_ptr<T>()> getter)
        : action_(std::move(action)), getter_(std::move(getter)) {}
    ~ActionResource() override = default;
    std::shared_ptr<T> Value() const override { return getter_ ? getter_() : nullptr; }
    void DisposeUnmanaged() override {
        getter_ = nullptr;
        if (auto a = std::move(action_)) a();
        action_ = nullptr;
    }

private:
    std::function<void()> action_;
    std::function<std::shared_ptr<T>()> getter_;
};

template <class T>
class ValueResource final : public IDisposableResource<T> {
public:
    ValueResource(Engine::Rx::Disposable dispose, std::shared_ptr<T> value)
        : dispose_(std::move(dispose)), value_(std::move(value)) {}
    std::shared_ptr<T> Value() const override { return value_; }
    void DisposeUnmanaged() override {
        if (auto d = std::move(dispose_)) d->Dispose();
    }

private:
    Engine::Rx::Disposable dispose_;
    std::shared_ptr<T> value_;
};

class DestructionResource final : public IDisposableResource<Engine::GameObject> {
public:
    explicit DestructionResource(Engine::GameObject* object) : object_(object) {}
    std::shared_ptr<Engine::GameObject> Value() const override {
        // Not owning: the engine owns its objects.
        return object_.Alive() ? std::shared_ptr<Engine::GameObject>(std::shared_ptr<void>(), object_.Get()) : nullptr;
    }
    void DisposeUnmanaged() override {
        if (object_.Alive()) Engine::Destroy(object_.Get());
        object_ = {};
    }

private:
    Engine::Handle<Engine::GameObject> object_;
};

template <class T>
class DoOnDisposeResource final : public IDisposableResource<T> {
public:
    DoOnDisposeResource(ResourceHandle<T> src, std::function<void()> act) : src_(std::move(src)), act_(std::move(act)) {}
    std::shared_ptr<T> Value() const override { return src_ ? src_->Value() : nullptr; }
    void DisposeUnmanaged() override {
        if (auto s = std::move(src_)) s->Dispose();
        if (auto a = std::move(act_)) a();
    }

private:
    ResourceHandle<T> src_;
    std::function<void()> act_;
};

}  // namespace detail

// The reference-counted handle. Disposing it gives up the primary claim; src is disposed when the
// primary claim is given up and every dependent handle is disposed, or at once by DisposeForce().
template <class T>
class RefCountDisposableResource final : public IDisposableResource<T>,
                                         public std::enable_shared_from_this<RefCountDisposableResource<T>> {
public:
    explicit RefCountDisposableResource(ResourceHandle<T> src) : src_(std::move(src)) {}

    std::shared_ptr<T> Value() const override {
        std::lock_guard lock(mutex_);
        return src_ && !counterDisposed_ ? src_->Value() : nullptr;
    }
    // A new dependent handle with the same value; none once the counter is disposed.
    ResourceHandle<T> GetDisposableResource() {
        std::lock_guard lock(mutex_);
        if (counterDisposed_) return nullptr;
        ++refCounter_;
        // Each dependent keeps the counter alive until it is disposed, wherever the counter is held.
        auto self = this->shared_from_this();
        return std::make_shared<detail::ActionResource<T>>([self] { self->Release(); },
                                                           [self]() -> std::shared_ptr<T> { return self->Value(); });
    }
    ResourceHandle<T> DisposeAndGetDisposableResouce() {
        auto handle = GetDisposableResource();
        this->Dispose();
        return handle;
    }
    void DisposeForce() {
        ResourceHandle<T> src;
        {
            std::lock_guard lock(mutex_);
            if (counterDisposed_) return;
            counterDisposed_ = true;
            src = std::move(src_);
        }
        if (src) src->Dispose();
    }
    // The counter has been disposed (the source is released). Hides the base's flag, which only
    // tells whether the primary claim was given up.
    bool IsDisposed() const {
        std::lock_guard lock(mutex_);
        return counterDisposed_;
    }
    int DependentCount() const {
        std::lock_guard lock(mutex_);
        return refCounter_;
    }

    void DisposeUnmanaged() override {
        {
            std::lock_guard lock(mutex_);
            primaryGivenUp_ = true;
        }
        ReleaseIfUnused();
    }

private:
    void Release() {
        {
            std::lock_guard lock(mutex_);
            if (refCounter_ > 0) --refCounter_;
        }
        ReleaseIfUnused();
    }
    void ReleaseIfUnused() {
        bool release = false;
        {
            std::lock_guard lock(mutex_);
            release = primaryGivenUp_ && refCounter_ == 0 && !counterDisposed_;
        }
        if (release) DisposeForce();
    }

    mutable std::mutex mutex_;
    ResourceHandle<T> src_;
    int refCounter_ = 0;
    bool primaryGivenUp_ = false;
    bool counterDisposed_ = false;
};

class DisposableResource {
public:
    template <class T>
    static ResourceHandle<T> Create(std::function<void()> disposeAction, std::function<std::shared_ptr<T>()> getter) {
        return std::make_shared<detail::ActionResource<T>>(std::move(disposeAction), std::move(getter));
    }
    template <class T>
    static ResourceHandle<T> Create(Engine::Rx::Disposable dispose, std::shared_ptr<T> value) {
        return std::make_shared<detail::ValueResource<T>>(std::move(dispose), std::move(value));
    }
    // None for no object.
    static ResourceHandle<Engine::GameObject> CreateDestructionUponDisposal(Engine::GameObject* resource) {
        if (!resource) return nullptr;
        return std::make_shared<detail::DestructionResource>(resource);
    }
    template <class T>
    static ResourceHandle<T> DoOnDispose(ResourceHandle<T> src, std::function<void()> act) {
        return std::make_shared<detail::DoOnDisposeResource<T>>(std::move(src), std::move(act));
    }
    template <class T>
    static std::shared_ptr<RefCountDisposableResource<T>> RefCount(ResourceHandle<T> src) {
        return std::make_shared<RefCountDisposableResource<T>>(std::move(src));
    }
};

}  // namespace QK::AssetBundle
