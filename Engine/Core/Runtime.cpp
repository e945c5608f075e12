/*
 * Owns the objects, components, routines, hooks and services of one running game and drives them
 * frame by frame. RunFrame fixes the frame's time, drains posted jobs, then runs fixed steps,
 * updates, routines, late updates and destruction in a set order. Components are called through
 * dispatch lists in which a removal leaves a null hole, and CompactLists closes the holes only
 * while no list is being walked. MarkDestroy queues handles and FlushDestroyed does the actual
 * removal. The current runtime is process-wide state, switched for the length of a frame and then
 * restored.
 */
#include "Engine/Core/Runtime.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/Log.h"
#include "Engine/Core/SceneManager.h"

namespace Engine {
namespace {
// Per process: which live runtime the static helpers act on, and the live runtimes in creation order.
Runtime* g_current = nullptr;
std::vector<Runtime*>& LiveRuntimes() {
    static std::vector<Runtime*> live;
    return live;
}
}  // namespace

// The cosmetic seed is derived from the gameplay seed, so one setting reproduces both streams
// while their sequences differ.
Runtime::Runtime(RuntimeSettings settings)
    : settings_(settings), random_(settings.seed), cosmetic_(settings.seed ^ 0xC05E71Cull) {
    screen_.width = settings.screenWidth;
    screen_.height = settings.screenHeight;
    screen_.safeArea = {0, 0, static_cast<float>(settings.screenWidth), static_cast<float>(settings.screenHeight)};
    scenes_ = std::make_unique<SceneManager>(*this);
    LiveRuntimes().push_back(this);
    g_current = this;
}

Runtime::~Runtime() {
    tearingDown_ = true;
    Runtime* saved = g_current;
    // OnDisable, OnDestroy and service destructors run below and may ask for Runtime::Current(),
    // so it has to be this runtime during teardown.
    g_current = this;
    for (auto& r : routines_) {
        if (r->handle) r->handle.destroy();
    }
    routines_.clear();
    // Roots in reverse creation order, each tree children first.
    for (GameObject* root : [&] { auto r = RootObjects(); std::reverse(r.begin(), r.end()); return r; }()) {
        DestroyObjectTree(root);
    }
    objects_.clear();
    objectHoles_ = 0;
    for (auto& list : lists_) list = {};
    // Newest first. A service's destructor may reach another service, even one already gone:
    // that one is made afresh and ends in a later turn of this loop.
    while (!services_.empty()) {
        auto last = std::move(services_.back());
        // Popped before the reset, so that a service added by the destructor lands at the back
        // without being the one removed.
        services_.pop_back();
        last.second.reset();
    }
    scenes_.reset();
    auto& live = LiveRuntimes();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Another runtime stays current; when this one was, the most recent survivor takes over.
    g_current = (saved != this) ? saved : (live.empty() ? nullptr : live.back());
}

Runtime* Runtime::Current() { return g_current; }

Runtime::CurrentScope::CurrentScope(Runtime& runtime) : saved_(g_current) { g_current = &runtime; }

Runtime::CurrentScope::~CurrentScope() {
    // The saved runtime may have gone meanwhile; fall back to the most recent live one.
    auto& live = LiveRuntimes();
    if (std::find(live.begin(), live.end(), saved_) != live.end())
        g_current = saved_;
    else
        g_current = live.empty() ? nullptr : live.back();
}

Runtime::HookId Runtime::AddHook(Phase phase, int order, std::function<void()> fn) {
    auto& list = hooks_[static_cast<int>(phase)];
    HookId id = nextHookId_++;
    Hook h{id, order, std::move(fn)};
    // upper_bound places the new hook after those of equal order, so ties run in the order they
    // were added: adding 5 to 0, 5, 10 puts it just before the 10.
    auto pos = std::upper_bound(list.begin(), list.end(), order, [](int o, const Hook& x) { return o < x.order; });
    list.insert(pos, std::move(h));
    return id;
}

void Runtime::RemoveHook(HookId id) {
    for (auto& list : hooks_) {
        for (auto& h : list) {
            // Only emptied here, because RunHooks may be walking this list; the entry is erased at
            // the end of the phase's next pass.
            if (h.id == id) h.fn = nullptr;
        }
    }
}

void Runtime::RunHooks(Phase phase) {
    auto& list = hooks_[static_cast<int>(phase)];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].fn) continue;
        HookId id = list[i].id;
        auto fn = list[i].fn;  // a hook may add or remove hooks
        fn();
        // One added before this hook shifted it: carry on after it, not with it again. Hooks
        // added behind it still run in this pass, those added ahead of it from the next one.
        if (i >= list.size() || list[i].id != id) {
            for (size_t k = 0; k < list.size(); ++k) {
                if (list[k].id == id) {
                    i = k;
                    break;
                }
            }
        }
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Hook& h) { return !h.fn; }), list.end());
}

