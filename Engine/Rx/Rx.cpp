/*
 * Runs delayed calls and repeating loop callbacks for the current runtime and turns them into
 * observable streams. A per-runtime service owns both kinds of entry in lists, and its hooks run
 * them in the frame, fixed-step and late phases, with timers going ahead of the update callbacks.
 * Subscribing to a stream adds an entry, and the disposable handed back cancels it through a weak
 * pointer. Subscriptions bound to a component collect in a listener attached to that component,
 * which disposes them when it is destroyed. A runtime must be current when a call is scheduled.
 */
#include "Engine/Rx/Rx.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"

namespace Engine::Rx {

// A null handle is ignored. One that arrives after the collection was disposed is ended at once,
// so a late subscription cannot outlive its owner.
void CompositeDisposable::Add(Disposable d) {
    if (!d) return;
    if (disposed_) {
        d->Dispose();
        return;
    }
    // Drop ended subscriptions now and then so long-lived collections stay small.
    if (items_.size() >= 64 && items_.size() % 64 == 0) {
        // The sweep looks at the size on entry: at 64 with 10 ended items the list shrinks to 54
        // and then grows to 55. With none ended it becomes 65, and the next sweep comes at 128.
        items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Disposable& x) { return x->IsDisposed(); }),
                     items_.end());
    }
    items_.push_back(std::move(d));
}

void CompositeDisposable::Clear() {
    // The items move to a local list first, because a Dispose call may add to this same collection
    // or clear it, which would invalidate the loop's iterators.
    auto items = std::move(items_);
    items_.clear();
    for (auto& d : items) d->Dispose();
}

void CompositeDisposable::Dispose() {
    if (disposed_) return;
    // Set before Clear() so that a nested Dispose() returns at once and an Add() made during the
    // teardown ends its argument instead of storing it.
    disposed_ = true;
    Clear();
}

namespace {

// A pending call. `due` is a frame number when byFrames is set and otherwise a tick count on the
// clock chosen by `base`; `seq` breaks ties. `cancelled` also marks a call that has already been
// run.
struct TimerEntry {
    int64_t due = 0;
    uint64_t seq = 0;
    TimeBase base = TimeBase::Scaled;
    bool byFrames = false;
    std::function<void()> fn;
    bool cancelled = false;
};

// A scheduled call's subscription: ended once the call has run or was cancelled, so collections
// that keep subscriptions (a long-lived component's AddTo list) can drop it.
class TimerDisposable final : public IDisposable {
public:
    explicit TimerDisposable(std::weak_ptr<TimerEntry> entry) : entry_(std::move(entry)) {}
    void Dispose() override {
        if (disposed_) return;
        disposed_ = true;
        // The lock fails once the scheduler has swept the entry. Clearing fn releases whatever the
        // callback captured now rather than at the next sweep.
        if (auto x = entry_.lock()) {
            x->cancelled = true;
            x->fn = nullptr;
        }
    }
    bool IsDisposed() const override {
        if (disposed_) return true;
        auto x = entry_.lock();
        return !x || x->cancelled;
    }

private:
    std::weak_ptr<TimerEntry> entry_;
    bool disposed_ = false;
};

struct LoopEntry {
    std::function<void()> fn;
    bool cancelled = false;
};

// Timers and loop streams of one runtime, run in the engine's stream phases.
class RxScheduler final : public Service {
public:
    explicit RxScheduler(Runtime& rt) : rt_(rt) {
        hooks_.push_back(rt.AddHook(Phase::FrameStreams, 0, [this] { RunFrame(); }));
        hooks_.push_back(rt.AddHook(Phase::FixedStreams, 0, [this] { RunLoop(fixed_); }));
        hooks_.push_back(rt.AddHook(Phase::LateStreams, 0, [this] { RunLoop(late_); }));
    }

    // `due` is an absolute time or frame number, not a delay, so callers add the current clock
    // first. The caller's disposable holds a weak pointer, so dropping it does not cancel the
    // call; Dispose() does.
    Disposable Add(int64_t due, TimeBase base, bool byFrames, std::function<void()> fn) {
        auto e = std::make_shared<TimerEntry>();
        e->due = due;
        e->seq = nextSeq_++;
        e->base = base;
        e->byFrames = byFrames;
        e->fn = std::move(fn);
        timers_.push_back(e);
        return std::make_shared<TimerDisposable>(e);
    }

    Disposable AddLoop(std::vector<std::shared_ptr<LoopEntry>>& list, std::function<void()> fn) {
        auto e = std::make_shared<LoopEntry>();
        e->fn = std::move(fn);
        list.push_back(e);
        std::weak_ptr<LoopEntry> w = e;
        return MakeDisposable([w] {
            if (auto x = w.lock()) {
                x->cancelled = true;
                x->fn = nullptr;
            }
        });
    }

