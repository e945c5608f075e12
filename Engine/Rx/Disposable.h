// Subscriptions and collections of them. Disposing twice is harmless; a disposed
// CompositeDisposable disposes at once anything added to it later.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Engine::Rx {

class IDisposable {
public:
    IDisposable() { live_.fetch_add(1, std::memory_order_relaxed); }
    IDisposable(const IDisposable&) : IDisposable() {}
    IDisposable& operator=(const IDisposable&) = default;
    virtual ~IDisposable() { live_.fetch_sub(1, std::memory_order_relaxed); }
    // Subscriptions and collections alive in the process (all runtimes together): the soak run
    // watches it for leaks.
    static long LiveCount() { return live_.load(std::memory_order_relaxed); }
    virtual void Dispose() = 0;
    virtual bool IsDisposed() const = 0;

private:
    static inline std::atomic<long> live_{0};
};
using Disposable = std::shared_ptr<IDisposable>;

class ActionDisposable final : public IDisposable {
public:
    explicit ActionDisposable(std::function<void()> action) : action_(std::move(action)) {}
    void Dispose() override {
        if (disposed_) return;
        disposed_ = true;
        auto a = std::move(action_);
        action_ = nullptr;
        if (a) a();
    }
    bool IsDisposed() const override { return disposed_; }

private:
    std::function<void()> action_;
    bool disposed_ = false;
};

inline Disposable MakeDisposable(std::function<void()> action) {
    return std::make_shared<ActionDisposable>(std::move(action));
}
// A subscription that has already ended.
inline Disposable EmptyDisposable() {
    auto d = MakeDisposable(nullptr);
    d->Dispose();
    return d;
}

// Holds a disposable that may arrive after the subscription already wants to end.
class SingleAssignmentDisposable final : public IDisposable {
public:
    void Set(Disposable d) {
        if (disposed_) {
            if (d) d->Dispose();
            return;
        }
        inner_ = std::move(d);
    }
    void Dispose() override {
        if (disposed_) return;
        disposed_ = true;
        if (auto d = std::move(inner_)) d->Dispose();
    }
    bool IsDisposed() const override { return disposed_; }

private:
    Disposable inner_;
    bool disposed_ = false;
};

class CompositeDisposable final : public IDisposable {
public:
    CompositeDisposable() = default;
    ~CompositeDisposable() override { Dispose(); }
    void Add(Disposable d);
    // Disposes every item and stays usable (unlike Dispose, later additions are kept).
    void Clear();
    void Dispose() override;
    bool IsDisposed() const override { return disposed_; }
    size_t Count() const { return items_.size(); }

private:
    std::vector<Disposable> items_;
    bool disposed_ = false;
};

}  // namespace Engine::Rx
