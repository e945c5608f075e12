/*
 * Turns JSON into a checked AnimatorController and looks up states and parameters by name. Text
 * passes a limits check and the JSON parser, then a Reader copies values into the nested structs
 * while building the JSON path of each element for its messages. Name references are checked only
 * afterwards, by Validate, because a state may refer to one that comes later in the document.
 * FromJson hands out a controller only when both stages succeed; otherwise the caller gets nullptr
 * and one message. LoadFile reads a path directly, while Load goes through the asset system, whose
 * registered loader ends in the same FromJson.
 */
#include "Engine/Animation/AnimatorController.h"

#include "Engine/Core/BoundedInput.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Engine/Assets/Assets.h"

namespace Engine {

// The pointer refers into the states vector, so adding or removing states can leave it dangling.
// An unknown name gives nullptr, which Validate uses as its existence test.
const AnimatorStateDef* AnimatorLayerDef::FindState(const std::string& state) const {
    int i = StateIndex(state);
    return i < 0 ? nullptr : &states[static_cast<size_t>(i)];
}

// Exact, case-sensitive linear search that returns the first match, or -1 if there is none. The
// duplicate check in Validate relies on getting the first match.
int AnimatorLayerDef::StateIndex(const std::string& state) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == state) return static_cast<int>(i);
    }
    return -1;
}

// Returns the position in parameters, or -1 for an unknown name. If two entries share a name, the
// earlier one is found.
int AnimatorController::ParameterIndex(const std::string& parameter) const {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == parameter) return static_cast<int>(i);
    }
    return -1;
}

// Walks layers, states, events and transitions in order and stops at the first problem, so error
// receives at most one message. A null error is allowed. A controller with no layers passes here;
// FromJson tests for that case itself.
bool AnimatorController::Validate(std::string* error) const {
    // Returns false in every case, so a check can report and leave in one return statement.
    auto fail = [&](const std::string& where, const std::string& what) {
        if (error) *error = where + ": " + what;
        return false;
    };
    for (size_t l = 0; l < layers.size(); ++l) {
        const AnimatorLayerDef& layer = layers[l];
        std::string lp = "$.layers[" + std::to_string(l) + "]";
        if (layer.states.empty()) return fail(lp, "a layer needs at least one state");
        if (!layer.FindState(layer.defaultState))
            return fail(lp + ".defaultState", "no state named '" + layer.defaultState + "'");
        for (size_t s = 0; s < layer.states.size(); ++s) {
            const AnimatorStateDef& st = layer.states[s];
            std::string sp = lp + ".states[" + std::to_string(s) + "]";
            // StateIndex finds the first state of that name, so a repeat reveals itself by an
            // index mismatch: a second "Idle" at position 2 gets 0 back, and 0 != 2 fails.
            if (layer.StateIndex(st.name) != static_cast<int>(s)) return fail(sp, "duplicate state '" + st.name + "'");
            // Written as a negated >= rather than < 0 so that NaN, for which every ordered
            // comparison is false, is rejected too.
            if (!(st.length >= 0.0f)) return fail(sp + ".length", "must not be negative");
            // Zero length is accepted for a state that doesn't loop, but a loop needs a period
            // above zero to wrap around.
            if (st.loop && st.length <= 0.0f) return fail(sp + ".length", "a looping state needs a length above 0");
            if (!(st.speed >= 0.0f)) return fail(sp + ".speed", "must not be negative");
            if (!st.speedParameter.empty()) {
                // The speed multiplier must be of type Float, while the conditions below accept a
                // parameter of any type.
                int p = ParameterIndex(st.speedParameter);
                if (p < 0 || parameters[static_cast<size_t>(p)].type != AnimatorParameterType::Float)
                    return fail(sp + ".speedParameter", "no float parameter named '" + st.speedParameter + "'");
            }
            for (size_t e = 0; e < st.events.size(); ++e) {
                const auto& ev = st.events[e];
                std::string ep = sp + ".events[" + std::to_string(e) + "]";
                if (ev.function.empty()) return fail(ep + ".function", "empty");
                // Both ends are included: in a state of length 2, an event at 0 or at 2 passes and
                // one at 2.1 fails.
                if (ev.time < 0.0f || ev.time > st.length)
                    return fail(ep + ".time", "outside the state's length " + std::to_string(st.length));
            }
            for (size_t t = 0; t < st.transitions.size(); ++t) {
                const auto& tr = st.transitions[t];
                std::string tp = sp + ".transitions[" + std::to_string(t) + "]";
                // The target is looked up in the same layer, so a transition can't cross layers. A
                // state may name itself.
                if (!layer.FindState(tr.to)) return fail(tp + ".to", "no state named '" + tr.to + "'");
                // With neither an exit time nor a condition, nothing would say when the transition
                // is due.
                if (!tr.hasExitTime && tr.conditions.empty())
                    return fail(tp, "a transition needs an exit time or a condition");
                for (size_t c = 0; c < tr.conditions.size(); ++c) {
                    if (ParameterIndex(tr.conditions[c].parameter) < 0)
                        return fail(tp + ".conditions[" + std::to_string(c) + "].parameter",
                                    "no parameter named '" + tr.conditions[c].parameter + "'");
                }
            }
        }
    }
    return true;
}