    std::vector<std::shared_ptr<LoopEntry>> update_, fixed_, late_;

private:
    void RunFrame() {
        RunTimers();
        RunLoop(update_);
    }

    // Each pass collects what is due, fires it and looks again, so a zero-delay call made by a
    // callback still runs in this frame. The cap of eight passes keeps a callback that reschedules
    // itself without delay from hanging the frame; what is left waits for the next one.
    void RunTimers() {
        const Clock& c = rt_.clock();
        // Due timers fire in (due, creation) order; timers added while firing wait for the next pass
        // unless they are due already.
        for (int pass = 0; pass < 8; ++pass) {
            std::vector<std::shared_ptr<TimerEntry>> due;
            for (auto& t : timers_) {
                if (t->cancelled) continue;
                int64_t now = t->byFrames ? c.frameCount : (t->base == TimeBase::Scaled ? c.scaledTicks : c.unscaledTicks);
                if (now >= t->due) due.push_back(t);
            }
            if (due.empty()) break;
            std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) {
                return a->due != b->due ? a->due < b->due : a->seq < b->seq;
            });
            for (auto& t : due) {
                if (t->cancelled) continue;
                // Marked and emptied before the call, so a callback that disposes its own timer
                // does not destroy the function being executed: that lives in the local until it
                // returns.
                t->cancelled = true;
                auto fn = std::move(t->fn);
                t->fn = nullptr;
                if (fn) fn();
            }
            timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](auto& t) { return t->cancelled; }),
                          timers_.end());
        }
    }

    static void RunLoop(std::vector<std::shared_ptr<LoopEntry>>& list) {
        // The length is fixed up front, so a callback added during this run waits for the next
        // one. The entry and its function are copied because a callback may append to the list,
        // which can reallocate it, or dispose itself, which clears e->fn.
        size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            auto e = list[i];
            if (!e->cancelled && e->fn) {
                auto fn = e->fn;
                fn();
            }
        }
        list.erase(std::remove_if(list.begin(), list.end(), [](auto& e) { return e->cancelled; }), list.end());
    }

    Runtime& rt_;
    std::vector<Runtime::HookId> hooks_;
    std::vector<std::shared_ptr<TimerEntry>> timers_;
    uint64_t nextSeq_ = 1;
};

RxScheduler& Sched() { return Runtime::Current()->GetService<RxScheduler>(); }

// The subscriptions bound to one component; they end when it is destroyed.
class BoundSubscriptions final : public ComponentDestroyListener {
public:
    CompositeDisposable disposables;
    void OnComponentDestroyed() override { disposables.Dispose(); }
};

}  // namespace

namespace Scheduler {
Disposable Schedule(double seconds, TimeBase base, std::function<void()> fn) {
    const Clock& c = Runtime::Current()->clock();
    int64_t now = base == TimeBase::Scaled ? c.scaledTicks : c.unscaledTicks;
    // Inside a fixed step the delay counts from the step's own time. If the step is at tick 100
    // while the scaled clock shows 130, a delay of 50 ticks falls due at 150, not 180.
    if (base == TimeBase::Scaled && c.inFixedStep) now = c.fixedTicks;
    return Sched().Add(now + SecondsToTicks(seconds < 0 ? 0 : seconds), base, false, std::move(fn));
}
Disposable ScheduleFrames(int frames, std::function<void()> fn) {
    return Sched().Add(Runtime::Current()->clock().frameCount + (frames < 0 ? 0 : frames), TimeBase::Unscaled, true,
                       std::move(fn));
}
Disposable OnEveryUpdate(std::function<void()> fn) { return Sched().AddLoop(Sched().update_, std::move(fn)); }
Disposable OnEveryFixedUpdate(std::function<void()> fn) { return Sched().AddLoop(Sched().fixed_, std::move(fn)); }
Disposable OnEveryLateUpdate(std::function<void()> fn) { return Sched().AddLoop(Sched().late_, std::move(fn)); }
int64_t FrameCount() { return Runtime::Current()->clock().frameCount; }
}  // namespace Scheduler

Observable<int64_t> Timer(double seconds, TimeBase base) {
    return Observable<int64_t>([seconds, base](ObserverPtr<int64_t> down) {
        return Scheduler::Schedule(seconds, base, [down] {
            down->Next(0);
            down->Completed();
        });
    });
}

