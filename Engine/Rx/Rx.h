// Reactive streams on the engine's clocks: ObservableValue<T>, EventStream<T> (a subject),
// Observable<T> with the operators the game uses, timers on scaled (or unscaled) game time,
// per-frame / per-step / per-late-frame streams, and lifetimes bound to components.
// Everything runs on the main thread; subscribing, disposing and emitting from inside a
// notification are safe. Time-based operators stand still while the time scale is 0.
#pragma once
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Rx/Disposable.h"

namespace Engine::Rx {

struct Unit {
    friend bool operator==(const Unit&, const Unit&) { return true; }
};

template <class T>
struct Observer {
    std::function<void(const T&)> onNext;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onCompleted;
    void Next(const T& v) const { if (onNext) onNext(v); }
    void Error(std::exception_ptr e) const { if (onError) onError(e); }
    void Completed() const { if (onCompleted) onCompleted(); }
};
template <class T> using ObserverPtr = std::shared_ptr<Observer<T>>;

enum class TimeBase { Scaled, Unscaled };

// Scheduling on the current runtime's clocks (implemented in Rx.cpp).
namespace Scheduler {
// Calls fn in the FrameStreams phase of the first frame whose game time reaches now + seconds
// (the same frame for a 0 delay asked before that phase, else the next).
Disposable Schedule(double seconds, TimeBase base, std::function<void()> fn);
// Calls fn in the FrameStreams phase after `frames` further frames (0: this frame's pass).
Disposable ScheduleFrames(int frames, std::function<void()> fn);
Disposable OnEveryUpdate(std::function<void()> fn);
Disposable OnEveryFixedUpdate(std::function<void()> fn);
Disposable OnEveryLateUpdate(std::function<void()> fn);
int64_t FrameCount();
}  // namespace Scheduler

template <class T>
class Observable {
public:
    using SubscribeFn = std::function<Disposable(ObserverPtr<T>)>;
    Observable() = default;
    explicit Observable(SubscribeFn fn) : subscribe_(std::move(fn)) {}

    Disposable Subscribe(ObserverPtr<T> observer) const {
        if (!subscribe_) return EmptyDisposable();
        return subscribe_(std::move(observer));
    }
    Disposable Subscribe(std::function<void(const T&)> onNext) const {
        return Subscribe(std::make_shared<Observer<T>>(Observer<T>{std::move(onNext), nullptr, nullptr}));
    }
    Disposable Subscribe(std::function<void(const T&)> onNext, std::function<void()> onCompleted) const {
        return Subscribe(std::make_shared<Observer<T>>(Observer<T>{std::move(onNext), nullptr, std::move(onCompleted)}));
    }
    Disposable Subscribe(std::function<void(const T&)> onNext, std::function<void(std::exception_ptr)> onError,
                         std::function<void()> onCompleted) const {
        return Subscribe(std::make_shared<Observer<T>>(
            Observer<T>{std::move(onNext), std::move(onError), std::move(onCompleted)}));
    }

