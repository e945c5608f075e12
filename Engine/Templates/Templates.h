// Object templates as JSON data: a tree of objects with components and their fields, references
// by path inside the tree, loaded by address and instantiated as deep copies.
//
// File format (one object; "children" nest; every member but "name" is optional):
//   { "name": "Taxi", "tag": "Player", "active": true, "layer": 0,
//     "transform": { "position": [0,0,0], "rotation": [0,90,0], "scale": [1,1,1] },
//     "components": [ { "type": "Mirth.Game.PlayerCharacter", "enabled": true,
//                       "speed": 3.5, "body": "/Body", "wheels": ["/Body/WheelL", "/Body/WheelR"],
//                       "crashSound": "Sound/SE/Crash", "lookTemplate": "Templates/Look" } ],
//     "children": [ { "name": "Body", ... },
//                   { "template": "Templates/Wheel", "name": "Spare", "transform": {...} } ] }
// - Component fields sit beside "type" and "enabled"; each component type reads its own.
// - Rotation is Euler degrees [x, y, z] (or a quaternion {"x","y","z","w"}).
// - A node with "template" is another template's tree placed there (its name, tag, active flag,
//   layer and transform may be overridden by the node); cycles are errors.
// - A reference is a path string: "/" is the root of the template that defined the field,
//   "/Body/Wheel" walks child names from it (first child of that name); a path without a leading
//   "/" is relative to the object holding the component ("", ".", "..", "Child", "../Sibling").
//   JSON null is "no reference". A path that names no object, or an object without a component
//   of the field's type, fails the load.
// - A file of the form { "objects": [ node, ... ] } holds several roots (a scene); there "/Taxi/Body"
//   starts at the root named "Taxi".
//
// Loading checks everything it can without a runtime: the JSON shape, component type names, and
// each component's fields (read once into a throw-away instance, so component constructors must
// have no side effects). Errors name the address and the JSON path. Instantiate repeats the field
// reads for the real copy; ReadFields runs before the component is attached to its object (do
// not touch gameObject() there — Awake does that), then all components are attached in one batch
// so Awake (creation order, active objects only) sees wired fields. Inactive objects get Awake
// on their first activation.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Assets/JsonReader.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Object.h"

namespace Engine {

class SceneManager;
class Template;
class TemplateFieldReader;

// Mix-in for components that read their own template fields.
class TemplateComponent {
public:
    virtual ~TemplateComponent() = default;
    virtual void ReadFields(TemplateFieldReader& r) = 0;
};

// A template named by a field ("lookTemplate": "Templates/Look"), loaded when the owning copy is
// instantiated (so templates may name each other, even in a cycle).
struct TemplateRef {
    std::string address;
    std::shared_ptr<const Template> tpl;
    explicit operator bool() const { return tpl != nullptr; }
};

// One registered component type.
struct TemplateComponentType {
    std::string name;
    std::type_index type = std::type_index(typeid(void));
    std::function<std::unique_ptr<Component>()> create;
    std::function<void(TemplateFieldReader&, Component&)> read;
    // Optional: sets a fresh component as reading `fields` would, from the instance the template's
    // load read from the same fields (see TemplateRegistry::Register with a copy).
    std::function<void(const Component& prototype, Component& to, const nlohmann::json& fields)> copy;
};

// Component types by name, held by the current runtime (Engine/Core/Services.h). Each module
// registers its types into it with an explicit call (RegisterPhysicsComponents(), ...);
// registering a name again replaces it.
class TemplateRegistry {
public:
    // T derives from Component and has a member `void ReadFields(TemplateFieldReader&)`
    // (TemplateComponent's virtual, or a plain member).
    template <class T>
    static void Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "templates hold components");
        Register<T>(std::move(name), [](TemplateFieldReader& r, T& c) { c.ReadFields(r); });
    }
    // The same with the field reader given separately (types that cannot carry the mix-in).
    template <class T>
    static void Register(std::string name, std::function<void(TemplateFieldReader&, T&)> read) {
        Add(Describe<T>(std::move(name), std::move(read)));
    }
    // The same with a copy: a component whose fields the template's load read cleanly (no error,
    // no reference, no question whether it is checking) is copied from that instance for every
    // copy of the template instead of being read again, while the assets it loaded stay cached
    // (Assets::CacheEpoch). copy(prototype, to, fields) must leave `to`, freshly made, as reading
    // `fields` would: share what the read shares (cached assets), copy what it makes anew.
    template <class T>
    static void Register(std::string name, std::function<void(TemplateFieldReader&, T&)> read,
                         std::function<void(const T& prototype, T& to, const nlohmann::json& fields)> copy) {
        TemplateComponentType t = Describe<T>(std::move(name), std::move(read));
        t.copy = [copy = std::move(copy)](const Component& from, Component& to, const nlohmann::json& fields) {
            copy(static_cast<const T&>(from), static_cast<T&>(to), fields);
        };
        Add(std::move(t));
    }
    static void Add(TemplateComponentType type);
    static const TemplateComponentType* Find(std::string_view name);
    // The registered name of a component's type ("" if not registered).
    static std::string NameOf(const Component& c);
    static std::vector<std::string> Names();

