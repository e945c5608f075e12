// The engine instance: objects, components, the clock, random streams, services, the scene
// manager, the main-thread job queue and the frame loop. Static helpers (Time, Random,
// GameObject::Create, Destroy, Assets::Load, ...) act on Runtime::Current(): the runtime running a
// frame, else the one made current by a CurrentScope, else the most recent live runtime.
// Engine/Core/Services.h says where each service lives.
//
// One frame:
//  1. jobs drained; BeginFrame hooks (input sampling)
//  2. each fixed step: pending Start; FixedUpdate (creation order); FixedStreams hooks;
//     Physics hooks (step, triggers, collisions); routines waiting for a step; AfterFixedStep hooks
//  3. pending Start; UIEvents hooks; Update; FrameStreams hooks (timers, delays); routines;
//     Tweens hooks; Animators hooks
//  4. LateUpdate; LateStreams hooks
//  5. destroy what was marked; 6. a requested scene load; EndOfFrame hooks; 7. Render hooks
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Routine.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Time.h"

namespace Engine {

class SceneManager;

enum class Phase {
    BeginFrame,
    FixedStreams,
    Physics,
    AfterFixedStep,
    UIEvents,
    FrameStreams,
    Tweens,
    Animators,
    LateStreams,
    EndOfFrame,
    Render,
    Count
};

// A per-runtime subsystem created on first use (physics world, tween manager, ...) and destroyed
// with the runtime after its objects, newest first: a service that needs another one in its
// destructor makes sure to reach it in its constructor. Engine/Core/Services.h lists them.
class Service {
public:
    virtual ~Service() = default;
};

struct RuntimeSettings {
    uint64_t seed = 1;
    int screenWidth = 750;
    int screenHeight = 1334;
};

class Runtime {
public:
    explicit Runtime(RuntimeSettings settings = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime* Current();

    // Makes a runtime current for a block (setting up one of several runtimes between frames).
    class CurrentScope {
    public:
        explicit CurrentScope(Runtime& runtime);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        Runtime* saved_;
    };

    // Runs one frame of the given unscaled length (clamped to MaxFrameTicks).
    void RunFrame(int64_t unscaledTicks = FrameTicks30);
    // Runs n frames at the headless frame time of 1/30 s.
    void RunFrames(int n);
    // Runs frames until pred() holds or maxFrames ran; returns whether pred() held.
    bool RunUntil(const std::function<bool()>& pred, int maxFrames);
    // Drops the catch-up time accumulated for fixed steps (after a pause or stall).
    void ResetFixedAccumulator() { clock_.fixedAccumulator = 0; }

    Clock& clock() { return clock_; }
    RandomStream& random() { return random_; }
    RandomStream& cosmeticRandom() { return cosmetic_; }
    ScreenState& screen() { return screen_; }
    SceneManager& scenes() { return *scenes_; }
    uint64_t seed() const { return settings_.seed; }

    using HookId = uint64_t;
    // Hooks of one phase run by ascending order, then registration order.
    HookId AddHook(Phase phase, int order, std::function<void()> fn);
    void RemoveHook(HookId id);

    template <class T> T& GetService() {
        if (T* found = FindService<T>()) return *found;
        auto svc = std::make_unique<T>(*this);
        T& ref = *svc;
        services_.emplace_back(std::type_index(typeid(T)), std::move(svc));
        return ref;
    }
    template <class T> T* FindService() {
        // One type has one name string, so a matching name pointer settles it without comparing
        // the names' text (which the type_index comparison does for every other entry).
        const char* name = typeid(T).name();
        for (auto& [type, svc] : services_) {
            if (type.name() == name) return static_cast<T*>(svc.get());
        }
        for (auto& [type, svc] : services_) {
            if (type == std::type_index(typeid(T))) return static_cast<T*>(svc.get());
        }
        return nullptr;
    }

    // Thread-safe: runs fn on the main thread at the start of the next frame.
    void Post(std::function<void()> fn);

    // Objects.
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    std::vector<GameObject*> RootObjects() const;
    // Creation order. Outside a teardown in progress it holds no empty entries.
    const std::vector<std::unique_ptr<GameObject>>& AllObjects() const { return objects_; }
    void MarkDestroy(GameObject* object);
    void MarkDestroy(Component* component);
    void DestroyNow(GameObject* object);
    // While a batch is open, new components wait with Awake/OnEnable until the batch closes
    // (templates wire their fields first). Batches nest.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();

    // Routines.
    // Starts a routine: it runs at once until its first await. 0 if the owner cannot run it.
    RoutineId StartRoutine(Component* owner, Routine routine);
    void StopRoutine(RoutineId id);
    bool IsRoutineRunning(RoutineId id) const;
    // Registers a routine without running it (child routines).
    RoutineState* CreateRoutine(Component* owner, Routine routine);
    void StopRoutine(RoutineState* state);
    void StopRoutinesOf(const Component* owner);
    void ResumeRoutine(RoutineState* state);  // used by awaitables
    RoutineState* CurrentRoutine() const { return currentRoutine_; }

    // Destroys every object that is not persistent (scene change).
    void DestroySceneObjects();
    // Fixed steps run during the frame just finished.
    int LastFrameFixedSteps() const { return lastFrameSteps_; }
    // True while the destructor tears objects down (services skip callbacks into the game).
    bool IsTearingDown() const { return tearingDown_; }
    // Counts every change of a parent in this runtime; caches of ancestor chains compare it.
    uint64_t HierarchyVersion() const { return hierarchyVersion_; }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    // One list per callback, in creation order: the components whose type overrides it (and,
    // for the first, every component with any callback that has not started yet). A removed
    // entry is left empty and the lists are compacted when no pass is walking them.
    enum DispatchList { PendingStart, FixedUpdates, Updates, LateUpdates };
    struct Dispatch {
        std::vector<Component*> items;
        size_t holes = 0;
        size_t firstHole = 0;  // no empty entry before it (valid while holes > 0)
    };
    void Enlist(DispatchList list, Component* c);
    void Unlist(DispatchList list, Component* c);
    void UnlistAll(Component* c);
    void CompactLists();
    template <class Fn> void ForEachStarted(DispatchList list, Fn&& call);
    void RegisterComponent(Component* c);
    void Awaken(Component* c);
    void RunPendingStarts();
    void RunHooks(Phase phase);
    void RunRoutines(RoutineWait kind);
    void FinishRoutine(RoutineState* state);
    void FlushDestroyed();
    static void RetireComponent(Component* c, bool callHooks);
    void DestroyObjectTree(GameObject* object);
    void DrainJobs();

    RuntimeSettings settings_;
    Clock clock_;
    RandomStream random_;
    RandomStream cosmetic_;
    ScreenState screen_;
    std::unique_ptr<SceneManager> scenes_;

    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; null where removed
    size_t objectHoles_ = 0;
    size_t firstObjectHole_ = 0;  // no empty entry before it (valid while objectHoles_ > 0)
    Dispatch lists_[Component::DispatchListCount];
    int dispatchDepth_ = 0;  // passes walking a list right now
    std::vector<Component*> pendingAwake_;
    // Handles: an OnDestroy may free a queued entry (a sibling component, a child) before its turn.
    std::vector<Handle<GameObject>> destroyQueue_;
    std::vector<Handle<Component>> componentDestroyQueue_;
    int batchDepth_ = 0;

    struct Hook {
        HookId id;
        int order;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks_[static_cast<int>(Phase::Count)];
    HookId nextHookId_ = 1;

    std::vector<std::unique_ptr<RoutineState>> routines_;
    RoutineState* currentRoutine_ = nullptr;
    RoutineId nextRoutineId_ = 1;

    std::vector<std::pair<std::type_index, std::unique_ptr<Service>>> services_;

    std::mutex jobMutex_;
    std::vector<std::function<void()>> jobs_;
    int lastFrameSteps_ = 0;
    uint64_t hierarchyVersion_ = 0;
    bool tearingDown_ = false;
};

}  // namespace Engine