    // ---- operators ----
    Observable<T> Where(std::function<bool(const T&)> pred) const {
        auto src = *this;
        return Observable<T>([src, pred](ObserverPtr<T> down) {
            return src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, pred](const T& v) { if (pred(v)) down->Next(v); },
                [down](std::exception_ptr e) { down->Error(e); }, [down] { down->Completed(); }}));
        });
    }

    template <class F, class R = std::decay_t<std::invoke_result_t<F, const T&>>>
    Observable<R> Select(F f) const {
        auto src = *this;
        return Observable<R>([src, f](ObserverPtr<R> down) {
            return src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, f](const T& v) { down->Next(f(v)); }, [down](std::exception_ptr e) { down->Error(e); },
                [down] { down->Completed(); }}));
        });
    }
    Observable<Unit> AsUnitObservable() const { return Select([](const T&) { return Unit{}; }); }

    // Passes `count` values then completes and leaves the source.
    Observable<T> Take(int count) const {
        auto src = *this;
        return Observable<T>([src, count](ObserverPtr<T> down) -> Disposable {
            if (count <= 0) {
                down->Completed();
                return EmptyDisposable();
            }
            auto upstream = std::make_shared<SingleAssignmentDisposable>();
            auto left = std::make_shared<int>(count);
            upstream->Set(src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, left, upstream](const T& v) {
                    if (*left <= 0) return;
                    --*left;
                    down->Next(v);
                    if (*left == 0) {
                        upstream->Dispose();
                        down->Completed();
                    }
                },
                [down, left](std::exception_ptr e) { if (*left > 0) down->Error(e); },
                [down, left] { if (*left > 0) { *left = 0; down->Completed(); } }})));
            return upstream;
        });
    }
    Observable<T> First() const { return Take(1); }
    Observable<T> First(std::function<bool(const T&)> pred) const { return Where(std::move(pred)).Take(1); }

    Observable<T> TakeWhile(std::function<bool(const T&)> pred) const {
        auto src = *this;
        return Observable<T>([src, pred](ObserverPtr<T> down) -> Disposable {
            auto upstream = std::make_shared<SingleAssignmentDisposable>();
            auto done = std::make_shared<bool>(false);
            upstream->Set(src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, pred, done, upstream](const T& v) {
                    if (*done) return;
                    if (pred(v)) {
                        down->Next(v);
                    } else {
                        *done = true;
                        upstream->Dispose();
                        down->Completed();
                    }
                },
                [down, done](std::exception_ptr e) { if (!*done) down->Error(e); },
                [down, done] { if (!*done) { *done = true; down->Completed(); } }})));
            return upstream;
        });
    }

    Observable<T> Skip(int count) const {
        auto src = *this;
        return Observable<T>([src, count](ObserverPtr<T> down) {
            auto left = std::make_shared<int>(count);
            return src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, left](const T& v) {
                    if (*left > 0) { --*left; return; }
                    down->Next(v);
                },
                [down](std::exception_ptr e) { down->Error(e); }, [down] { down->Completed(); }}));
        });
    }

    Observable<T> DistinctUntilChanged() const {
        auto src = *this;
        return Observable<T>([src](ObserverPtr<T> down) {
            auto last = std::make_shared<std::optional<T>>();
            return src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, last](const T& v) {
                    if (*last && **last == v) return;
                    *last = v;
                    down->Next(v);
                },
                [down](std::exception_ptr e) { down->Error(e); }, [down] { down->Completed(); }}));
        });
    }

    // Shifts each value (and the completion) by `seconds` of game time.
    Observable<T> Delay(double seconds, TimeBase base = TimeBase::Scaled) const {
        auto src = *this;
        return Observable<T>([src, seconds, base](ObserverPtr<T> down) -> Disposable {
            auto all = std::make_shared<CompositeDisposable>();
            all->Add(src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, seconds, base, all](const T& v) {
                    all->Add(Scheduler::Schedule(seconds, base, [down, v] { down->Next(v); }));
                },
                [down](std::exception_ptr e) { down->Error(e); },
                [down, seconds, base, all] {
                    all->Add(Scheduler::Schedule(seconds, base, [down] { down->Completed(); }));
                }})));
            return all;
        });
    }

    // Lets the first value through, then drops values for the next frames - 1 frames:
    // a value at frame F passes, F+1 .. F+frames-1 are dropped, F+frames passes.
    Observable<T> ThrottleFirstFrame(int frames) const {
        auto src = *this;
        return Observable<T>([src, frames](ObserverPtr<T> down) {
            auto openAt = std::make_shared<int64_t>(INT64_MIN);
            return src.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                [down, frames, openAt](const T& v) {
                    int64_t now = Scheduler::FrameCount();
                    if (now < *openAt) return;
                    *openAt = now + frames;
                    down->Next(v);
                },
                [down](std::exception_ptr e) { down->Error(e); }, [down] { down->Completed(); }}));
        });
    }

    // Runs fn for each value before passing it on.
    Observable<T> Do(std::function<void(const T&)> fn) const {
        return Select([fn](const T& v) { fn(v); return v; });
    }

    // ---- factories ----
    static Observable<T> Return(T value) {
        return Observable<T>([value](ObserverPtr<T> down) {
            down->Next(value);
            down->Completed();
            return EmptyDisposable();
        });
    }
    static Observable<T> Empty() {
        return Observable<T>([](ObserverPtr<T> down) {
            down->Completed();
            return EmptyDisposable();
        });
    }
    static Observable<T> Never() {
        return Observable<T>([](ObserverPtr<T>) { return MakeDisposable(nullptr); });
    }
    static Observable<T> Merge(std::vector<Observable<T>> sources) {
        return Observable<T>([sources](ObserverPtr<T> down) -> Disposable {
            auto all = std::make_shared<CompositeDisposable>();
            auto left = std::make_shared<size_t>(sources.size());
            for (auto& s : sources) {
                all->Add(s.Subscribe(std::make_shared<Observer<T>>(Observer<T>{
                    [down](const T& v) { down->Next(v); }, [down](std::exception_ptr e) { down->Error(e); },
                    [down, left] { if (--*left == 0) down->Completed(); }})));
            }
            return all;
        });
    }

