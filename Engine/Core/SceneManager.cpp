/*
 * Swaps scenes by running registered builders and telling subscribers before and after. A queued
 * request waits in one pending name until ProcessPendingLoad hands it to LoadSceneNow, where the
 * swap happens. Subscribers share one list, split by a flag.
 */
#include "Engine/Core/SceneManager.h"

#include <algorithm>

#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

void SceneManager::RegisterScene(const std::string& name, Builder builder) { builders_[name] = std::move(builder); }

void SceneManager::LoadScene(const std::string& name) {
    if (!HasScene(name)) {
        Log::Error("scene not found: " + name);
        return;
    }
    pending_ = name;
}

void SceneManager::LoadSceneNow(const std::string& name) {
    if (!HasScene(name)) {
        Log::Error("scene not found: " + name);
        return;
    }
    // Cleared before any callback or the builder runs, so a load they queue survives for the next
    // ProcessPendingLoad.
    pending_.clear();
    if (!active_.empty()) Notify(false, active_);
    runtime_.DestroySceneObjects();
    active_ = name;
    // A copy, so a builder that registers its own name again does not replace the function being
    // run.
    Builder builder = builders_[name];
    builder();
    Notify(true, name);
}

void SceneManager::ProcessPendingLoad() {
    if (pending_.empty()) return;
    // LoadSceneNow clears pending_, so it needs its own copy of the name.
    std::string name = pending_;
    pending_.clear();
    LoadSceneNow(name);
}

SceneManager::CallbackId SceneManager::OnSceneLoaded(LoadedCallback cb) {
    callbacks_.push_back({nextId_, true, std::move(cb)});
    return nextId_++;
}

SceneManager::CallbackId SceneManager::OnSceneUnloading(LoadedCallback cb) {
    callbacks_.push_back({nextId_, false, std::move(cb)});
    return nextId_++;
}

void SceneManager::Unsubscribe(CallbackId id) {
    for (auto& e : callbacks_) {
        // Only blanked: erasing would shift the indices a running Notify walks.
        if (e.id == id) e.cb = nullptr;
    }
}

void SceneManager::Notify(bool loaded, const std::string& name) {
    size_t n = callbacks_.size();
    ++notifying_;
    for (size_t i = 0; i < n; ++i) {
        if (callbacks_[i].loaded != loaded || !callbacks_[i].cb) continue;
        // The callback may subscribe and reallocate the list, or unsubscribe itself; the copy
        // outlives both.
        auto cb = callbacks_[i].cb;
        cb(name);
    }
    if (--notifying_ > 0) return;
    callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(), [](const Entry& e) { return !e.cb; }),
                     callbacks_.end());
}

}  // namespace Engine
