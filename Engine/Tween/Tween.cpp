/*
 * Runs tweens on tick time: once per frame the manager gives every active top-level tween the
 * frame's scaled or unscaled ticks. Advance spends them on the delay, then on movement, applies
 * the eased value, runs callbacks and returns what it did not use. A sequence passes its time to
 * one child after another, so leftover ticks flow into the next child. The factories at the end
 * build tweens and register them with the current runtime's manager, which drops ended tweens and
 * those adopted by a sequence after each update.
 */
#include "Engine/Tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"

namespace Engine {
namespace {
// Seconds arrive as floats (0.1f is not 0.1); snapping to 1/1024 of a tick removes that error so
// durations that are whole frames end on their frame.
double ToTicks(float seconds) {
    return std::round(static_cast<double>(seconds) * static_cast<double>(TicksPerSecond) * 1024.0) / 1024.0;
}
float ToSeconds(double ticks) { return static_cast<float>(ticks / static_cast<double>(TicksPerSecond)); }
// A top-level tween may stop for events many times in one frame; this bounds a runaway loop.
constexpr int MaxStopsPerUpdate = 100000;

// A tween with no value: intervals, callbacks and delayed calls.
class PlainTween final : public Tween {
public:
    explicit PlainTween(float seconds) : Tween(seconds) {}
};
}  // namespace

// ---- Tween ----

Tween::Tween(float durationSeconds) : durationTicks_(std::max(0.0, ToTicks(durationSeconds))) {}

Tween::~Tween() = default;

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    delayTicks_ = std::max(0.0, ToTicks(seconds));
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    // Any negative count means endless and is stored as -1; 0 becomes 1.
    loops_ = loops < 0 ? -1 : std::max(1, loops);
    loopType_ = type;
    return *this;
}
Tween& Tween::SetUpdate(bool unscaled) {
    unscaled_ = unscaled;
    return *this;
}
// For a component the owning GameObject is tracked too, so the tween also ends when the owner is
// marked for destruction before the component is.
Tween& Tween::SetLink(Object* target) {
    hasLink_ = target != nullptr;
    link_ = Handle<Object>(target);
    auto* component = dynamic_cast<Component*>(target);
    linkOwner_ = Handle<GameObject>(component ? component->gameObject() : nullptr);
    return *this;
}
// When set, the constructor's duration is read as units per second and turned into a real duration
// at the start.
Tween& Tween::SetSpeedBased(bool speedBased) {
    speedBased_ = speedBased;
    return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
    onStart_ = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    onUpdate_ = std::move(fn);
    return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
    onStepComplete_ = std::move(fn);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    onComplete_ = std::move(fn);
    return *this;
}
// Runs after completion as well as after a plain kill, but not when the linked object has gone.
Tween& Tween::OnKill(std::function<void()> fn) {
    onKill_ = std::move(fn);
    return *this;
}

void Tween::Play() { playing_ = true; }
// A paused tween reports all its time as used, so its delay stands still too, and inside a
// sequence everything after it waits.
void Tween::Pause() { playing_ = false; }

float Tween::Duration() const { return ToSeconds(durationTicks_); }
float Tween::Elapsed() const { return ToSeconds(positionTicks_); }
float Tween::Delay() const { return ToSeconds(delayTicks_); }

bool Tween::LinkAlive() const {
    // A handle that resolves to null could mean "never linked" or "object gone"; hasLink_ tells
    // them apart.
    if (!hasLink_) return true;
    Object* o = link_.Get();
    if (!o || o->IsMarkedForDestroy()) return false;
    if (GameObject* owner = linkOwner_.Get()) return !owner->IsMarkedForDestroy();
    return true;
}

// Also ends a sequence's remaining children, at any depth, without running their callbacks.
void Tween::ReleaseCallbacks() {
    // Callbacks often capture the tween's own pointer; dropping them breaks the cycle.
    onStart_ = onUpdate_ = onStepComplete_ = onComplete_ = onKill_ = nullptr;
    if (auto* seq = dynamic_cast<Sequence*>(this)) {
        for (auto& c : seq->children_) {
            if (c->active_) {
                c->active_ = false;
                c->ReleaseCallbacks();
            }
        }
    }
}

// Silent end for a lost target: no complete or kill callback runs. diedByTarget_ lets a parent
// sequence see the reason and end as well.
void Tween::Die() {
    if (!active_) return;
    active_ = false;
    diedByTarget_ = true;
    ReleaseCallbacks();
}