namespace {

// A small reader of nlohmann values that records the first error with its JSON path.
struct Reader {
    // Empty means no failure so far; ok() depends on this, and a message from Fail is never empty
    // because it contains at least ": ".
    std::string error;
    bool ok() const { return error.empty(); }
    // Reading goes on after a failure, so later errors are dropped here to keep the first one,
    // which is often the cause of the rest.
    void Fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = path + ": " + what;
    }
    // Returns a pointer into j, valid only while that document lives, or nullptr when there is
    // nothing to read. An explicit null counts as absent. A j that isn't an object is an error
    // even for an optional field.
    const nlohmann::json* Member(const nlohmann::json& j, const std::string& path, const char* name, bool required) {
        if (!j.is_object()) {
            Fail(path, "expected an object");
            return nullptr;
        }
        auto it = j.find(name);
        if (it == j.end() || it->is_null()) {
            if (required) Fail(path + "." + name, "missing required field");
            return nullptr;
        }
        return &*it;
    }
    // Leaves out untouched when the field is absent or of the wrong type, so an optional field
    // keeps the default from its struct. The other scalar readers work the same way.
    void String(const nlohmann::json& j, const std::string& path, const char* name, std::string& out, bool required) {
        if (auto* m = Member(j, path, name, required)) {
            if (m->is_string())
                out = m->get<std::string>();
            else
                Fail(path + "." + name, "expected a string");
        }
    }
    // Accepts true and false as 1 and 0, so a Bool parameter can be written with "default": true
    // although its default is stored as a float.
    void Number(const nlohmann::json& j, const std::string& path, const char* name, float& out, bool required) {
        if (auto* m = Member(j, path, name, required)) {
            if (m->is_number())
                out = m->get<float>();
            else if (m->is_boolean())
                out = m->get<bool>() ? 1.0f : 0.0f;
            else
                Fail(path + "." + name, "expected a number");
        }
    }
    // The test is on the stored JSON type, not the value: 3 is accepted, 3.0 is refused.
    void Int(const nlohmann::json& j, const std::string& path, const char* name, int& out) {
        if (auto* m = Member(j, path, name, false)) {
            if (m->is_number_integer())
                out = m->get<int>();
            else
                Fail(path + "." + name, "expected an integer");
        }
    }
    void Bool(const nlohmann::json& j, const std::string& path, const char* name, bool& out) {
        if (auto* m = Member(j, path, name, false)) {
            if (m->is_boolean())
                out = m->get<bool>();
            else
                Fail(path + "." + name, "expected true or false");
        }
    }
    // Matches the text exactly, including case. An absent optional field keeps the value already
    // in out; a non-string value falls through to the same error as an unknown name.
    template <class E>
    void Enum(const nlohmann::json& j, const std::string& path, const char* name, E& out,
              std::initializer_list<std::pair<const char*, E>> names, bool required) {
        const nlohmann::json* m = Member(j, path, name, required);
        if (!m) return;
        std::string all;
        if (m->is_string()) {
            for (auto& [n, v] : names) {
                if (*m == n) {
                    out = v;
                    return;
                }
            }
        }
        // Builds the list of accepted names for the message, for example "Float, Int, Bool,
        // Trigger", followed by the value that was found.
        for (auto& [n, v] : names) all += (all.empty() ? "" : ", ") + std::string(n);
        Fail(path + "." + name, "expected one of " + all + ", got " + m->dump());
    }
    // Calls fn once per element with the element, its path such as "$.layers[0].states[1]", and
    // the slot to fill. One bad element doesn't stop the loop; the Reader simply stays failed.
    template <class T, class Fn>
    void Array(const nlohmann::json& j, const std::string& path, const char* name, std::vector<T>& out, bool required,
               Fn&& fn) {
        const nlohmann::json* m = Member(j, path, name, required);
        if (!m) return;
        if (!m->is_array()) {
            Fail(path + "." + name, "expected an array");
            return;
        }
        // Sized before the loop so that the references given to fn stay valid, and so that each
        // slot starts with its struct's defaults for fields the JSON omits.
        out.resize(m->size());
        for (size_t i = 0; i < m->size(); ++i) fn((*m)[i], path + "." + name + "[" + std::to_string(i) + "]", out[i]);
    }
};