void Runtime::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(jobMutex_);
    jobs_.push_back(std::move(fn));
}

void Runtime::DrainJobs() {
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        // Jobs are taken out under the lock and run without it, so a job may call Post without
        // deadlocking. What it posts waits for the next drain.
        jobs.swap(jobs_);
    }
    for (auto& j : jobs) j();
}

GameObject* Runtime::CreateObject(std::string name, Transform* parent) {
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(this, std::move(name))));
    GameObject* go = objects_.back().get();
    // The slot lets DestroyObjectTree find the owning pointer without a search; CompactLists
    // rewrites it when entries move.
    go->objectSlot_ = objects_.size() - 1;
    if (parent) go->transform()->SetParent(parent, false);
    return go;
}

std::vector<GameObject*> Runtime::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_) {
        if (o && !o->transform()->parent()) out.push_back(o.get());
    }
    return out;
}

void Runtime::Enlist(DispatchList list, Component* c) {
    Dispatch& d = lists_[list];
    c->dispatchSlot_[list] = static_cast<uint32_t>(d.items.size());
    d.items.push_back(c);
}

void Runtime::Unlist(DispatchList list, Component* c) {
    uint32_t& slot = c->dispatchSlot_[list];
    if (slot == Component::NotListed) return;
    Dispatch& d = lists_[list];
    // Nulled and not erased, so that a walk in progress keeps its indexes and just skips the
    // entry.
    d.items[slot] = nullptr;
    // firstHole is stale while holes is 0, so the first hole sets it whatever its slot; after that
    // only a lower slot replaces it.
    if (d.holes++ == 0 || slot < d.firstHole) d.firstHole = slot;
    slot = Component::NotListed;
}

void Runtime::UnlistAll(Component* c) {
    for (int k = 0; k < Component::DispatchListCount; ++k) Unlist(static_cast<DispatchList>(k), c);
}

void Runtime::CompactLists() {
    // A loop further up the stack is still indexing these lists. The holes stay until a call made
    // outside such a loop.
    if (dispatchDepth_ > 0) return;
    for (int k = 0; k < Component::DispatchListCount; ++k) {
        Dispatch& d = lists_[k];
        if (d.holes == 0) continue;
        // Entries before the first hole keep their places; removals are mostly recent objects.
        size_t out = d.firstHole;
        // Slides the survivors down in order and updates their slots: A, null, B, C with firstHole
        // 1 becomes A, B, C, with B in slot 1 and C in slot 2.
        for (size_t i = d.firstHole; i < d.items.size(); ++i) {
            Component* c = d.items[i];
            if (!c) continue;
            c->dispatchSlot_[k] = static_cast<uint32_t>(out);
            d.items[out++] = c;
        }
        d.items.resize(out);
        d.holes = 0;
    }
    if (objectHoles_ > 0) {
        size_t out = firstObjectHole_;
        for (size_t i = firstObjectHole_; i < objects_.size(); ++i) {
            if (!objects_[i]) continue;
            objects_[i]->objectSlot_ = out;
            if (out != i) objects_[out] = std::move(objects_[i]);
            ++out;
        }
        objects_.resize(out);
        objectHoles_ = 0;
    }
}