// The flags change before the callbacks run, so a callback that kills this tween again returns at
// once. Each function is moved to a local first, which keeps it alive while it runs even if the
// members are cleared.
void Tween::Finish() {
    active_ = false;
    completed_ = true;
    if (auto fn = std::move(onComplete_)) fn();
    if (auto fn = std::move(onKill_)) fn();
    ReleaseCallbacks();
}

void Tween::Kill(bool complete) {
    if (!active_) return;
    // The target went before the next update noticed: the tween has already ended, silently.
    if (!LinkAlive()) {
        Die();  // a sequence's children end with it (ReleaseCallbacks)
        return;
    }
    if (complete) {
        if (auto* seq = dynamic_cast<Sequence*>(this)) {
            // Complete every remaining child in order, then the sequence.
            for (size_t i = seq->index_; i < seq->children_.size(); ++i) seq->children_[i]->Kill(true);
            seq->index_ = seq->children_.size();
        } else {
            // A tween completed during its delay has not been set up yet, and Apply needs what
            // Startup prepares, such as the path table.
            if (!started_) {
                started_ = true;
                Startup();
            }
            // An even number of yoyo loops finishes back at the start: 2 loops end at 0, 3 loops
            // end at 1. An endless tween is completed to its end value.
            bool endReversed = loops_ > 0 && loopType_ == LoopType::Yoyo && loops_ % 2 == 0;
            Apply(EaseValue(ease_, endReversed ? 0.0f : 1.0f));
        }
        Finish();
        return;
    }
    // A plain kill leaves the target where it is and runs only the kill callback.
    active_ = false;
    if (auto fn = std::move(onKill_)) fn();
    ReleaseCallbacks();
}


void Tween::ApplyPosition() {
    double d = durationTicks_;
    // Zero duration counts as fully done, which also avoids dividing by zero.
    float t = d > 0.0 ? static_cast<float>(std::min(1.0, positionTicks_ / d)) : 1.0f;
    // Progress is mirrored before easing, so the way back retraces the same curve: 3 of 10 ticks
    // into a reversed loop evaluates at 0.7.
    if (reversed_) t = 1.0f - t;
    Apply(EaseValue(ease_, t));
}

// Returns the ticks left over, so the caller can call again or give them to the next child. An
// ended tween returns all of dt, a paused or still delayed one returns 0.
double Tween::Advance(double dt) {
    if (!active_) return dt;
    if (!LinkAlive()) {
        Die();
        return dt;
    }
    if (!playing_) return 0.0;
    if (delayElapsed_ < delayTicks_) {
        // With 10 ticks of delay left and dt = 16, the delay takes 10 and the other 6 already move
        // the tween.
        double take = std::min(dt, delayTicks_ - delayElapsed_);
        delayElapsed_ += take;
        dt -= take;
        if (delayElapsed_ < delayTicks_) return 0.0;
    }
    // Setup waits until the delay is over, so start values are those of that moment, not of
    // creation.
    if (!started_) {
        started_ = true;
        Startup();
        if (speedBased_) {
            // The duration given was a speed in units per second.
            double speed = durationTicks_ / TicksPerSecond;
            // Must follow Startup, which measures a path's length: a distance of 10 at speed 5
            // becomes 2 seconds. A speed of 0 gives a zero duration.
            durationTicks_ = speed > 0.0 ? ToTicks(SpeedBasedDistance()) / speed : 0.0;
        }
        if (durationTicks_ <= 0.0 && loops_ < 0) loops_ = 1;  // an endless zero-length loop never ends
        OnLoopStart();
        // Callbacks run from a copy, because one that kills the tween clears the member while it
        // is still executing. For the same reason active_ is checked after each call.
        if (auto fn = onStart_) fn();
        if (!active_) return dt;
    }
    for (;;) {
        // Stops at the nearer of the loop end and the next event. Backward loops fire no events.
        double next = std::min(durationTicks_, reversed_ ? 1e300 : NextEventTicks(positionTicks_));
        double step = std::min(dt, next - positionTicks_);
        // An event tick already behind the position must not move the tween back; it fires where
        // the tween stands.
        if (step < 0.0) step = 0.0;
        positionTicks_ += step;
        dt -= step;
        ApplyPosition();
        if (auto fn = onUpdate_) fn();
        if (!active_) return dt;
        // With an event at 50, position 40 and dt = 30, the tween moves to 50, fires, and returns
        // 20 for the caller to spend in another call. Events at the loop end itself are left to
        // OnForwardLoopEnd.
        if (!reversed_ && next < durationTicks_ && positionTicks_ >= next) {
            FireEvent();
            return active_ ? std::max(dt, 0.0) : dt;
        }
        if (positionTicks_ >= durationTicks_) {
            if (!reversed_) {
                OnForwardLoopEnd();
                if (!active_) return dt;
            }
            ++completedLoops_;
            if (auto fn = onStepComplete_) fn();
            if (!active_) return dt;
            if (loops_ >= 0 && completedLoops_ >= loops_) {
                Finish();
                return dt;
            }
            // Time beyond the loop end stays in dt and runs into the next loop, so looping does
            // not drift with the frame rate.
            positionTicks_ = 0.0;
            if (loopType_ == LoopType::Yoyo) reversed_ = !reversed_;
            OnLoopStart();
            // With no time left, the end value stays applied for this frame instead of jumping to
            // the next loop's start.
            if (dt <= 0.0) return 0.0;
            continue;
        }
        return 0.0;
    }
}

