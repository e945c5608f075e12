// A handle to a runtime's main-thread job queue that any thread may hold and post through, even
// after the runtime is gone (the job is then dropped). Services whose callbacks arrive on their
// own threads use it to bring them back to the main thread.
#pragma once
#include <functional>
#include <memory>

namespace Engine {
class Runtime;
}

namespace Mirth {

class MainThreadQueue {
public:
    // No runtime: Post drops every job and IsMainThread is false.
    MainThreadQueue() = default;
    // The queue of the current runtime; call on its main thread. Empty when there is no runtime.
    static MainThreadQueue ForCurrentRuntime();
    static MainThreadQueue For(Engine::Runtime& runtime);

    // Any thread: runs fn on the main thread at the start of the next frame. False (fn dropped)
    // when the runtime has been destroyed.
    bool Post(std::function<void()> fn) const;
    // Any thread: runs fn now when called on the main thread, else posts it.
    bool RunOnMain(std::function<void()> fn) const;
    bool IsMainThread() const;
    bool IsAlive() const;
    // Whether this handle was made for a runtime at all (it may have ended since).
    bool HadRuntime() const { return state_ != nullptr; }

    struct State;

private:
    explicit MainThreadQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace Mirth