private:
    template <class T>
    static TemplateComponentType Describe(std::string name, std::function<void(TemplateFieldReader&, T&)> read) {
        static_assert(std::is_base_of_v<Component, T>, "templates hold components");
        TemplateComponentType t;
        t.name = std::move(name);
        t.type = std::type_index(typeid(T));
        t.create = [] { return std::unique_ptr<Component>(MakeComponent<T>()); };
        t.read = [read = std::move(read)](TemplateFieldReader& r, Component& c) { read(r, static_cast<T&>(c)); };
        return t;
    }
};

namespace detail {
struct TemplateBuild;
struct TemplateParser;
struct TemplateTextParser;
}  // namespace detail

// The reader a component's ReadFields gets: JSON fields plus references into the template tree.
// All reads return false on error; errors are collected for the whole template.
class TemplateFieldReader {
public:
    TemplateFieldReader(JsonReader json, detail::TemplateBuild& build, int node, int scope);

    JsonReader& json() { return json_; }
    const std::string& source() const { return json_.source(); }
    // True while the template is being checked at load time (outputs are thrown away then).
    bool checking() const;
    bool Has(std::string_view name) const { return json_.Has(name); }
    void Fail(std::string_view message) { json_.Fail(message); }

    // Plain values: everything JsonReader reads (numbers, strings, vectors, colours, curves, enums
    // with JsonEnumNames, records with ReadJson, vectors of them).
    template <class T> bool Field(std::string_view name, T& out) { return json_.Field(name, out); }
    template <class T> bool Optional(std::string_view name, T& out) { return json_.Optional(name, out); }
    template <class T, class D> bool Optional(std::string_view name, T& out, D&& def) {
        return json_.Optional(name, out, std::forward<D>(def));
    }
    template <class E> bool Enum(std::string_view name, E& out, std::initializer_list<std::pair<std::string_view, E>> names) {
        return json_.Enum(name, out, names);
    }

    // A reference (required member; null = none). T is GameObject, Transform, a component type or
    // an interface that components implement; it takes the first component of the object that is a T.
    template <class T> bool Ref(std::string_view name, T*& out) { return RefImpl(name, out, true); }
    template <class T> bool Ref(std::string_view name, Handle<T>& out) {
        T* p = nullptr;
        if (!RefImpl(name, p, true)) return false;
        out = Handle<T>(p);
        return true;
    }
    // Missing member leaves out as it is.
    template <class T> bool OptionalRef(std::string_view name, T*& out) { return RefImpl(name, out, false); }
    template <class T> bool OptionalRef(std::string_view name, Handle<T>& out) {
        T* p = out.Get();
        if (!RefImpl(name, p, false)) return false;
        out = Handle<T>(p);
        return true;
    }
    // A list of references (required member; null elements are kept as null).
    template <class T> bool RefList(std::string_view name, std::vector<T*>& out);
    template <class T> bool RefList(std::string_view name, std::vector<Handle<T>>& out) {
        std::vector<T*> raw;
        if (!RefList(name, raw)) return false;
        out.assign(raw.begin(), raw.end());
        return true;
    }

    // Another template by address (required member; null = none).
    bool Template(std::string_view name, TemplateRef& out, bool required = true);
    // An asset by address, loaded (through the cache) with Assets::Load<T>. Null = none.
    template <class T> bool Asset(std::string_view name, std::shared_ptr<T>& out, bool required = true) {
        std::string address;
        int r = AssetAddress(name, required, address);
        if (r <= 0) {
            if (r == 0 && Has(name)) out.reset();
            return r == 0;
        }
        std::string error;
        auto loaded = Assets::Load<T>(address, &error);
        if (!loaded) {
            json_.FailAt(name, error);
            return false;
        }
        out = std::move(loaded);
        return true;
    }