// ---- Sequence ----

Sequence::Sequence() : Tween(0.0f) {}

Sequence& Sequence::Append(const TweenPtr& tween) {
    if (!tween || tween.get() == this) return *this;
    if (tween->parent_) {
        Log::Error("Sequence::Append: the tween already belongs to a sequence");
        return *this;
    }
    // From here the manager no longer advances the tween by itself; only the sequence does.
    tween->parent_ = this;
    children_.push_back(tween);
    // Delay 10, duration 20 and 3 loops add 70 ticks; an endless child counts as one pass. The sum
    // is taken now, so later changes to the child are not in it. Playback follows the children
    // themselves, not this sum.
    durationTicks_ += tween->delayTicks_ + tween->durationTicks_ * std::max(1, tween->loops_);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    auto t = std::make_shared<PlainTween>(seconds);
    return Append(t);
}

// The callback is the completion of a zero-length tween, so it fires when the sequence reaches it.
Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    auto t = std::make_shared<PlainTween>(0.0f);
    t->OnComplete(std::move(fn));
    return Append(t);
}

// Runs the children in order within one call, for as long as time remains, and returns what is
// left after the last one.
double Sequence::Advance(double dt) {
    if (!active_) return dt;
    if (!LinkAlive()) {
        Die();
        for (auto& c : children_) c->Die();
        return dt;
    }
    if (!playing_) return 0.0;
    if (delayElapsed_ < delayTicks_) {
        double take = std::min(dt, delayTicks_ - delayElapsed_);
        delayElapsed_ += take;
        dt -= take;
        if (delayElapsed_ < delayTicks_) return 0.0;
    }
    if (!started_) {
        started_ = true;
        if (auto fn = onStart_) fn();
        if (!active_) return dt;
    }
    if (auto fn = onUpdate_) fn();
    if (!active_) return dt;
    int guard = 0;
    while (index_ < children_.size()) {
        Tween& c = *children_[index_];
        if (c.active_) {
            // A zero-length child whose delay has passed needs no time, so a callback fires in the
            // same frame as the end of the tween before it, even when that used up dt.
            bool zeroTime = c.durationTicks_ <= 0.0 && c.delayElapsed_ >= c.delayTicks_;
            if (dt <= 0.0 && !zeroTime) return 0.0;
            double scale = timeScale_;
            // A scale of zero or less holds the sequence and keeps the division below valid.
            if (scale <= 0.0) return 0.0;
            // The child works in scaled time: dt = 10 at scale 2 gives it 20, and if it returns 8,
            // then 4 ticks of the sequence's own time remain.
            double left = c.Advance(dt * scale);
            // A callback inside may have changed timeScale_: the rest of the time runs at the new one.
            dt = left / scale;
            if (!active_) return dt;  // killed from a callback
            // One child losing its target ends the whole sequence silently.
            if (c.diedByTarget_) {
                Die();
                for (auto& other : children_) other->Die();
                return dt;
            }
            if (c.active_) {
                // An active child with time left has only stopped for an event and is advanced
                // again; otherwise the frame is used up.
                if (left <= 0.0 || ++guard > MaxStopsPerUpdate) return 0.0;
                continue;
            }
        }
        // Children that ended or were killed earlier are passed over without costing time.
        ++index_;
    }
    Finish();
    return dt;
}