private:
    SubscribeFn subscribe_;
};

// A hot stream pushed to its current subscribers (a subject). After OnCompleted new
// subscribers are completed at once; after Dispose everything is a no-op.
template <class T>
class EventStream {
public:
    EventStream() : state_(std::make_shared<State>()) {}
    ~EventStream() = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    void OnNext(const T& value) {
        auto s = state_;
        if (s->disposed || s->completed) return;
        auto snapshot = s->observers;
        for (auto& o : snapshot) {
            if (o->active) o->observer->Next(value);
        }
    }
    void OnError(std::exception_ptr e) {
        auto s = state_;
        if (s->disposed || s->completed) return;
        s->completed = true;
        auto snapshot = std::move(s->observers);
        s->observers.clear();
        for (auto& o : snapshot) {
            if (o->active) o->observer->Error(e);
        }
    }
    void OnCompleted() {
        auto s = state_;
        if (s->disposed || s->completed) return;
        s->completed = true;
        auto snapshot = std::move(s->observers);
        s->observers.clear();
        for (auto& o : snapshot) {
            if (o->active) o->observer->Completed();
        }
    }
    void Dispose() {
        state_->disposed = true;
        for (auto& o : state_->observers) o->active = false;
        state_->observers.clear();
    }
    bool HasObservers() const { return !state_->observers.empty(); }
    bool IsCompleted() const { return state_->completed; }

    Observable<T> AsObservable() const {
        std::weak_ptr<State> weak = state_;
        return Observable<T>([weak](ObserverPtr<T> observer) -> Disposable {
            auto s = weak.lock();
            if (!s || s->disposed) return EmptyDisposable();
            if (s->completed) {
                observer->Completed();
                return EmptyDisposable();
            }
            auto node = std::make_shared<Node>(Node{std::move(observer), true});
            s->observers.push_back(node);
            std::weak_ptr<State> w = s;
            return MakeDisposable([w, node] {
                node->active = false;
                if (auto st = w.lock()) {
                    auto& v = st->observers;
                    v.erase(std::remove(v.begin(), v.end(), node), v.end());
                }
            });
        });
    }
    template <class... A> Disposable Subscribe(A&&... a) const { return AsObservable().Subscribe(std::forward<A>(a)...); }

private:
    struct Node {
        ObserverPtr<T> observer;
        bool active;
    };
    struct State {
        std::vector<std::shared_ptr<Node>> observers;
        bool completed = false;
        bool disposed = false;
    };
    std::shared_ptr<State> state_;
};