    // Arrays and objects whose elements hold references: fn(TemplateFieldReader& element, T& out).
    template <class T, class Fn> bool Array(std::string_view name, std::vector<T>& out, Fn&& fn);
    bool Object(std::string_view name, const std::function<void(TemplateFieldReader&)>& fn);

    // One node's components.
    struct ComponentRange {
        Component* const* begin;
        Component* const* end;
    };

private:
    // Resolves the reference in this reader's value (or member `name`) to a node; -1 for null,
    // -2 on error (recorded). The node's object and components in the pass under way.
    int ResolveNode(const JsonReader& at);
    GameObject* NodeObject(int node) const;
    ComponentRange NodeComponents(int node) const;
    // 1 = address found, 0 = absent or null (ok), -1 = error.
    int AssetAddress(std::string_view name, bool required, std::string& address);

    template <class T> bool Pick(JsonReader& at, int node, T*& out);
    template <class T> bool RefImpl(std::string_view name, T*& out, bool required);

    JsonReader json_;
    detail::TemplateBuild* build_;
    int node_;   // the object holding the component
    int scope_;  // where "/" paths start
};

// A loaded template: its nodes in creation order (pre-order) and the JSON that fed them.
class Template : public std::enable_shared_from_this<Template> {
public:
    struct ComponentData {
        std::shared_ptr<const TemplateComponentType> type;
        bool enabled = true;
        const nlohmann::json* json = nullptr;  // owned by the template
        std::string path;                      // JSON path, for messages
        std::string source;                    // file that defined it (nested templates differ)
        int scopeRoot = 0;                     // node where "/" paths of its fields start
        // The instance the load read, for types that take copies (null otherwise), valid while
        // the asset cache's epoch is prototypeEpoch.
        std::shared_ptr<const Component> prototype;
        std::uint64_t prototypeEpoch = 0;
    };
    struct Node {
        std::string name;
        std::string tag = "Untagged";
        bool active = true;
        int layer = 0;
        Vector3 position{0.0f};
        Quaternion rotation = IdentityRotation();
        Vector3 scale{1.0f};
        int parent = -1;       // -1 for a root (or for the virtual root of a multi-root file)
        std::vector<int> children;
        std::vector<ComponentData> components;
        std::string path;      // JSON path of the node
        std::string source;
    };

    const std::string& address() const { return address_; }
    const std::string& name() const { return name_; }  // file stem
    const std::vector<Node>& nodes() const { return nodes_; }
    // True for { "objects": [...] } files: node 0 is a virtual root that makes no object.
    bool multiRoot() const { return multiRoot_; }
    // Node index of an object path ("/Body/Wheel"), -1 if none.
    int FindNode(std::string_view path) const;

private:
    friend struct detail::TemplateBuild;
    friend struct detail::TemplateParser;
    friend struct detail::TemplateTextParser;
    std::string address_;
    std::string name_;
    std::vector<Node> nodes_;
    bool multiRoot_ = false;
    std::vector<std::shared_ptr<const nlohmann::json>> documents_;  // keep component JSON alive (shared by components spelled alike)
    std::vector<std::shared_ptr<const Template>> nested_;
    // Every component in creation order with what a copy needs first, side by side (the load's
    // check makes it; a copy walks it rather than the nodes' scattered component lists).
    struct ComponentStep {
        const TemplateComponentType* type;
        const Component* prototype;
        std::uint64_t prototypeEpoch;
        const nlohmann::json* json;
    };
    std::vector<ComponentStep> steps_;
};

