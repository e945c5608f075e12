// Coroutines owned by a component. A routine runs until its first await when started, then
// resumes in the loop: `co_await NextFrame{}`, `co_await NextFixedStep{}`,
// `co_await WaitSeconds{s}` (scaled, or unscaled), `co_await WaitUntil(pred)`, or
// `co_await AnotherRoutine()` (started at once, awaited to its end).
// It stops when its component is destroyed or its object deactivated.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "Engine/Core/Coroutine.h"
#include "Engine/Core/Object.h"

namespace Engine {

class Component;
struct RoutineState;
using RoutineId = uint64_t;

class Routine {
public:
    struct promise_type {
        RoutineState* state = nullptr;
        Routine get_return_object() { return Routine(Coro::coroutine_handle<promise_type>::from_promise(*this)); }
        Coro::suspend_always initial_suspend() noexcept { return {}; }
        Coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = Coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    // Awaiting a routine starts it as a child of the awaiting one.
    bool await_ready() const noexcept { return !handle_; }
    bool await_suspend(Coro::coroutine_handle<promise_type> parent);
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

enum class RoutineWait { None, Frame, FixedStep, Seconds, UnscaledSeconds, Until, Child };

struct RoutineState {
    RoutineId id = 0;
    Routine::Handle handle;
    Handle<Component> owner;
    RoutineWait wait = RoutineWait::None;
    int64_t resumeAtTicks = 0;
    int64_t startedFrame = 0;
    std::function<bool()> until;
    RoutineState* child = nullptr;
    RoutineState* parent = nullptr;
    bool done = false;
    bool running = false;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct NextFixedStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitSeconds {
    double seconds = 0.0;
    bool unscaled = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Waits until predicate() holds (checked once a frame). GCC 12 destroys some temporaries of a
// co_await expression twice: never write a capturing lambda inline in the co_await. Name it
// first (`auto loaded = [req] {...}; co_await WaitUntil(loaded);`) or name the awaiter.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> predicate);
    uint64_t key = 0;
    bool await_ready() const;
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

}  // namespace Engine
