// Tweens: timed changes of a value (moves, paths, rotations, scales, colours, delayed calls) and
// sequences with their own time scale, advanced by the per-runtime TweenManager at Phase::Tweens.
//
// Time: scaled game time unless SetUpdate(true) asks for unscaled; inside a sequence a tween runs
// on the sequence's time times the sequence's time scale (start delays included). Time is counted
// in clock ticks as doubles, so 30-fps frames and time scales such as 0.5 add up exactly.
// A tween made before the Tweens phase of a frame advances by that whole frame.
// Lifetime: a tween linked to an object (transform tweens link to their object) ends the moment
// that object is destroyed, without callbacks; so does a sequence holding it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Object.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Tween/Ease.h"

namespace Engine {

class GameObject;
class Transform;
class Sequence;
class TweenManager;

enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // ---- settings ----
    Tween& SetEase(Ease ease);
    // Waits this long (in the tween's own time base) before starting; start values are read then.
    Tween& SetDelay(float seconds);
    // loops -1 = endless. A loop count of 0 is read as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Unscaled time (runs at time scale 0). Ignored once the tween is inside a sequence.
    Tween& SetUpdate(bool unscaled);
    // Ends the tween without callbacks when target (object or component) is destroyed.
    Tween& SetLink(Object* target);
    // Reads the duration as units per second; the real duration is computed when the tween starts.
    Tween& SetSpeedBased(bool speedBased = true);