Observable<int64_t> Timer(double due, double period, TimeBase base) {
    return Observable<int64_t>([due, period, base](ObserverPtr<int64_t> down) -> Disposable {
        // Repeats by arming one single-shot call after another. The pending call holds a shared
        // pointer to the ticker, so it goes on ticking even when the subscriber drops its
        // disposable without disposing it.
        struct Ticker : std::enable_shared_from_this<Ticker> {
            ObserverPtr<int64_t> down;
            double period;
            TimeBase base;
            int64_t index = 0;
            int64_t nextDue = 0;  // ticks, so periods never drift
            SingleAssignmentDisposable current;
            bool stopped = false;
            void Arm(int64_t dueTicks) {
                nextDue = dueTicks;
                auto self = shared_from_this();
                const Clock& c = Runtime::Current()->clock();
                // The same "now" as Schedule's, so a timer started inside a fixed step is not late.
                int64_t now = base == TimeBase::Scaled ? (c.inFixedStep ? c.fixedTicks : c.scaledTicks) : c.unscaledTicks;
                // A due time already past gives a negative delay, which Schedule raises to 0, so
                // missed periods catch up within the same RunTimers. With the first due time and
                // the period both at 100 ticks and a frame that reaches 350, three passes emit 0,
                // 1 and 2, and the next call waits for 400.
                auto d = Scheduler::Schedule(TicksToSeconds(dueTicks - now), base, [self] {
                    if (self->stopped) return;
                    self->down->Next(self->index++);
                    // Tested again because the subscriber may have disposed the stream from inside
                    // Next.
                    if (!self->stopped) self->Rearm();
                });
                holder = d;
            }
            // Counts from the previous due time, not from now, so lateness does not add up. The
            // minimum of one tick makes a zero period still advance.
            void Rearm() { Arm(nextDue + std::max<int64_t>(1, SecondsToTicks(period))); }
            Disposable holder;
        };
        auto t = std::make_shared<Ticker>();
        t->down = down;
        t->period = period;
        t->base = base;
        const Clock& c = Runtime::Current()->clock();
        int64_t now = base == TimeBase::Scaled ? (c.inFixedStep ? c.fixedTicks : c.scaledTicks) : c.unscaledTicks;
        t->Arm(now + SecondsToTicks(due));
        return MakeDisposable([t] {
            t->stopped = true;
            if (t->holder) t->holder->Dispose();
        });
    });
}

Observable<int64_t> Interval(double period, TimeBase base) { return Timer(period, period, base); }

namespace {
Observable<int64_t> LoopStream(Disposable (*add)(std::function<void()>)) {
    return Observable<int64_t>([add](ObserverPtr<int64_t> down) {
        return add([down] { down->Next(Scheduler::FrameCount()); });
    });
}
}  // namespace

Observable<int64_t> EveryUpdate() { return LoopStream(&Scheduler::OnEveryUpdate); }
Observable<int64_t> EveryFixedUpdate() { return LoopStream(&Scheduler::OnEveryFixedUpdate); }
Observable<int64_t> EveryLateUpdate() { return LoopStream(&Scheduler::OnEveryLateUpdate); }

Observable<Unit> DelayFrame(Component* component, int frames) {
    Handle<Component> owner(component);
    // The owner is checked at subscription, which may come long after the stream was built. A dead
    // owner yields neither a value nor a completion.
    return Observable<Unit>([owner, frames](ObserverPtr<Unit> down) -> Disposable {
        if (!owner.Alive()) return EmptyDisposable();
        auto d = Scheduler::ScheduleFrames(frames, [down] {
            down->Next(Unit{});
            down->Completed();
        });
        return AddTo(d, owner.Get());
    });
}

Observable<Unit> DelayTime(Component* component, double seconds, TimeBase base) {
    Handle<Component> owner(component);
    return Observable<Unit>([owner, seconds, base](ObserverPtr<Unit> down) -> Disposable {
        if (!owner.Alive()) return EmptyDisposable();
        auto d = Scheduler::Schedule(seconds, base, [down] {
            down->Next(Unit{});
            down->Completed();
        });
        return AddTo(d, owner.Get());
    });
}

Disposable AddTo(Disposable d, Component* component) {
    if (!d) return d;
    if (!component || component->IsMarkedForDestroy() || component->IsDestroyed() || !*component->AliveToken()) {
        d->Dispose();
        return d;
    }
    // The first binding installs the listener; later ones find it through the cast and share its
    // collection.
    auto* bound = dynamic_cast<BoundSubscriptions*>(component->destroyListener());
    if (!bound) {
        auto made = std::make_unique<BoundSubscriptions>();
        bound = made.get();
        component->SetDestroyListener(std::move(made));
    }
    bound->disposables.Add(d);
    return d;
}

Disposable AddTo(Disposable d, CompositeDisposable& collection) {
    collection.Add(d);
    return d;
}

}  // namespace Engine::Rx
