/*
 * Runs layered state machines that animate transforms, colors and active flags and raise named
 * events. AnimatorSystem calls Advance once per frame on each live, enabled animator; for each
 * layer that takes condition transitions, moves the playhead, fires the events it passed and
 * writes the tracks, and may chain into further states through exit-time transitions. Playheads
 * are kept in ticks and are not wrapped on loops, while track keys are in seconds. Handlers may
 * play states, swap the controller or disable the animator in the middle of an update, so the
 * state is checked again after each callback.
 */
#include "Engine/Animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"

namespace Engine {
namespace {
// Seconds arrive as floats; snapping to 1/1024 tick makes 0.1 s events land on whole frames.
double SnapTicks(float seconds) {
    // Multiples of 1/1024 are exact in a double, so snapped lengths and event times can be added
    // and compared without rounding drift.
    return std::round(static_cast<double>(seconds) * static_cast<double>(TicksPerSecond) * 1024.0) / 1024.0;
}
// Greater than any finite playhead position, so the first exit point within reach replaces it.
constexpr double Never = std::numeric_limits<double>::infinity();
// State changes one update may chain through (exit-time transitions into zero-length states).
constexpr int MaxStateChangesPerUpdate = 16;

// Needs at least one key, with keys sorted by time. Times outside the keys are clamped to the
// first or last value.
Vector4 Sample(const AnimationTrack& track, float t) {
    const auto& keys = track.keys;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The two clamps above leave t strictly between the first and last key, so the result has a
    // key on both sides. With keys at 0 and 2 seconds and t = 0.5, u is 0.25.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const AnimationKey& k) { return x < k.time; });
    const AnimationKey& b = *it;
    const AnimationKey& a = *(it - 1);
    if (track.step || b.time <= a.time) return a.value;
    float u = (t - a.time) / (b.time - a.time);
    return a.value + (b.value - a.value) * u;
}
}  // namespace

// ---- AnimationEventReceiver ----

bool AnimationEventReceiver::OnAnimationEvent(const AnimationEventInfo& event) {
    bool handled = false;
    // Indexing with a fresh size each turn survives growth of the vector. A handler added under
    // the same name during the call therefore runs in this same pass.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        if (handlers_[i].first != event.function) continue;
        auto fn = handlers_[i].second;  // a handler may register more handlers
        fn(event);
        handled = true;
    }
    return handled;
}

// Handlers are appended, not replaced: registering a name twice calls both, in order of
// registration.
void AnimationEventReceiver::RegisterAnimationEvent(const std::string& name, std::function<void()> fn) {
    handlers_.emplace_back(name, [fn = std::move(fn)](const AnimationEventInfo&) { fn(); });
}

void AnimationEventReceiver::RegisterAnimationEvent(const std::string& name,
                                                    std::function<void(const AnimationEventInfo&)> fn) {
    handlers_.emplace_back(name, std::move(fn));
}

// ---- Animator ----

Animator::Animator(std::shared_ptr<const AnimatorController> controller) : controller_(std::move(controller)) {}

// Drops all playback state, since layer indices, parameter slots and resolved paths belong to the
// old controller. Parameters go back to the defaults of the new one.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    layers_.clear();
    params_.clear();
    pathCache_.clear();
    if (controller_) {
        for (const auto& p : controller_->parameters) params_.push_back(p.defaultValue);
    }
    // An animator that is not active yet is left without layers; OnEnable starts them.
    if (controller_ && gameObject() && isActiveAndEnabled()) StartDefaults();
}

void Animator::Awake() {
    if (Runtime* rt = Runtime::Current()) {
        rt->GetService<AnimatorSystem>().Add(this);
        registered_ = true;
    }
    // Covers a controller given to the constructor, which fills no parameters. If SetController
    // ran earlier the sizes match, and values set since then are kept.
    if (controller_ && params_.size() != controller_->parameters.size()) {
        params_.clear();
        for (const auto& p : controller_->parameters) params_.push_back(p.defaultValue);
    }
}

void Animator::OnEnable() {
    // Re-activation starts over from the default states (parameters keep their values).
    if (controller_) StartDefaults();
}

void Animator::OnDestroy() {
    if (!registered_) return;
    if (Runtime* rt = Runtime::Current()) {
        // FindService may return null, in which case there is no list left to leave.
        if (auto* sys = rt->FindService<AnimatorSystem>()) sys->Remove(this);
    }
    registered_ = false;
}