// Stores every kind of value in one Vector4: a number or boolean goes in x with the rest 0, so
// true becomes (1, 0, 0, 0), and an array fills the components from x onwards.
void ReadKey(Reader& r, const nlohmann::json& j, const std::string& path, AnimationKey& k) {
    r.Number(j, path, "time", k.time, true);
    const nlohmann::json* v = r.Member(j, path, "value", true);
    if (!v) return;
    if (v->is_number() || v->is_boolean()) {
        // Booleans are converted by hand because the JSON library's float conversion is meant for
        // numbers; 1 is above the 0.5 at which the active flag counts as on.
        k.value = Vector4(v->is_boolean() ? (v->get<bool>() ? 1.0f : 0.0f) : v->get<float>(), 0, 0, 0);
    } else if (v->is_array() && v->size() >= 1 && v->size() <= 4 &&
               std::all_of(v->begin(), v->end(), [](const nlohmann::json& e) { return e.is_number(); })) {
        Vector4 out(0.0f);
        for (size_t i = 0; i < v->size(); ++i) out[static_cast<int>(i)] = (*v)[i].get<float>();
        // So [1, 0.5, 0] becomes (1, 0.5, 0, 1), while the two-element [1, 0.5] leaves z and w at
        // 0.
        if (v->size() == 3) out.w = 1.0f;  // a colour without alpha is opaque; vectors ignore w
        k.value = out;
    } else {
        r.Fail(path + ".value", "expected a number, true/false or an array of 1 to 4 numbers");
    }
}