    Tween& OnStart(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnStepComplete(std::function<void()> fn);  // end of every loop
    Tween& OnComplete(std::function<void()> fn);      // end of the last loop
    Tween& OnKill(std::function<void()> fn);          // Kill(), completion, or target loss

    // ---- control ----
    void Play();
    void Pause();
    // Ends the tween. complete = true jumps to the end value first and runs OnComplete.
    void Kill(bool complete = false);
    void Complete() { Kill(true); }

    bool IsActive() const { return active_; }
    bool IsPlaying() const { return active_ && playing_; }
    bool IsComplete() const { return completed_; }
    // True once the start delay has passed and the start values were taken.
    bool IsStarted() const { return started_; }
    float Duration() const;             // one loop, seconds
    float Elapsed() const;              // inside the current loop, seconds (delay excluded)
    int CompletedLoops() const { return completedLoops_; }
    float Delay() const;
    bool unscaled() const { return unscaled_; }
    Sequence* parent() const { return parent_; }

protected:
    explicit Tween(float durationSeconds);

    // Reads start values (called once, when the delay has passed).
    virtual void Startup() {}
    // Applies eased progress (0 at the start value, 1 at the end value).
    virtual void Apply(float /*easedProgress*/) {}
    // Distance in units for speed-based tweens; the duration becomes distance / speed.
    virtual float SpeedBasedDistance() const { return 0.0f; }
    // Time inside one forward loop (ticks) of the next event after loopTicks, or a value
    // >= the loop's length when none. The tween stops there so callbacks see exact times.
    virtual double NextEventTicks(double /*loopTicks*/) const { return 1e300; }
    virtual void FireEvent() {}
    // Called at every loop start (events reset).
    virtual void OnLoopStart() {}
    // Called when a forward loop reaches its end, before the loop and completion callbacks.
    virtual void OnForwardLoopEnd() {}

    // Advances by dt ticks of this tween's time base; returns the time it did not use: the rest
    // after completion, or after an event whose callback may have changed a time scale.
    virtual double Advance(double dt);
    bool LinkAlive() const;
    // Ends without callbacks (target gone).
    void Die();
    void Finish();  // completion: OnComplete, OnKill
    double DurationTicks() const { return durationTicks_; }
    double PositionTicks() const { return positionTicks_; }
    bool Reversed() const { return reversed_; }
    Ease ease() const { return ease_; }
    void ReleaseCallbacks();

    double durationTicks_ = 0.0;
    double delayTicks_ = 0.0;
    double delayElapsed_ = 0.0;
    double positionTicks_ = 0.0;
    Ease ease_ = Ease::Linear;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    int completedLoops_ = 0;
    bool reversed_ = false;
    bool unscaled_ = false;
    bool speedBased_ = false;
    bool playing_ = true;
    bool active_ = true;
    bool started_ = false;
    bool completed_ = false;
    bool diedByTarget_ = false;
    bool hasLink_ = false;
    Handle<Object> link_;
    Handle<GameObject> linkOwner_;  // the component's object, when the link is a component
    Sequence* parent_ = nullptr;
    std::function<void()> onStart_, onUpdate_, onStepComplete_, onComplete_, onKill_;

private:
    friend class Sequence;
    friend class TweenManager;
    void ApplyPosition();
};

using TweenPtr = std::shared_ptr<Tween>;

// Plays its tweens one after another, on its own time scale.
class Sequence final : public Tween {
public:
    Sequence();
    // The tween leaves the manager and plays inside this sequence after the previous ones.
    Sequence& Append(const TweenPtr& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    // Multiplies the time of everything inside. A change made from a callback inside the
    // sequence applies at once to the rest of the frame's time.
    void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
    float timeScale() const { return timeScale_; }
    size_t Count() const { return children_.size(); }

protected:
    double Advance(double dt) override;

private:
    friend class Tween;
    std::vector<TweenPtr> children_;
    size_t index_ = 0;
    float timeScale_ = 1.0f;
};

// A tween of one value through a getter and a setter; start value read at start.
template <class T>
class ValueTween final : public Tween {
public:
    ValueTween(std::function<T()> getter, std::function<void(const T&)> setter, T end, float duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}
    // Sets the start value explicitly (no read at start).
    ValueTween& From(T start) {
        start_ = start;
        hasFrom_ = true;
        return *this;
    }
    const T& endValue() const { return end_; }

protected:
    void Startup() override {
        if (!hasFrom_ && getter_) start_ = getter_();
    }
    void Apply(float e) override {
        if (setter_) setter_(Interpolate(start_, end_, e));
    }
    float SpeedBasedDistance() const override { return Distance(start_, end_); }

private:
    static float Interpolate(float a, float b, float t) { return a + (b - a) * t; }
    static Vector3 Interpolate(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
    static Color Interpolate(const Color& a, const Color& b, float t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    static float Distance(float a, float b) { return a > b ? a - b : b - a; }
    static float Distance(const Vector3& a, const Vector3& b) { return glm::length(b - a); }
    static float Distance(const Color& a, const Color& b) {
        return glm::length(Vector4(b.r - a.r, b.g - a.g, b.b - a.b, b.a - a.a));
    }
    std::function<T()> getter_;
    std::function<void(const T&)> setter_;
    T start_{};
    T end_{};
    bool hasFrom_ = false;
};

enum class PathType { Linear, CatmullRom };

struct PathOptions {
    PathType type = PathType::Linear;
    int resolution = 10;                   // samples per segment of the arc-length table (curves)
    bool orientToPath = false;
    float lookAhead = 0.05f;               // fraction of the path ahead of the current point
    Vector3 forwardAxis = Vec3::forward;   // the object's axis that points along the path
    Vector3 up = Vec3::up;
};

// Moves a transform through waypoints at constant speed along the path's length.
// Waypoint 0 is the position when the tween starts; the given points follow as 1, 2, ...
class PathTween final : public Tween {
public:
    PathTween(Transform* target, std::vector<Vector3> points, float duration, PathOptions options, bool local);
    // Runs with the index of each waypoint as it is reached: 0 when the path starts, the last
    // index at the end.
    PathTween& OnWaypointChange(std::function<void(int)> fn);
    float Length() const { return totalLength_; }
    // The path position at a fraction of its length (valid once started).
    Vector3 PositionAt(float fraction) const;
    const std::vector<Vector3>& Waypoints() const { return waypoints_; }

protected:
    void Startup() override;
    void Apply(float e) override;
    float SpeedBasedDistance() const override;
    double NextEventTicks(double loopTicks) const override;
    void FireEvent() override;
    void OnLoopStart() override;
    void OnForwardLoopEnd() override;

private:
    void BuildTable();
    Vector3 CurvePoint(size_t segment, float u) const;
    Transform* target_;
    std::vector<Vector3> points_;
    std::vector<Vector3> waypoints_;   // with the start position
    PathOptions options_;
    bool local_;
    std::vector<float> sampleDistance_;  // cumulative arc length at each sample
    std::vector<Vector3> samplePoint_;
    std::vector<float> waypointDistance_;
    std::vector<double> waypointTicks_;
    float totalLength_ = 0.0f;
    size_t nextWaypoint_ = 0;
    std::function<void(int)> onWaypoint_;
};

// The per-runtime tween list, advanced once a frame at Phase::Tweens.
class TweenManager final : public Service {
public:
    explicit TweenManager(Runtime& runtime);
    ~TweenManager() override;
    static TweenManager& Get();  // of Runtime::Current()

    void Add(const TweenPtr& tween);
    // Tweens linked to target end without callbacks (complete = false) or jump to their end.
    int Kill(const Object* target, bool complete = false);
    void KillAll(bool complete = false);
    // Tweens playing at top level (inside sequences not counted).
    size_t ActiveCount() const;
    void Update();

private:
    Runtime& runtime_;
    Runtime::HookId hook_ = 0;
    std::vector<TweenPtr> tweens_;
};

// Factories: every tween is registered with the current runtime's manager and plays at once.
namespace Tweens {

std::shared_ptr<Sequence> CreateSequence();

std::shared_ptr<ValueTween<Vector3>> Move(Transform* target, const Vector3& to, float duration);
std::shared_ptr<ValueTween<Vector3>> LocalMove(Transform* target, const Vector3& to, float duration);
// Euler degrees; turns the short way to the rotation.
std::shared_ptr<ValueTween<float>> Rotate(Transform* target, const Vector3& toEuler, float duration);
std::shared_ptr<ValueTween<float>> LocalRotate(Transform* target, const Vector3& toEuler, float duration);
std::shared_ptr<ValueTween<Vector3>> Scale(Transform* target, const Vector3& to, float duration);
std::shared_ptr<PathTween> Path(Transform* target, std::vector<Vector3> points, float duration,
                                const PathOptions& options = {});
std::shared_ptr<PathTween> LocalPath(Transform* target, std::vector<Vector3> points, float duration,
                                     const PathOptions& options = {});

std::shared_ptr<ValueTween<float>> To(std::function<float()> getter, std::function<void(const float&)> setter,
                                      float end, float duration);
std::shared_ptr<ValueTween<Vector3>> To(std::function<Vector3()> getter,
                                        std::function<void(const Vector3&)> setter, const Vector3& end,
                                        float duration);
std::shared_ptr<ValueTween<Color>> To(std::function<Color()> getter, std::function<void(const Color&)> setter,
                                      const Color& end, float duration);

// Calls fn after seconds of scaled (or unscaled) time.
TweenPtr DelayedCall(float seconds, std::function<void()> fn, bool unscaled = false);

int Kill(const Object* target, bool complete = false);

}  // namespace Tweens
}  // namespace Engine
