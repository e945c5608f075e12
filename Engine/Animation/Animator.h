// The Animator component: plays the states of an AnimatorController on scaled game time at
// Phase::Animators, writes its tracks to the object and its children, and fires animation events
// on the components of its own object that registered the event's name.
//
// Event timing: an event fires once each time the playhead crosses its time: once per loop on a
// looping state, at the end of a non-looping one when the playhead reaches the end, and at the
// start time itself on the first update after Play. A state played during frame F (before the
// Animators phase) advances by F's whole frame time.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Animation/AnimatorController.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Runtime.h"

namespace Engine {

class GameObject;

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0.0f;  // grows past 1 (loops count up; a finished clip keeps growing)
    float length = 0.0f;          // seconds at speed 1
    bool loop = false;
    float speed = 1.0f;           // state speed times its parameter
    bool IsName(const std::string& n) const { return name == n; }
};

struct AnimationEventInfo {
    std::string function;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    std::string stateName;
};

// Mixed into components that take animation events:
//   class ReadyGoEvent : public Component, public AnimationEventReceiver {
//       void Awake() override { RegisterAnimationEvent("GoEvent", [this] { GoEvent(); }); } ...
class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    // True when handled. The default runs the handlers registered under the event's name.
    virtual bool OnAnimationEvent(const AnimationEventInfo& event);

protected:
    void RegisterAnimationEvent(const std::string& name, std::function<void()> fn);
    void RegisterAnimationEvent(const std::string& name, std::function<void(const AnimationEventInfo&)> fn);

private:
    std::vector<std::pair<std::string, std::function<void(const AnimationEventInfo&)>>> handlers_;
};

// A component whose colour a Color track can drive (lights, materials, UI graphics).
class IColorTarget {
public:
    virtual ~IColorTarget() = default;
    virtual void SetAnimatedColor(const Color& color) = 0;
};

enum class AnimatorUpdateMode { Scaled, Unscaled };

class Animator : public Component {
public:
    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> controller);

    // Replaces the controller; parameters take their defaults; an active animator starts the
    // default states at once.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }

    // Switches the layer to the state at once; playing the current state restarts it.
    // An unknown state logs a warning and changes nothing.
    void Play(const std::string& state, int layer = 0, float normalizedTime = 0.0f);
    bool HasState(const std::string& state, int layer = 0) const;
    AnimatorStateInfo GetCurrentStateInfo(int layer) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }

    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);

    // Multiplies the time of every layer.
    float speed() const { return speed_; }
    void SetSpeed(float s) { speed_ = s < 0.0f ? 0.0f : s; }
    AnimatorUpdateMode updateMode() const { return updateMode_; }
    void SetUpdateMode(AnimatorUpdateMode m) { updateMode_ = m; }

    // A Color track at `path` calls fn instead of looking for an IColorTarget on that object.
    void BindColor(const std::string& path, std::function<void(const Color&)> fn);

    // Advances by dt ticks (the AnimatorSystem calls it once a frame).
    void Advance(double dtTicks);

    const char* TypeName() const override { return "Animator"; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    struct Layer {
        int state = -1;
        double time = 0.0;     // ticks of state time (speed applied)
        bool fresh = false;    // the next window includes its start
        uint64_t generation = 0;  // bumped on every state change (events may Play)
    };
    void StartDefaults();
    void EnterState(int layer, int state, double timeTicks);
    double StateSpeed(const AnimatorStateDef& s) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    // Fires the events of the window (from, to]; [from, to] when fresh. False if the state changed.
    bool FireEvents(int layer, const AnimatorStateDef& s, double from, double to, bool fresh);
    void ApplyTracks(const AnimatorStateDef& s, double timeTicks);
    GameObject* ResolvePath(const std::string& path);
    float ParamValue(const std::string& name, AnimatorParameterType* type) const;
    int FindParam(const std::string& name, const char* op) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<Layer> layers_;
    std::vector<float> params_;
    float speed_ = 1.0f;
    AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Scaled;
    bool registered_ = false;
    std::unordered_map<std::string, std::function<void(const Color&)>> colorBindings_;
    std::unordered_map<std::string, Handle<GameObject>> pathCache_;
    std::vector<std::string> warned_;
};

// The per-runtime list of animators, advanced at Phase::Animators in creation order.
class AnimatorSystem final : public Service {
public:
    explicit AnimatorSystem(Runtime& runtime);
    ~AnimatorSystem() override;
    void Add(Animator* animator);
    void Remove(Animator* animator);
    void Update();

private:
    Runtime& runtime_;
    Runtime::HookId hook_ = 0;
    std::vector<std::pair<Handle<Component>, Animator*>> animators_;
};

}  // namespace Engine