// A default state name that is not found gives a negative index, and Advance skips such a layer
// until a state is played on it.
void Animator::StartDefaults() {
    layers_.assign(controller_->layers.size(), Layer{});
    for (size_t l = 0; l < layers_.size(); ++l) {
        EnterState(static_cast<int>(l), controller_->layers[l].StateIndex(controller_->layers[l].defaultState), 0.0);
    }
}

void Animator::EnterState(int layer, int state, double timeTicks) {
    Layer& L = layers_[static_cast<size_t>(layer)];
    L.state = state;
    L.time = timeTicks;
    // Lets events placed exactly at the entry time fire on the next advance; without it an event
    // at time 0 would be missed.
    L.fresh = true;
    // Tells FireEvents that a handler changed the state, even when the handler played the same
    // state again.
    ++L.generation;
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size())) {
        Log::Warning("Animator.Play('" + state + "'): no layer " + std::to_string(layer) + " on '" +
                     (gameObject() ? gameObject()->transform()->Path() : std::string("?")) + "'");
        return;
    }
    const AnimatorLayerDef& def = controller_->layers[static_cast<size_t>(layer)];
    int idx = def.StateIndex(state);
    if (idx < 0) {
        Log::Warning("Animator.Play: state '" + state + "' could not be found on '" +
                     (gameObject() ? gameObject()->transform()->Path() : std::string("?")) + "'");
        return;
    }
    // Play can come before the layers have been started. All of them enter their default states
    // first, so the other layers run too.
    if (layers_.size() != controller_->layers.size()) {
        layers_.assign(controller_->layers.size(), Layer{});
        for (size_t l = 0; l < layers_.size(); ++l)
            EnterState(static_cast<int>(l), controller_->layers[l].StateIndex(controller_->layers[l].defaultState), 0.0);
    }
    // The fraction is turned into ticks. Negative values start at 0, while values above 1 are
    // kept: 2.5 on a looping state begins halfway through its third pass.
    double start = static_cast<double>(std::max(0.0f, normalizedTime)) * SnapTicks(def.states[static_cast<size_t>(idx)].length);
    EnterState(layer, idx, start);
}

// Reads only the controller, so it also answers before the layers have started, and it logs
// nothing.
bool Animator::HasState(const std::string& state, int layer) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size())) return false;
    return controller_->layers[static_cast<size_t>(layer)].StateIndex(state) >= 0;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (!controller_ || layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const Layer& L = layers_[static_cast<size_t>(layer)];
    // Without a running state the caller gets a default-constructed info.
    if (L.state < 0) return info;
    const AnimatorStateDef& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(L.state)];
    double len = SnapTicks(s.length);
    info.name = s.name;
    info.length = s.length;
    info.loop = s.loop;
    info.speed = static_cast<float>(StateSpeed(s));
    // Not wrapped for loops: 2.25 means a quarter into the third pass. A zero-length state counts
    // as finished and reports 1.
    info.normalizedTime = len > 0.0 ? static_cast<float>(L.time / len) : 1.0f;
    return info;
}

// ---- parameters ----

int Animator::FindParam(const std::string& name, const char* op) const {
    // The index serves both controller_->parameters and params_. The size check rejects access
    // before params_ has been filled, and op only names the caller in the warning.
    int i = controller_ ? controller_->ParameterIndex(name) : -1;
    if (i < 0 || static_cast<size_t>(i) >= params_.size()) {
        Log::Warning(std::string("Animator.") + op + ": parameter '" + name + "' does not exist");
        return -1;
    }
    return i;
}