// Calls `call` on each started, active and enabled component of the list, in creation order;
// components added meanwhile wait for the next pass.
template <class Fn> void Runtime::ForEachStarted(DispatchList list, Fn&& call) {
    std::vector<Component*>& items = lists_[list].items;
    size_t n = items.size();
    // A non-zero depth stops CompactLists from moving entries under this loop.
    ++dispatchDepth_;
    for (size_t i = 0; i < n; ++i) {
        // Indexed afresh on each turn, since a callback that adds components can reallocate the
        // vector.
        Component* c = items[i];
        if (c && c->started_ && c->isActiveAndEnabled()) call(c);
    }
    --dispatchDepth_;
}

void Runtime::RegisterComponent(Component* c) {
    uint8_t calls = c->callbacks_;
    // A component with callbacks is listed even while inactive; RunPendingStarts passes over it
    // until it is awake, active and enabled.
    if (calls != 0) Enlist(PendingStart, c);
    if (calls & CallsFixedUpdate) Enlist(FixedUpdates, c);
    if (calls & CallsUpdate) Enlist(Updates, c);
    if (calls & CallsLateUpdate) Enlist(LateUpdates, c);
    if (batchDepth_ > 0) {
        // Inside a batch Awake is held back until EndBatch, when everything created in the batch
        // has been registered.
        pendingAwake_.push_back(c);
    } else if (c->gameObject()->activeInHierarchy()) {
        Awaken(c);
    }
}

// Runs Awake at most once, then OnEnable if it is due. Calling it again is harmless, because
// awoken_ and enabledCalled_ record what has already been delivered.
void Runtime::Awaken(Component* c) {
    if (c->IsMarkedForDestroy() || !c->gameObject()->activeInHierarchy()) return;
    if (batchDepth_ > 0 && !c->awoken_) return;  // the batch wakes it
    if (!c->awoken_) {
        // Set before the call, so that an Awaken triggered from inside Awake does not run it a
        // second time.
        c->awoken_ = true;
        c->Awake();
    }
    // Activity and the destroy mark are tested again because Awake may have changed either.
    if (c->enabled_ && !c->enabledCalled_ && !c->IsMarkedForDestroy() && c->gameObject()->activeInHierarchy()) {
        c->enabledCalled_ = true;
        c->OnEnable();
    }
}

void Runtime::EndBatch() {
    // Batches nest, and only the end of the outermost one wakes the components.
    if (--batchDepth_ > 0) return;
    // Moved out first, because an Awake may open a batch of its own and fill pendingAwake_ again.
    auto pending = std::move(pendingAwake_);
    pendingAwake_.clear();
    for (Component* c : pending) Awaken(c);
}