namespace Templates {

// Loads (and caches, through Assets) the template at an address; null with *error set and logged.
std::shared_ptr<const Template> Load(std::string_view address, std::string* error = nullptr);
// Builds a template from JSON in memory; `source` names it in messages.
std::shared_ptr<const Template> Parse(const nlohmann::json& json, std::string source, std::string* error = nullptr);
// The same, taking the document over instead of copying it.
std::shared_ptr<const Template> Parse(nlohmann::json&& json, std::string source, std::string* error = nullptr);
// Builds a template from its JSON text, as Load does with a file: the same template and the same
// errors as Parse(ParseJson(text)), in a fraction of the time and memory for large maps.
std::shared_ptr<const Template> ParseText(std::string_view text, std::string source, std::string* error = nullptr);

// Deep copy under parent (null: scene root) at the template's local pose; returns the root
// (for a multi-root file the first root). Null on error, with the error logged and in *error.
GameObject* Instantiate(const Template& tpl, Transform* parent = nullptr, std::string* error = nullptr);
GameObject* Instantiate(const std::shared_ptr<const Template>& tpl, Transform* parent = nullptr,
                        std::string* error = nullptr);
GameObject* Instantiate(std::string_view address, Transform* parent = nullptr, std::string* error = nullptr);
// All roots of a template (multi-root files give several).
std::vector<GameObject*> InstantiateAll(const Template& tpl, Transform* parent = nullptr, std::string* error = nullptr);

// Copies an object made by Instantiate (a root it returned, or a copy of one): the template is
// instantiated again — component fields as authored, not as changed since — and the original
// root's name, active flag and local pose are copied onto the new root. Other objects (made in
// code, or inner nodes of a copy) are not supported: null with an error.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr, std::string* error = nullptr);

// Registers a scene whose content is a template file (usually Assets/Scenes/<Name>.json with
// "objects"): loading the scene instantiates every root of it. Load errors are logged.
void RegisterSceneFile(SceneManager& scenes, const std::string& name, const std::string& address);

}  // namespace Templates

// ---- implementation of the reader templates ----

namespace detail {
// The registered name of a type, else its readable C++ name.
std::string TypeLabel(std::type_index type);
template <class T>
struct IsRefTarget : std::bool_constant<std::is_same_v<T, GameObject> || std::is_same_v<T, Transform> ||
                                        std::is_polymorphic_v<T>> {};
}  // namespace detail

template <class T>
bool TemplateFieldReader::Pick(JsonReader& at, int node, T*& out) {
    static_assert(detail::IsRefTarget<T>::value,
                  "references point at GameObject, Transform, a component or an interface a component implements");
    if constexpr (std::is_same_v<T, GameObject>) {
        out = NodeObject(node);
        return true;
    } else if constexpr (std::is_same_v<T, Transform>) {
        GameObject* o = NodeObject(node);
        out = o ? o->transform() : nullptr;
        return true;
    } else {
        const ComponentRange range = NodeComponents(node);
        for (Component* const* c = range.begin; c != range.end; ++c) {
            if (auto* t = dynamic_cast<T*>(*c)) {
                out = checking() ? nullptr : t;
                return true;
            }
        }
        at.Fail("missing reference: object \"" + at.json().template get<std::string>() +
                "\" has no component of type " + detail::TypeLabel(std::type_index(typeid(T))));
        return false;
    }
}

template <class T>
bool TemplateFieldReader::RefImpl(std::string_view name, T*& out, bool required) {
    if (!json_.Has(name)) {
        if (!json_.IsObject()) {
            json_.Fail(std::string("expected object, got ") + JsonReader::TypeName(json_.json()));
            return false;
        }
        if (required) json_.FailAt(name, "missing required field");
        return !required;
    }
    auto member = json_.Member(name);
    if (!member) return false;
    int node = ResolveNode(*member);
    if (node == -2) return false;
    if (node == -1) {
        out = nullptr;
        return true;
    }
    T* picked = nullptr;
    if (!Pick(*member, node, picked)) return false;
    out = picked;
    return true;
}

template <class T>
bool TemplateFieldReader::RefList(std::string_view name, std::vector<T*>& out) {
    auto member = json_.Member(name);
    if (!member) return false;
    std::vector<T*> items;
    bool good = member->ForEachElement([&](std::size_t, JsonReader& e) {
        int node = ResolveNode(e);
        T* picked = nullptr;
        if (node >= 0 && !Pick(e, node, picked)) return;
        items.push_back(picked);
    });
    if (!good) return false;
    out = std::move(items);
    return true;
}

template <class T, class Fn>
bool TemplateFieldReader::Array(std::string_view name, std::vector<T>& out, Fn&& fn) {
    auto member = json_.Member(name);
    if (!member) return false;
    std::vector<T> items(member->IsArray() ? member->json().size() : 0);
    bool good = member->ForEachElement([&](std::size_t i, JsonReader& e) {
        TemplateFieldReader sub(e, *build_, node_, scope_);
        fn(sub, items[i]);
    });
    if (!good) return false;
    out = std::move(items);
    return true;
}

}  // namespace Engine