// A value holder: a new subscriber receives the current value at once; setting the value it
// already holds notifies nobody. A nested set inside a notification notifies at once; the outer
// notification then carries on with the value it started with.
template <class T>
class ObservableValue {
public:
    ObservableValue() = default;
    explicit ObservableValue(T initial) : value_(std::move(initial)) {}
    ObservableValue(const ObservableValue&) = delete;
    ObservableValue& operator=(const ObservableValue&) = delete;

    const T& Value() const { return value_; }
    void SetValue(const T& v) {
        if (value_ == v) return;
        SetValueAndForceNotify(v);
    }
    void SetValueAndForceNotify(const T& v) {
        value_ = v;
        T copy = value_;
        stream_.OnNext(copy);
    }
    // Changes the value without telling anyone (resets between runs).
    void SetValueSilently(const T& v) { value_ = v; }

    Observable<T> AsObservable() const {
        const ObservableValue* self = this;
        auto inner = stream_.AsObservable();
        auto alive = alive_;
        return Observable<T>([self, inner, alive](ObserverPtr<T> observer) -> Disposable {
            if (!*alive) return EmptyDisposable();
            auto d = inner.Subscribe(observer);
            // A copy, as for every notification: the subscriber may set the value from inside.
            T current = self->value_;
            observer->Next(current);
            return d;
        });
    }
    template <class... A> Disposable Subscribe(A&&... a) const { return AsObservable().Subscribe(std::forward<A>(a)...); }
    // Only later changes, without the current value at subscription.
    Observable<T> Changes() const { return stream_.AsObservable(); }
    bool HasObservers() const { return stream_.HasObservers(); }
    ~ObservableValue() {
        *alive_ = false;
        stream_.Dispose();
    }

private:
    T value_{};
    EventStream<T> stream_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A list that reports its element count after every change (nothing at subscription).
template <class T>
class ReactiveList {
public:
    void Add(T item) {
        items_.push_back(std::move(item));
        count_.OnNext(static_cast<int>(items_.size()));
    }
    bool Remove(const T& item) {
        auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end()) return false;
        items_.erase(it);
        count_.OnNext(static_cast<int>(items_.size()));
        return true;
    }
    void RemoveAt(size_t i) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        count_.OnNext(static_cast<int>(items_.size()));
    }
    void Clear() {
        items_.clear();
        count_.OnNext(0);
    }
    size_t Count() const { return items_.size(); }
    const T& operator[](size_t i) const { return items_[i]; }
    T& operator[](size_t i) { return items_[i]; }
    const std::vector<T>& Items() const { return items_; }
    Observable<int> ObserveCountChanged() const { return count_.AsObservable(); }

private:
    std::vector<T> items_;
    EventStream<int> count_;
};

// ---- time and loop streams ----
// Emits once after `seconds` of game time, then completes.
Observable<int64_t> Timer(double seconds, TimeBase base = TimeBase::Scaled);
// Emits 0, 1, 2, ... every `period` seconds, the first after `due` seconds.
Observable<int64_t> Timer(double due, double period, TimeBase base = TimeBase::Scaled);
// Emits every `period` seconds, the first after one period.
Observable<int64_t> Interval(double period, TimeBase base = TimeBase::Scaled);
Observable<int64_t> EveryUpdate();
Observable<int64_t> EveryFixedUpdate();
Observable<int64_t> EveryLateUpdate();
// Emits once after n frames / after the given seconds; cancelled when the component is destroyed.
Observable<Unit> DelayFrame(Component* component, int frames);
Observable<Unit> DelayTime(Component* component, double seconds, TimeBase base = TimeBase::Scaled);

// Ends the subscription when the component is destroyed, on its own or with its object: right
// after the component's OnDestroy, so from then on none of its callbacks run. A component already
// destroyed (or marked for it) ends the subscription at once. Returns it for chaining.
Disposable AddTo(Disposable d, Component* component);
Disposable AddTo(Disposable d, CompositeDisposable& collection);

}  // namespace Engine::Rx