void Runtime::RunPendingStarts() {
    std::vector<Component*>& items = lists_[PendingStart].items;
    // Components added by a Start lie past n and wait for the next call.
    size_t n = items.size();
    ++dispatchDepth_;
    for (size_t i = 0; i < n; ++i) {
        Component* c = items[i];
        // One that is not ready keeps its place in the list and is tried again next time.
        if (!c || c->started_ || !c->awoken_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        Unlist(PendingStart, c);
        c->Start();
    }
    --dispatchDepth_;
    // Has to follow the decrement, or CompactLists would return at once and keep the holes left by
    // Unlist.
    CompactLists();
}

void Runtime::RunFrame(int64_t unscaledTicks) {
    Runtime* saved = g_current;
    g_current = this;
    // Negative time counts as 0, and a long stall is cut to MaxFrameTicks, which limits the fixed
    // steps it can cause.
    unscaledTicks = std::clamp<int64_t>(unscaledTicks, 0, MaxFrameTicks);

    // The frame's scaled length is fixed here; a time-scale change applies from the next frame.
    double scaled = static_cast<double>(unscaledTicks) * clock_.timeScale + clock_.scaleRemainder;
    // Whole ticks are used and the fraction is carried over: 5 ticks at scale 0.5 give 2 with 0.5
    // left, and the next 5 give 3. At scale 0 the leftover is dropped.
    int64_t scaledTicks = static_cast<int64_t>(std::floor(scaled));
    clock_.scaleRemainder = clock_.timeScale > 0.0f ? scaled - static_cast<double>(scaledTicks) : 0.0;
    clock_.frameCount += 1;
    clock_.frameUnscaledTicks = unscaledTicks;
    clock_.frameScaledTicks = scaledTicks;
    clock_.unscaledTicks += unscaledTicks;

    DrainJobs();
    RunHooks(Phase::BeginFrame);

    clock_.fixedAccumulator += scaledTicks;
    int steps = 0;
    // Runs no step, one or several, and keeps the rest for later frames. If a step were 20 ticks,
    // an accumulator of 50 would run two steps and leave 10.
    while (clock_.fixedAccumulator >= FixedStepTicks) {
        clock_.fixedAccumulator -= FixedStepTicks;
        clock_.fixedTicks += FixedStepTicks;
        clock_.fixedStepCount += 1;
        clock_.inFixedStep = true;
        // Repeated in each step, so that a component's Start comes before its first FixedUpdate.
        RunPendingStarts();
        ForEachStarted(FixedUpdates, [](Component* c) { c->FixedUpdate(); });
        RunHooks(Phase::FixedStreams);
        RunHooks(Phase::Physics);
        RunRoutines(RoutineWait::FixedStep);
        RunHooks(Phase::AfterFixedStep);
        clock_.inFixedStep = false;
        ++steps;
    }
    lastFrameSteps_ = steps;
    // Advanced only after the fixed steps, so code in them still reads the previous frame's
    // scaledTicks; the Seconds waits checked below see the new value.
    clock_.scaledTicks += scaledTicks;

    RunPendingStarts();
    RunHooks(Phase::UIEvents);
    ForEachStarted(Updates, [](Component* c) { c->Update(); });
    RunHooks(Phase::FrameStreams);
    RunRoutines(RoutineWait::Frame);
    RunHooks(Phase::Tweens);
    RunHooks(Phase::Animators);
    ForEachStarted(LateUpdates, [](Component* c) { c->LateUpdate(); });
    RunHooks(Phase::LateStreams);
    // Objects marked earlier in the frame could still be used up to this point; the pending load
    // and the EndOfFrame and Render hooks run after they are gone.
    FlushDestroyed();
    scenes_->ProcessPendingLoad();
    RunHooks(Phase::EndOfFrame);
    RunHooks(Phase::Render);
    // If no runtime was current before the frame, this one stays current.
    g_current = saved == nullptr ? this : saved;
}

void Runtime::RunFrames(int n) {
    for (int i = 0; i < n; ++i) RunFrame(FrameTicks30);
}

// Tests pred before each frame and once more after the last, so a condition met by the final frame
// counts, and maxFrames = 0 still tests it once.
bool Runtime::RunUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        RunFrame(FrameTicks30);
    }
    return pred();
}

// Marks the whole subtree immediately but frees nothing. The mark also keeps a second call from
// queueing the object twice.
void Runtime::MarkDestroy(GameObject* object) {
    if (!object || object->markedForDestroy_) return;
    object->markedForDestroy_ = true;
    for (Transform* child : object->transform()->children()) MarkDestroy(child->gameObject());
    // The queue holds handles, so an entry whose object goes earlier, with its parent or through
    // DestroyNow, reads as null at the flush.
    destroyQueue_.emplace_back(object);
}

void Runtime::MarkDestroy(Component* component) {
    if (!component || component->markedForDestroy_) return;
    component->markedForDestroy_ = true;
    componentDestroyQueue_.emplace_back(component);
}

// Delivers the closing calls in pairs with the opening ones: OnDisable only if OnEnable was
// called, OnDestroy only if Awake was. destroyCalled_ is set first, so a hook that leads back here
// changes nothing.
void Runtime::RetireComponent(Component* c, bool callHooks) {
    if (c->destroyCalled_) return;
    c->destroyCalled_ = true;
    if (callHooks) {
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
        if (c->awoken_) c->OnDestroy();
    }
    c->NotifyDestroyed();
}