// ---- TweenManager ----

TweenManager::TweenManager(Runtime& runtime) : runtime_(runtime) {
    hook_ = runtime_.AddHook(Phase::Tweens, 0, [this] { Update(); });
}

// The hook captures this, so it has to go first. Clearing the callbacks frees tweens that hold a
// pointer to themselves; no kill callbacks run.
TweenManager::~TweenManager() {
    runtime_.RemoveHook(hook_);
    for (auto& t : tweens_) t->ReleaseCallbacks();
}

TweenManager& TweenManager::Get() { return Runtime::Current()->GetService<TweenManager>(); }

void TweenManager::Add(const TweenPtr& tween) {
    if (tween) tweens_.push_back(tween);
}

// Matches the exact linked object. The transform factories link to the GameObject, so that is what
// to pass, not the Transform. Sequence children are skipped, as they end with their parent.
int TweenManager::Kill(const Object* target, bool complete) {
    int n = 0;
    // Copy: a completion callback may create or kill tweens.
    auto list = tweens_;
    for (auto& t : list) {
        if (!t->active_ || t->parent_ || !t->hasLink_) continue;
        if (t->link_.Get() == target) {
            t->Kill(complete);
            ++n;
        }
    }
    return n;
}

void TweenManager::KillAll(bool complete) {
    auto list = tweens_;
    for (auto& t : list) {
        if (t->active_ && !t->parent_) t->Kill(complete);
    }
}

size_t TweenManager::ActiveCount() const {
    size_t n = 0;
    for (auto& t : tweens_) n += (t->active_ && !t->parent_) ? 1 : 0;
    return n;
}

void TweenManager::Update() {
    const Clock& clock = runtime_.clock();
    double scaled = static_cast<double>(clock.frameScaledTicks);
    double unscaled = static_cast<double>(clock.frameUnscaledTicks);
    // Tweens made during this update start with the next one.
    size_t n = tweens_.size();
    for (size_t i = 0; i < n; ++i) {
        // The copied pointer keeps the tween alive and stays valid when a callback adds tweens and
        // the vector reallocates.
        TweenPtr t = tweens_[i];
        if (!t->active_ || t->parent_) continue;
        double left = t->unscaled_ ? unscaled : scaled;
        int guard = 0;
        // Runs at least once even in a frame with no ticks, so zero-length tweens still finish and
        // lost targets are noticed.
        do {
            left = t->Advance(left);
        } while (left > 0.0 && t->active_ && ++guard < MaxStopsPerUpdate);
    }
    // Removal waits until after the loop, so indices hold while callbacks run.
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                                 [](const TweenPtr& t) { return !t->active_ || t->parent_; }),
                  tweens_.end());
}

// ---- factories ----