// Values of all parameter types are stored as floats in params_, so the setters differ only in how
// they convert.
void Animator::SetFloat(const std::string& name, float value) {
    if (int i = FindParam(name, "SetFloat"); i >= 0) params_[static_cast<size_t>(i)] = value;
}
float Animator::GetFloat(const std::string& name) const {
    int i = FindParam(name, "GetFloat");
    return i >= 0 ? params_[static_cast<size_t>(i)] : 0.0f;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (int i = FindParam(name, "SetInteger"); i >= 0) params_[static_cast<size_t>(i)] = static_cast<float>(value);
}
int Animator::GetInteger(const std::string& name) const {
    int i = FindParam(name, "GetInteger");
    // The cast truncates toward zero, so a stored 2.9 reads as 2.
    return i >= 0 ? static_cast<int>(params_[static_cast<size_t>(i)]) : 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (int i = FindParam(name, "SetBool"); i >= 0) params_[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const {
    int i = FindParam(name, "GetBool");
    return i >= 0 && params_[static_cast<size_t>(i)] != 0.0f;
}
// A trigger is a bool that ConsumeTriggers clears once a transition uses it. Until then it stays
// set, however many frames pass.
void Animator::SetTrigger(const std::string& name) { SetBool(name, true); }
void Animator::ResetTrigger(const std::string& name) { SetBool(name, false); }

double Animator::StateSpeed(const AnimatorStateDef& s) const {
    double sp = s.speed;
    if (!s.speedParameter.empty() && controller_) {
        // An unknown speed parameter leaves the state's own speed unchanged, without a warning.
        int i = controller_->ParameterIndex(s.speedParameter);
        if (i >= 0 && static_cast<size_t>(i) < params_.size()) sp *= params_[static_cast<size_t>(i)];
    }
    // Negative products stop the state instead of playing it backwards: speed 2 with parameter 0.5
    // gives 1, with parameter -1 gives 0. Advance depends on the playhead not moving back.
    return sp > 0.0 ? sp : 0.0;
}

// All conditions must hold, and an empty list holds. A missing parameter reads as 0, so IfNot on
// an unknown name is true.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        int i = controller_->ParameterIndex(c.parameter);
        float v = (i >= 0 && static_cast<size_t>(i) < params_.size()) ? params_[static_cast<size_t>(i)] : 0.0f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v != 0.0f; break;
            case AnimatorConditionMode::IfNot: ok = v == 0.0f; break;
            case AnimatorConditionMode::Greater: ok = v > c.threshold; break;
            case AnimatorConditionMode::Less: ok = v < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = v == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Runs when a transition is taken, before the next state is entered, so one SetTrigger cannot
// drive two chained transitions. Parameters of other types keep their values.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (const auto& c : t.conditions) {
        int i = controller_->ParameterIndex(c.parameter);
        if (i >= 0 && controller_->parameters[static_cast<size_t>(i)].type == AnimatorParameterType::Trigger)
            params_[static_cast<size_t>(i)] = 0.0f;
    }
}

// The path is the one written in the color track, and an empty path means the animator's own
// object. Binding a path again replaces the earlier function, and a bound function takes
// precedence over an IColorTarget on the object.
void Animator::BindColor(const std::string& path, std::function<void(const Color&)> fn) {
    colorBindings_[path] = std::move(fn);
}

// ---- the update ----

void Animator::Advance(double dtTicks) {
    if (!controller_ || layers_.empty()) return;
    // Kept for comparison: a handler may replace the controller, and st and def must not be used
    // after that.
    const AnimatorController* ctrl = controller_.get();
    double dt = dtTicks * speed_;
    for (size_t l = 0; l < layers_.size(); ++l) {
        const AnimatorLayerDef& def = ctrl->layers[l];
        // Condition transitions switch before the playhead moves.
        for (int guard = 0; guard < MaxStateChangesPerUpdate && layers_[l].state >= 0; ++guard) {
            const AnimatorStateDef& st = def.states[static_cast<size_t>(layers_[l].state)];
            const AnimatorTransition* hit = nullptr;
            // The first transition in list order whose conditions hold wins.
            for (const auto& tr : st.transitions) {
                if (!tr.hasExitTime && ConditionsHold(tr)) {
                    hit = &tr;
                    break;
                }
            }
            if (!hit) break;
            // The loop then looks at the new state's transitions in the same update. The guard
            // ends cycles such as two states whose conditions both stay true.
            ConsumeTriggers(*hit);
            EnterState(static_cast<int>(l), def.StateIndex(hit->to), 0.0);
        }
        // Time still to spend on this layer, before the speed of the current state is applied.
        double remaining = dt;
        for (int guard = 0; guard < MaxStateChangesPerUpdate && layers_[l].state >= 0; ++guard) {
            const AnimatorStateDef& st = def.states[static_cast<size_t>(layers_[l].state)];
            const double sp = StateSpeed(st);
            const double len = SnapTicks(st.length);
            const double from = layers_[l].time;
            const double to = from + remaining * sp;
            // Read before the flag is cleared below, because both the exit point search and
            // FireEvents need it.
            const bool fresh = layers_[l].fresh;
            // The earliest exit-time transition whose conditions hold.
            const AnimatorTransition* chosen = nullptr;
            double cross = Never;
            for (const auto& tr : st.transitions) {
                if (!tr.hasExitTime || !ConditionsHold(tr)) continue;
                double c = Never;
                double exitTicks = static_cast<double>(tr.exitTime) * len;
                if (len <= 0.0) {
                    // A state without length is at its exit point as soon as it is entered.
                    c = from;
                } else if (st.loop && tr.exitTime < 1.0f) {
                    // Every loop passes the exit point once.
                    double k = std::max(0.0, std::ceil((from - exitTicks) / len));
                    c = exitTicks + k * len;
                    // With length 100 and exit time 0.5, a playhead at 130 gets k = 1 and exits at
                    // 150. One already at 150 has passed that point, so it waits until 250, unless
                    // the state was just entered there.
                    if (!fresh && c <= from) c += len;
                } else {
                    // Once past the exit time the transition is due at once.
                    c = std::max(exitTicks, from);
                }
                // Only points reached in this step count. The strict comparison lets the
                // transition listed first win a tie.
                if (c <= to && c < cross) {
                    cross = c;
                    chosen = &tr;
                }
            }
            // The playhead stops at the exit point, so events of the old state beyond it do not
            // fire.
            const double end = chosen ? cross : to;
            layers_[l].fresh = false;
            // On false the playhead is not stored, since a handler may already have set the
            // layer's new state and time.
            if (!FireEvents(static_cast<int>(l), st, from, end, fresh)) {
                if (controller_.get() != ctrl || !isActiveAndEnabled()) return;
                break;  // a handler played another state: it starts next update
            }
            layers_[l].time = end;
            ApplyTracks(st, end);
            // Writing tracks can call bound color functions or deactivate objects, including the
            // one this animator sits on, so the same check is needed again.
            if (controller_.get() != ctrl || !isActiveAndEnabled()) return;
            if (!chosen) break;
            // Converts leftover state ticks back to time before state speed: stopping at 150 on
            // the way to 160 at speed 2 leaves 5 for the next state. Even with 0 left, the loop
            // goes on, so the new state normally applies its first pose in this update.
            remaining = sp > 0.0 ? (to - end) / sp : 0.0;
            ConsumeTriggers(*chosen);
            EnterState(static_cast<int>(l), def.StateIndex(chosen->to), 0.0);
        }
    }
}

