/*
 * Lets any thread hand work to a runtime that may already be shutting down. Handles made for one
 * runtime share the State held by its QueueGate service, and shared ownership keeps that State
 * alive after the gate is destroyed, so a late caller finds a null runtime pointer rather than a
 * dangling one.
 */
#include "Common/Ads/MainThreadQueue.h"

#include <mutex>
#include <thread>

#include "Engine/Core/Runtime.h"

namespace Mirth {

struct MainThreadQueue::State {
    std::mutex mutex;
    Engine::Runtime* runtime = nullptr;
    std::thread::id mainThread;
};

namespace {
// Lives as a service of the runtime: its destruction (with the runtime) closes the queue.
class QueueGate final : public Engine::Service {
public:
    explicit QueueGate(Engine::Runtime& runtime) : state(std::make_shared<MainThreadQueue::State>()) {
        state->runtime = &runtime;
        // Whichever thread builds the gate counts as the main thread from then on.
        state->mainThread = std::this_thread::get_id();
    }
    ~QueueGate() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->runtime = nullptr;
    }
    std::shared_ptr<MainThreadQueue::State> state;
};
}  // namespace

MainThreadQueue MainThreadQueue::ForCurrentRuntime() {
    Engine::Runtime* rt = Engine::Runtime::Current();
    return rt ? For(*rt) : MainThreadQueue();
}

MainThreadQueue MainThreadQueue::For(Engine::Runtime& runtime) {
    return MainThreadQueue(runtime.GetService<QueueGate>().state);
}

bool MainThreadQueue::Post(std::function<void()> fn) const {
    if (!state_) return false;
    // The lock stays held through the runtime's own Post, so the gate's destructor cannot clear
    // the pointer between the check and the call.
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->runtime) return false;
    state_->runtime->Post(std::move(fn));
    return true;
}

bool MainThreadQueue::RunOnMain(std::function<void()> fn) const {
    // IsMainThread has released the mutex by the time fn runs, so fn may post through the same
    // handle without deadlocking.
    if (IsMainThread()) {
        if (fn) fn();
        return true;
    }
    return Post(std::move(fn));
}

bool MainThreadQueue::IsMainThread() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->runtime && state_->mainThread == std::this_thread::get_id();
}

bool MainThreadQueue::IsAlive() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->runtime != nullptr;
}

}  // namespace Mirth