namespace Tweens {
namespace {
// A tween that has already ended, such as a path without a target, is returned without being
// added.
template <class T>
std::shared_ptr<T> Registered(std::shared_ptr<T> t) {
    if (!t->IsActive()) return t;
    if (Runtime* rt = Runtime::Current()) {
        rt->GetService<TweenManager>().Add(t);
    } else {
        Log::Error("Tween created without a runtime; it will not play");
        t->Kill();
    }
    return t;
}
// Transform tweens need a target; without one the tween is returned already ended.
template <class T>
std::shared_ptr<T> OnTransform(Transform* target, std::shared_ptr<T> t, const char* what) {
    if (!target) {
        Log::Error(std::string("Tweens::") + what + ": no target transform");
        // A kill without completion never runs the getter or setter, which captured the null
        // target.
        t->Kill();
        return t;
    }
    t->SetLink(target->gameObject());
    return Registered(t);
}
}  // namespace

// Registered at once, and an empty sequence finishes on its first update, so append the children
// before then.
std::shared_ptr<Sequence> CreateSequence() { return Registered(std::make_shared<Sequence>()); }

std::shared_ptr<ValueTween<Vector3>> Move(Transform* target, const Vector3& to, float duration) {
    // The lambdas hold a raw pointer. The link set in OnTransform guards it, because liveness is
    // checked before each advance.
    auto t = std::make_shared<ValueTween<Vector3>>([target] { return target->position(); },
                                                   [target](const Vector3& v) { target->SetPosition(v); }, to,
                                                   duration);
    return OnTransform(target, t, "Move");
}

std::shared_ptr<ValueTween<Vector3>> LocalMove(Transform* target, const Vector3& to, float duration) {
    auto t = std::make_shared<ValueTween<Vector3>>([target] { return target->localPosition(); },
                                                   [target](const Vector3& v) { target->SetLocalPosition(v); },
                                                   to, duration);
    return OnTransform(target, t, "LocalMove");
}

namespace {
std::shared_ptr<ValueTween<float>> RotateImpl(Transform* target, const Vector3& toEuler, float duration,
                                              bool local) {
    // Shared by both lambdas: the getter stores the starting rotation here as a side effect, and
    // the setter blends from it. The tweened number is only the blend weight from 0 to 1.
    auto from = std::make_shared<Quaternion>(IdentityRotation());
    Quaternion to = Euler(toEuler);
    auto t = std::make_shared<ValueTween<float>>(
        [target, from, local] {
            *from = local ? target->localRotation() : target->rotation();
            return 0.0f;
        },
        [target, from, to, local](const float& k) {
            // q and -q are the same rotation; flipping the sign on a negative dot takes the
            // shorter way, so a 270 degree turn goes 90 degrees the other way.
            Quaternion q = glm::slerp(*from, glm::dot(*from, to) < 0.0f ? -to : to, k);
            if (local)
                target->SetLocalRotation(q);
            else
                target->SetRotation(q);
        },
        1.0f, duration);
    return OnTransform(target, t, "Rotate");
}
}  // namespace

std::shared_ptr<ValueTween<float>> Rotate(Transform* target, const Vector3& toEuler, float duration) {
    return RotateImpl(target, toEuler, duration, false);
}
std::shared_ptr<ValueTween<float>> LocalRotate(Transform* target, const Vector3& toEuler, float duration) {
    return RotateImpl(target, toEuler, duration, true);
}

std::shared_ptr<ValueTween<Vector3>> Scale(Transform* target, const Vector3& to, float duration) {
    auto t = std::make_shared<ValueTween<Vector3>>([target] { return target->localScale(); },
                                                   [target](const Vector3& v) { target->SetLocalScale(v); }, to,
                                                   duration);
    return OnTransform(target, t, "Scale");
}

std::shared_ptr<PathTween> Path(Transform* target, std::vector<Vector3> points, float duration,
                                const PathOptions& options) {
    // PathTween sets its own link and reports a null target itself, so OnTransform is not needed.
    return Registered(std::make_shared<PathTween>(target, std::move(points), duration, options, false));
}

std::shared_ptr<PathTween> LocalPath(Transform* target, std::vector<Vector3> points, float duration,
                                     const PathOptions& options) {
    return Registered(std::make_shared<PathTween>(target, std::move(points), duration, options, true));
}

// These overloads set no link: the tween runs until it ends or is killed, so whatever the
// functions capture must live that long, or the caller sets a link.
std::shared_ptr<ValueTween<float>> To(std::function<float()> getter, std::function<void(const float&)> setter,
                                      float end, float duration) {
    return Registered(std::make_shared<ValueTween<float>>(std::move(getter), std::move(setter), end, duration));
}
std::shared_ptr<ValueTween<Vector3>> To(std::function<Vector3()> getter,
                                        std::function<void(const Vector3&)> setter, const Vector3& end,
                                        float duration) {
    return Registered(std::make_shared<ValueTween<Vector3>>(std::move(getter), std::move(setter), end, duration));
}
std::shared_ptr<ValueTween<Color>> To(std::function<Color()> getter, std::function<void(const Color&)> setter,
                                      const Color& end, float duration) {
    return Registered(std::make_shared<ValueTween<Color>>(std::move(getter), std::move(setter), end, duration));
}

// The wait is the tween's duration. A plain kill drops the call, while a completing kill makes it
// at once.
TweenPtr DelayedCall(float seconds, std::function<void()> fn, bool unscaled) {
    auto t = std::make_shared<PlainTween>(seconds);
    t->OnComplete(std::move(fn)).SetUpdate(unscaled);
    return Registered(t);
}

int Kill(const Object* target, bool complete) {
    Runtime* rt = Runtime::Current();
    if (!rt) return 0;
    auto* m = rt->FindService<TweenManager>();
    // Without a runtime or a manager there is nothing to kill, and the count is 0.
    return m ? m->Kill(target, complete) : 0;
}

}  // namespace Tweens
}  // namespace Engine