// Returns false as soon as a handler has made the caller's view of the layer stale; remaining
// events are then dropped.
bool Animator::FireEvents(int layer, const AnimatorStateDef& s, double from, double to, bool fresh) {
    if (s.events.empty()) return true;
    const AnimatorController* ctrl = controller_.get();
    const uint64_t gen = layers_[static_cast<size_t>(layer)].generation;
    const double len = SnapTicks(s.length);
    auto fire = [&](const AnimationEventDef& ev) {
        AnimationEventInfo info{ev.function, ev.stringParameter, ev.floatParameter, ev.intParameter, s.name};
        // Collected as handles first, because a handler may add or destroy components while the
        // event is being delivered.
        std::vector<Handle<Component>> receivers;
        for (const auto& c : gameObject()->components()) receivers.emplace_back(c.get());
        bool handled = false;
        for (const auto& h : receivers) {
            Component* c = h.Get();
            if (!c || c->IsMarkedForDestroy()) continue;
            // The call stands left of the ||, so each receiver gets the event even after another
            // one has handled it.
            if (auto* r = dynamic_cast<AnimationEventReceiver*>(c)) handled = r->OnAnimationEvent(info) || handled;
        }
        if (!handled) {
            std::string key = "event:" + ev.function;
            // Warns once per event function on this animator, not on every pass of a loop.
            if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
                warned_.push_back(key);
                Log::Warning("Animator on '" + gameObject()->transform()->Path() + "': no receiver for animation event '" +
                             ev.function + "'");
            }
        }
        // Stop if a handler changed this layer's state, the controller, or switched the animator off.
        return controller_.get() == ctrl && layers_[static_cast<size_t>(layer)].generation == gen && isActiveAndEnabled() &&
               !IsMarkedForDestroy();
    };
    // The window excludes its start and includes its end, so an event at 10 fires in the step 0 to
    // 10 and not again in 10 to 20. A freshly entered state includes the start as well.
    auto inWindow = [&](double t, double lo, double hi) { return (fresh ? t >= lo : t > lo) && t <= hi; };
    if (!s.loop || len <= 0.0) {
        // Clamping to the length keeps a finished state quiet. With length 100, the step 95 to 110
        // covers events up to 100, and the next step becomes the empty window 100 to 100.
        double lo = std::min(from, len), hi = std::min(to, len);
        for (const auto& ev : s.events) {
            if (inWindow(SnapTicks(ev.time), lo, hi) && !fire(ev)) return false;
        }
        return true;
    }
    // Visits each pass the step touches, so a long frame fires an event once per pass. With length
    // 100 and a step from 190 to 310, an event at 95 fires at 195 and 295. Within a pass, events
    // fire in list order.
    double k0 = std::floor(from / len), k1 = std::floor(to / len);
    for (double k = k0; k <= k1; k += 1.0) {
        for (const auto& ev : s.events) {
            if (inWindow(SnapTicks(ev.time) + k * len, from, to) && !fire(ev)) return false;
        }
    }
    return true;
}

