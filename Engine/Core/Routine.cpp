#include "Engine/Core/Routine.h"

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

bool Routine::await_suspend(std::coroutine_handle<promise_type> parent) {
    Runtime* rt = Runtime::Current();
    RoutineState* parentState = parent.promise().state;
    RoutineState* child = rt->CreateRoutine(parentState->owner.Get(), std::move(*this));
    if (!child) return false;
    child->parent = parentState;
    parentState->child = child;
    parentState->wait = RoutineWait::Child;
    rt->ResumeRoutine(child);
    // A child that finished at once lets the parent go on without suspending.
    return !child->done;
}

void NextFrame::await_suspend(Routine::Handle h) const { h.promise().state->wait = RoutineWait::Frame; }

void NextFixedStep::await_suspend(Routine::Handle h) const { h.promise().state->wait = RoutineWait::FixedStep; }

void WaitSeconds::await_suspend(Routine::Handle h) const {
    RoutineState* s = h.promise().state;
    Clock& c = Runtime::Current()->clock();
    s->wait = unscaled ? RoutineWait::UnscaledSeconds : RoutineWait::Seconds;
    s->resumeAtTicks = (unscaled ? c.unscaledTicks : c.scaledTicks) + SecondsToTicks(seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) const {
    RoutineState* s = h.promise().state;
    s->wait = RoutineWait::Until;
    s->until = predicate;
}

}  // namespace Engine