void Runtime::DestroyObjectTree(GameObject* object) {
    // Children first, each component's OnDestroy once.
    auto children = object->transform()->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) DestroyObjectTree((*it)->gameObject());
    object->markedForDestroy_ = true;
    // By index: an OnDisable/OnDestroy may add a component to this object (AddTo does).
    for (size_t i = 0; i < object->components_.size(); ++i) {
        Component* c = object->components_[i].get();
        // Must come before the alive flag is cleared: StopRoutinesOf matches owners through their
        // handles, which read as null afterwards.
        StopRoutinesOf(c);
        RetireComponent(c, true);
    }
    // A separate pass, so that while the hooks above run, handles to sibling components still
    // resolve.
    for (auto& c : object->components_) {
        UnlistAll(c.get());
        // A batch still open must not wake what is gone.
        if (!pendingAwake_.empty()) {
            pendingAwake_.erase(std::remove(pendingAwake_.begin(), pendingAwake_.end(), c.get()), pendingAwake_.end());
        }
        *c->AliveToken() = false;
    }
    object->transform()->DetachFromParent();
    // Children an OnDestroy attached meanwhile stay, as roots.
    for (Transform* child : object->transform()->children()) {
        child->parent_ = nullptr;
        ++hierarchyVersion_;
        child->gameObject()->RefreshActivity();
    }
    object->transform()->children_.clear();
    *object->AliveToken() = false;
    size_t slot = object->objectSlot_;
    if (slot < objects_.size() && objects_[slot].get() == object) {
        // Frees the object, so nothing after this may touch it. The null entry stays until
        // CompactLists, which keeps the other slots valid.
        objects_[slot].reset();
        if (objectHoles_++ == 0 || slot < firstObjectHole_) firstObjectHole_ = slot;
    }
}

void Runtime::DestroyNow(GameObject* object) {
    if (!object || !*object->AliveToken()) return;
    DestroyObjectTree(object);
    CompactLists();
}

void Runtime::FlushDestroyed() {
    // Repeats because an OnDestroy may mark more objects or components; those are removed in a
    // further round of the same flush.
    while (!componentDestroyQueue_.empty() || !destroyQueue_.empty()) {
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (const Handle<Component>& h : comps) {
            Component* c = h.Get();
            if (!c) continue;
            StopRoutinesOf(c);
            RetireComponent(c, true);
            GameObject* go = c->gameObject();
            UnlistAll(c);
            if (!pendingAwake_.empty()) {
                pendingAwake_.erase(std::remove(pendingAwake_.begin(), pendingAwake_.end(), c), pendingAwake_.end());
            }
            auto& list = go->components_;
            auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
            // This frees the component, so the dispatch lists and pendingAwake_ must have dropped
            // it by now.
            if (it != list.end()) list.erase(it);
        }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (const Handle<GameObject>& h : objs) {
            GameObject* o = h.Get();
            if (!o) continue;
            // Only trees whose root is marked: marked children of it go with it.
            Transform* p = o->transform()->parent();
            if (p && p->gameObject()->IsMarkedForDestroy() && *p->gameObject()->AliveToken()) continue;
            DestroyObjectTree(o);
        }
    }
    CompactLists();
}

void Runtime::DestroySceneObjects() {
    for (GameObject* root : RootObjects()) {
        // Only roots are tested, so a persistent root keeps its whole tree.
        if (!root->IsPersistent()) MarkDestroy(root);
    }
    FlushDestroyed();
}

// ---- Routines ----

RoutineState* Runtime::CreateRoutine(Component* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return nullptr;
    if (!owner || !owner->gameObject()->activeInHierarchy() || owner->IsMarkedForDestroy()) {
        h.destroy();
        return nullptr;
    }
    auto state = std::make_unique<RoutineState>();
    state->id = nextRoutineId_++;
    state->handle = h;
    state->owner = Handle<Component>(owner);
    state->startedFrame = clock_.frameCount;
    // Awaiters record what they wait for through this pointer, so it must be set before the first
    // resume.
    h.promise().state = state.get();
    RoutineState* raw = state.get();
    routines_.push_back(std::move(state));
    return raw;
}

RoutineId Runtime::StartRoutine(Component* owner, Routine routine) {
    RoutineState* state = CreateRoutine(owner, std::move(routine));
    if (!state) return 0;
    RoutineId id = state->id;
    // Runs up to the first suspension before returning, so the id may belong to a routine that has
    // already finished.
    ResumeRoutine(state);
    return id;
}

