// Animator controllers as data: parameters, layers of states, each state a clip of keyframed
// tracks and timed events, with transitions on exit time or parameter conditions. Read from JSON.
#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/Math.h"

namespace Engine {

enum class AnimatedProperty { LocalPosition, LocalScale, LocalEuler, Color, Active };

struct AnimationKey {
    float time = 0.0f;         // seconds into the state
    Vector4 value{0.0f};       // xyz for vectors, rgba for colours, x > 0.5 for the active flag
};

struct AnimationTrack {
    std::string path;          // child of the animator's object by name path; "" is the object itself
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    bool step = false;         // hold each key until the next (always so for the active flag)
    std::vector<AnimationKey> keys;  // sorted by time
};

struct AnimationEventDef {
    float time = 0.0f;         // seconds into the state, 0..length
    std::string function;      // the method name receivers registered
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0.0f;  // bool and int defaults too (0 / 1)
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    std::string to;
    bool hasExitTime = false;
    float exitTime = 1.0f;     // normalised; below 1 on a looping state it applies on every loop
    std::vector<AnimatorCondition> conditions;  // all must hold
};

struct AnimatorStateDef {
    std::string name;
    float length = 1.0f;       // seconds at speed 1
    bool loop = false;
    float speed = 1.0f;
    std::string speedParameter;  // a float parameter multiplying speed ("" for none)
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEventDef> events;  // sorted by time
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayerDef {
    std::string name;
    std::string defaultState;
    std::vector<AnimatorStateDef> states;
    const AnimatorStateDef* FindState(const std::string& state) const;
    int StateIndex(const std::string& state) const;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimatorParameterDef> parameters;
    std::vector<AnimatorLayerDef> layers;

    int ParameterIndex(const std::string& parameter) const;
    // Checks references (default states, transition targets, parameters, event times); the first
    // problem goes to *error.
    bool Validate(std::string* error) const;

    // JSON: {"name", "parameters": [{"name","type":"Float|Int|Bool|Trigger","default"}],
    //        "layers": [{"name","defaultState","states":[...]}]}, or a single layer written as
    //        top-level "defaultState" and "states". A state: {"name","length","loop","speed",
    //        "speedParameter","tracks":[{"path","property","step","keys":[{"time","value"}]}],
    //        "events":[{"time","function","string","float","int"}],
    //        "transitions":[{"to","hasExitTime","exitTime","conditions":[{"parameter","mode","threshold"}]}]}.
    // Errors name the source and the JSON path.
    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& json, const std::string& source,
                                                        std::string* error);
    static std::shared_ptr<AnimatorController> LoadFile(const std::filesystem::path& path, std::string* error);
    // By address under the assets root ("Animation/CountDown" -> Assets/Animation/CountDown.json),
    // through the asset cache (Assets::Load<AnimatorController> works the same once registered).
    static std::shared_ptr<AnimatorController> Load(std::string_view address, std::string* error = nullptr);
    static void RegisterAssetLoader();  // idempotent
};

}  // namespace Engine