GameObject* Animator::ResolvePath(const std::string& path) {
    if (path.empty()) return gameObject();
    auto it = pathCache_.find(path);
    if (it != pathCache_.end()) {
        // A cached object that has since been destroyed falls through to a new search.
        if (GameObject* go = it->second.Get()) return go;
    }
    Transform* t = transform()->Find(path);
    if (!t) {
        std::string key = "path:" + path;
        if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
            warned_.push_back(key);
            Log::Warning("Animator on '" + gameObject()->transform()->Path() + "': no child at '" + path + "'");
        }
        // The failure is not cached, so a child added later is still found; only the warning is
        // limited to once per path.
        return nullptr;
    }
    pathCache_[path] = Handle<GameObject>(t->gameObject());
    return t->gameObject();
}

void Animator::ApplyTracks(const AnimatorStateDef& s, double timeTicks) {
    if (s.tracks.empty()) return;
    double len = SnapTicks(s.length);
    // Loops wrap, so 250 in a state of length 100 samples at 50, and exactly 100 shows the first
    // pose again. Other states hold their last pose.
    double local = len <= 0.0 ? 0.0 : (s.loop ? std::fmod(timeTicks, len) : std::min(timeTicks, len));
    float t = static_cast<float>(local / static_cast<double>(TicksPerSecond));
    for (const AnimationTrack& track : s.tracks) {
        if (track.keys.empty()) continue;
        GameObject* go = ResolvePath(track.path);
        if (!go) continue;
        Vector4 v = Sample(track, t);
        Transform* tr = go->transform();
        switch (track.property) {
            case AnimatedProperty::LocalPosition: tr->SetLocalPosition(Vector3(v)); break;
            case AnimatedProperty::LocalScale: tr->SetLocalScale(Vector3(v)); break;
            case AnimatedProperty::LocalEuler: tr->SetLocalEulerAngles(Vector3(v)); break;
            case AnimatedProperty::Color: {
                Color c(v.x, v.y, v.z, v.w);
                // The bound function is asked first; IColorTarget is used only when no callable
                // one exists for this path. The path must resolve to an object in either case.
                auto b = colorBindings_.find(track.path);
                if (b != colorBindings_.end() && b->second) {
                    b->second(c);
                } else if (auto* target = go->GetComponent<IColorTarget>()) {
                    target->SetAnimatedColor(c);
                }
                break;
            }
            case AnimatedProperty::Active: {
                // Active flags come through the same sampling as other values, so an interpolated
                // track switches at the halfway value.
                bool on = v.x > 0.5f;
                if (go->activeSelf() != on) go->SetActive(on);
                break;
            }
        }
    }
}

// ---- AnimatorSystem ----

AnimatorSystem::AnimatorSystem(Runtime& runtime) : runtime_(runtime) {
    // The hook captures this, so the destructor has to remove it.
    hook_ = runtime_.AddHook(Phase::Animators, 0, [this] { Update(); });
}

AnimatorSystem::~AnimatorSystem() { runtime_.RemoveHook(hook_); }

// The handle tells whether the component still exists; the raw pointer spares a cast but may be
// used only after that check.
void AnimatorSystem::Add(Animator* animator) { animators_.emplace_back(Handle<Component>(animator), animator); }

void AnimatorSystem::Remove(Animator* animator) {
    for (auto& [h, a] : animators_) {
        // Entries are cleared and not erased, because an animator can be destroyed by an event
        // handler while Update is walking the list.
        if (a == animator) a = nullptr;
    }
}

void AnimatorSystem::Update() {
    const Clock& clock = runtime_.clock();
    double scaled = static_cast<double>(clock.frameScaledTicks);
    double unscaled = static_cast<double>(clock.frameUnscaledTicks);
    // Animators added by event handlers wait for the next frame.
    size_t n = animators_.size();
    for (size_t i = 0; i < n; ++i) {
        Animator* a = animators_[i].second;
        // The null and Alive checks come first, since the later ones read through the raw pointer.
        if (!a || !animators_[i].first.Alive() || a->IsMarkedForDestroy() || !a->isActiveAndEnabled()) continue;
        a->Advance(a->updateMode() == AnimatorUpdateMode::Scaled ? scaled : unscaled);
    }
    // Erasing waits until the loop is done, so indices stay valid while handlers run.
    animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                    [](const auto& p) { return !p.second || !p.first.Alive(); }),
                     animators_.end());
}

}  // namespace Engine