bool Runtime::IsRoutineRunning(RoutineId id) const {
    for (auto& r : routines_) {
        if (r->id == id) return !r->done;
    }
    return false;
}

void Runtime::StopRoutine(RoutineId id) {
    for (auto& r : routines_) {
        if (r->id == id) {
            StopRoutine(r.get());
            return;
        }
    }
}

void Runtime::ResumeRoutine(RoutineState* state) {
    if (state->done || !state->handle) return;
    // Resumes nest when a routine awaits or starts another, so each level puts back the one it
    // interrupted.
    RoutineState* saved = currentRoutine_;
    currentRoutine_ = state;
    // Cleared before the resume, because the next awaiter sets it while the coroutine runs;
    // clearing it afterwards would lose that wait.
    state->wait = RoutineWait::None;
    state->running = true;
    state->handle.resume();
    state->running = false;
    currentRoutine_ = saved;
    // final_suspend keeps a finished frame allocated, so done() may be asked here; RunRoutines
    // destroys the frame later.
    if (state->handle.done()) FinishRoutine(state);
}

void Runtime::FinishRoutine(RoutineState* state) {
    if (state->done) return;
    state->done = true;
    if (state->child) {
        StopRoutine(state->child);
        state->child = nullptr;
    }
    if (RoutineState* parent = state->parent) {
        // Both links are cut before the parent resumes, since it may await a new child at once and
        // set parent->child again.
        state->parent = nullptr;
        parent->child = nullptr;
        if (!parent->done && parent->wait == RoutineWait::Child) ResumeRoutine(parent);
    }
}

void Runtime::StopRoutine(RoutineState* state) {
    if (!state) return;
    for (auto& r : routines_) {
        if (r.get() == state) {
            // Unlinking first keeps FinishRoutine from resuming the parent when a child is stopped
            // and has not ended by itself.
            if (state->parent) {
                state->parent->child = nullptr;
                state->parent = nullptr;
            }
            FinishRoutine(state);
            return;
        }
    }
}

void Runtime::StopRoutinesOf(const Component* owner) {
    if (!owner) return;
    for (auto& r : routines_) {
        if (!r->done && r->owner.Get() == owner) {
            // With no parent to resume, no coroutine runs during this loop, so routines_ cannot
            // grow while it is being iterated.
            r->parent = nullptr;
            FinishRoutine(r.get());
        }
    }
}

void Runtime::RunRoutines(RoutineWait kind) {
    // Routines started during this pass lie past n and are first looked at in a later one.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineState* r = routines_[i].get();
        if (r->done || r->running) continue;
        Component* owner = r->owner.Get();
        if (!owner || owner->IsMarkedForDestroy() || owner->gameObject()->IsMarkedForDestroy() ||
            !owner->gameObject()->activeInHierarchy()) {
            // An inactive owner ends the routine for good; activating the object again does not
            // bring it back.
            FinishRoutine(r);
            continue;
        }
        bool resume = false;
        // The fixed pass resumes only fixed-step waits. The frame pass polls times and predicates,
        // while a Child wait is ended by FinishRoutine and never polled.
        if (kind == RoutineWait::FixedStep) {
            resume = r->wait == RoutineWait::FixedStep;
        } else {
            switch (r->wait) {
                case RoutineWait::Frame: resume = true; break;
                case RoutineWait::Seconds: resume = clock_.scaledTicks >= r->resumeAtTicks; break;
                case RoutineWait::UnscaledSeconds: resume = clock_.unscaledTicks >= r->resumeAtTicks; break;
                case RoutineWait::Until: resume = !r->until || r->until(); break;
                default: break;
            }
        }
        if (resume) ResumeRoutine(r);
    }
    // Free finished routines that nothing refers to any more.
    if (kind == RoutineWait::Frame) {
        for (auto& r : routines_) {
            if (r->done && r->handle) {
                // Frames are destroyed here and not in FinishRoutine, because a routine can stop
                // itself, and its frame must outlive the code still running in it.
                r->handle.destroy();
                r->handle = {};
            }
        }
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [](auto& r) { return r->done && !r->handle; }),
                        routines_.end());
    }
}

}  // namespace Engine