void ReadTrack(Reader& r, const nlohmann::json& j, const std::string& path, AnimationTrack& t) {
    r.String(j, path, "path", t.path, false);
    r.Enum(j, path, "property", t.property,
           {{"LocalPosition", AnimatedProperty::LocalPosition},
            {"LocalScale", AnimatedProperty::LocalScale},
            {"LocalEuler", AnimatedProperty::LocalEuler},
            {"Color", AnimatedProperty::Color},
            {"Active", AnimatedProperty::Active}},
           true);
    r.Bool(j, path, "step", t.step);
    // Must come after "step" is read, so that it overrides an explicit false: an on/off flag has
    // no values in between.
    if (t.property == AnimatedProperty::Active) t.step = true;
    r.Array(j, path, "keys", t.keys, true, [&](const nlohmann::json& e, const std::string& p, AnimationKey& k) {
        ReadKey(r, e, p, k);
    });
    // Catches a "keys" array that is present but empty; a missing one has already been reported by
    // Array.
    if (r.ok() && t.keys.empty()) r.Fail(path + ".keys", "a track needs at least one key");
    // Keys may be written in any order in the file. The stable sort keeps keys with equal times in
    // file order, so their sequence stays under the writer's control.
    std::stable_sort(t.keys.begin(), t.keys.end(),
                     [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
}

void ReadState(Reader& r, const nlohmann::json& j, const std::string& path, AnimatorStateDef& s) {
    r.String(j, path, "name", s.name, true);
    r.Number(j, path, "length", s.length, true);
    r.Bool(j, path, "loop", s.loop);
    r.Number(j, path, "speed", s.speed, false);
    r.String(j, path, "speedParameter", s.speedParameter, false);
    r.Array(j, path, "tracks", s.tracks, false,
            [&](const nlohmann::json& e, const std::string& p, AnimationTrack& t) { ReadTrack(r, e, p, t); });
    r.Array(j, path, "events", s.events, false,
            [&](const nlohmann::json& e, const std::string& p, AnimationEventDef& ev) {
                r.Number(e, p, "time", ev.time, true);
                r.String(e, p, "function", ev.function, true);
                r.String(e, p, "string", ev.stringParameter, false);
                r.Number(e, p, "float", ev.floatParameter, false);
                r.Int(e, p, "int", ev.intParameter);
            });
    // Establishes the time order that AnimationEventDef lists promise; events at the same time
    // keep their file order.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const AnimationEventDef& a, const AnimationEventDef& b) { return a.time < b.time; });
    // Targets and parameter names are stored as plain text here and resolved in Validate, since
    // the target state may not have been read yet.
    r.Array(j, path, "transitions", s.transitions, false,
            [&](const nlohmann::json& e, const std::string& p, AnimatorTransition& t) {
                r.String(e, p, "to", t.to, true);
                r.Bool(e, p, "hasExitTime", t.hasExitTime);
                r.Number(e, p, "exitTime", t.exitTime, false);
                r.Array(e, p, "conditions", t.conditions, false,
                        [&](const nlohmann::json& ce, const std::string& cp, AnimatorCondition& c) {
                            r.String(ce, cp, "parameter", c.parameter, true);
                            // A condition without "mode" keeps the default If, and one without
                            // "threshold" keeps 0.
                            r.Enum(ce, cp, "mode", c.mode,
                                   {{"If", AnimatorConditionMode::If},
                                    {"IfNot", AnimatorConditionMode::IfNot},
                                    {"Greater", AnimatorConditionMode::Greater},
                                    {"Less", AnimatorConditionMode::Less},
                                    {"Equals", AnimatorConditionMode::Equals},
                                    {"NotEqual", AnimatorConditionMode::NotEqual}},
                                   false);
                            r.Number(ce, cp, "threshold", c.threshold, false);
                        });
            });
}

void ReadLayer(Reader& r, const nlohmann::json& j, const std::string& path, AnimatorLayerDef& l) {
    r.String(j, path, "name", l.name, false);
    r.String(j, path, "defaultState", l.defaultState, true);
    r.Array(j, path, "states", l.states, true,
            [&](const nlohmann::json& e, const std::string& p, AnimatorStateDef& s) { ReadState(r, e, p, s); });
}

}  // namespace

// The source text only labels messages, giving for example "source: $.layers[0].states[1].name:
// missing required field". A null error is allowed, and the result is nullptr on any failure.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& json,
                                                                 const std::string& source, std::string* error) {
    Reader r;
    auto c = std::make_shared<AnimatorController>();
    if (!json.is_object()) r.Fail("$", "expected an object");
    if (r.ok()) {
        r.String(json, "$", "name", c->name, false);
        r.Array(json, "$", "parameters", c->parameters, false,
                [&](const nlohmann::json& e, const std::string& p, AnimatorParameterDef& d) {
                    r.String(e, p, "name", d.name, true);
                    r.Enum(e, p, "type", d.type,
                           {{"Float", AnimatorParameterType::Float},
                            {"Int", AnimatorParameterType::Int},
                            {"Bool", AnimatorParameterType::Bool},
                            {"Trigger", AnimatorParameterType::Trigger}},
                           true);
                    r.Number(e, p, "default", d.defaultValue, false);
                });
        // Presence of the key decides the form. "layers": null therefore takes this branch and
        // fails as a missing field, and top-level states are ignored whenever "layers" exists.
        if (json.contains("layers")) {
            r.Array(json, "$", "layers", c->layers, true,
                    [&](const nlohmann::json& e, const std::string& p, AnimatorLayerDef& l) { ReadLayer(r, e, p, l); });
        } else {
            // The short form becomes an ordinary controller with one layer, so later code needs no
            // special case. Validate reports its states under "$.layers[0]".
            c->layers.resize(1);
            c->layers[0].name = "Base Layer";
            r.String(json, "$", "defaultState", c->layers[0].defaultState, true);
            r.Array(json, "$", "states", c->layers[0].states, true,
                    [&](const nlohmann::json& e, const std::string& p, AnimatorStateDef& s) { ReadState(r, e, p, s); });
        }
    }
    std::string verr;
    // Needed for "layers": [], which reads without error and would also pass Validate, whose loop
    // would have nothing to visit.
    if (r.ok() && c->layers.empty()) r.Fail("$.layers", "at least one layer is needed");
    // Runs only after an error-free read, so half-filled structs don't produce misleading
    // reference errors.
    if (r.ok() && !c->Validate(&verr)) r.error = verr;
    if (!r.ok()) {
        if (error) *error = source + ": " + r.error;
        return nullptr;
    }
    return c;
}

