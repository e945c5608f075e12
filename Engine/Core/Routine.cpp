#include "Engine/Core/Routine.h"

#include <unordered_map>

#include "Engine/Core/Component.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

bool Routine::await_suspend(Coro::coroutine_handle<promise_type> parent) {
    Runtime* rt = Runtime::Current();
    RoutineState* parentState = parent.promise().state;
    RoutineState* child = rt->CreateRoutine(parentState->owner.Get(), std::move(*this));
    if (!child) return false;
    child->parent = parentState;
    parentState->child = child;
    // The parent waits for the child only once the child has suspended: a child that ends during
    // this first run must not resume the parent from inside this call (it goes on by returning).
    rt->ResumeRoutine(child);
    if (parentState->done) return true;  // stopped meanwhile: stay suspended until freed
    if (child->done) return false;       // finished at once: the parent goes on without suspending
    parentState->wait = RoutineWait::Child;
    return true;
}

void NextFrame::await_suspend(Routine::Handle h) const { h.promise().state->wait = RoutineWait::Frame; }

void NextFixedStep::await_suspend(Routine::Handle h) const { h.promise().state->wait = RoutineWait::FixedStep; }

void WaitSeconds::await_suspend(Routine::Handle h) const {
    RoutineState* s = h.promise().state;
    Clock& c = Runtime::Current()->clock();
    s->wait = unscaled ? RoutineWait::UnscaledSeconds : RoutineWait::Seconds;
    s->resumeAtTicks = (unscaled ? c.unscaledTicks : c.scaledTicks) + SecondsToTicks(seconds);
}

namespace {
// Predicates of WaitUntil awaiters between construction and suspension (main thread only).
std::unordered_map<uint64_t, std::function<bool()>>& ParkedPredicates() {
    static std::unordered_map<uint64_t, std::function<bool()>> parked;
    return parked;
}
uint64_t g_nextPredicateKey = 1;
}  // namespace

WaitUntil::WaitUntil(std::function<bool()> predicate) : key(g_nextPredicateKey++) {
    ParkedPredicates().emplace(key, std::move(predicate));
}

bool WaitUntil::await_ready() const {
    auto& parked = ParkedPredicates();
    auto it = parked.find(key);
    if (it == parked.end()) return true;
    if (it->second && !it->second()) return false;
    parked.erase(it);
    return true;
}

void WaitUntil::await_suspend(Routine::Handle h) const {
    RoutineState* s = h.promise().state;
    s->wait = RoutineWait::Until;
    auto& parked = ParkedPredicates();
    auto it = parked.find(key);
    if (it != parked.end()) {
        s->until = std::move(it->second);
        parked.erase(it);
    }
}

}  // namespace Engine
