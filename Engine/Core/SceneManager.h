// Scenes by name: the game registers a builder per scene; LoadScene replaces the current
// scene at the end of the frame (objects marked DontDestroyOnLoad stay) and then notifies.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Engine {

class Runtime;

class SceneManager {
public:
    using Builder = std::function<void()>;
    using LoadedCallback = std::function<void(const std::string& sceneName)>;

    explicit SceneManager(Runtime& runtime) : runtime_(runtime) {}

    void RegisterScene(const std::string& name, Builder builder);
    bool HasScene(const std::string& name) const { return builders_.count(name) != 0; }
    // Queues a load for the end of the current frame; the last request of a frame wins.
    // An unknown name is logged and ignored.
    void LoadScene(const std::string& name);
    // Loads at once (before the first frame, or from tools and tests).
    void LoadSceneNow(const std::string& name);
    const std::string& ActiveSceneName() const { return active_; }
    bool HasPendingLoad() const { return !pending_.empty(); }

    using CallbackId = uint64_t;
    // Safe to unsubscribe from inside the callback.
    CallbackId OnSceneLoaded(LoadedCallback cb);
    CallbackId OnSceneUnloading(LoadedCallback cb);
    void Unsubscribe(CallbackId id);

    // Called by the runtime at the end of a frame.
    void ProcessPendingLoad();

private:
    struct Entry {
        CallbackId id;
        bool loaded;  // loaded or unloading list
        LoadedCallback cb;
    };
    void Notify(bool loaded, const std::string& name);

    Runtime& runtime_;
    std::map<std::string, Builder> builders_;
    std::string active_;
    std::string pending_;
    std::vector<Entry> callbacks_;
    CallbackId nextId_ = 1;
    int notifying_ = 0;  // nested notifications (a callback that loads at once) compact only at the end
};

}  // namespace Engine