// Reads from disk on each call and returns a new controller without using the asset cache. Unlike
// the asset loader, it leaves the name empty when the JSON has none.
std::shared_ptr<AnimatorController> AnimatorController::LoadFile(const std::filesystem::path& path,
                                                                 std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path.string() + ": cannot open";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j;
    // Checks the raw text before parsing, so a document over the limits never reaches the parser.
    // An empty result means it is within them.
    if (std::string tooDeep = CheckJsonLimits(ss.str()); !tooDeep.empty()) {
        if (error) *error = path.string() + ": " + tooDeep;
        return nullptr;
    }
    try {
        // The parser reports malformed text by throwing; the catch turns that into the same
        // nullptr-and-message result as the other failures. FromJson can stay outside because the
        // Reader tests each value's type before converting it.
        j = nlohmann::json::parse(ss.str());
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = path.string() + ": " + e.what();
        return nullptr;
    }
    return FromJson(j, path.string(), error);
}

void AnimatorController::RegisterAssetLoader() {
    // Makes repeated calls harmless, which Load depends on because it calls this every time.
    if (Assets::HasLoader(std::type_index(typeid(AnimatorController)))) return;
    Assets::RegisterLoader<AnimatorController>(
        {".json"}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<AnimatorController> {
            auto json = file.ReadJson(error);
            if (!json) return nullptr;
            std::string why;
            auto c = FromJson(*json, file.address, &why);
            // Cuts the source label that FromJson put in front, so the address doesn't appear
            // twice: "Animation/CountDown: $.layers: expected an array" becomes "$.layers:
            // expected an array".
            if (!c && error) *error = why.substr(why.find(": ") + 2);  // the loader prefixes the address
            // A controller whose JSON gives no name takes the file's name.
            if (c && c->name.empty()) c->name = file.name;
            return c;
        });
}

// Registers the loader first, so callers of this function need no setup step before their first
// load.
std::shared_ptr<AnimatorController> AnimatorController::Load(std::string_view address, std::string* error) {
    RegisterAssetLoader();
    return Assets::Load<AnimatorController>(address, error);
}

}  // namespace Engine
