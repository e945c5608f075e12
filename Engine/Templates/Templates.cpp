/*
 * Turns JSON descriptions of object trees into checked templates and copies them into the running
 * scene. Loading tries the quick text reader, falls back to the general JSON reader, and puts the
 * finished tree through CheckTemplate, which reads the component fields once without making
 * objects. That check leaves prototypes and a flat list of steps on the template, and later copies
 * use them to avoid reading fields again. Copying makes the objects first, then detached
 * components with their fields, and attaches them in one batch at the end. Component types come
 * from a registry kept per runtime, so a type must be registered before a template naming it is
 * loaded.
 */
#include "Engine/Templates/Templates.h"

#include <cxxabi.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Services.h"
#include "Engine/Templates/TemplatesInternal.h"

namespace Engine {

// ---- registry ----

namespace {
// One runtime's component types. A runtime starts with the types registered while no runtime
// was live. Entries are shared: loaded templates keep the ones they name alive after a replace.
struct RegistryData final : Service {
    // Makes the detached registry, which starts empty and collects types while there is no
    // runtime.
    RegistryData() = default;
    // Copies the maps but shares the entries, so a later Add in this runtime leaves the detached
    // defaults as they were. Only the defaults need locking, as nobody else can see the object
    // under construction yet.
    explicit RegistryData(Runtime&) {
        RegistryData& defaults = DetachedService<RegistryData>();
        std::lock_guard lock(defaults.mutex);
        byName = defaults.byName;
        byType = defaults.byType;
    }
    // Guards both maps. It is not recursive, so code running under it must not call back into the
    // registry.
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a string; the ordering makes
    // Names() come out sorted.
    std::map<std::string, std::shared_ptr<const TemplateComponentType>, std::less<>> byName;
    // Holds one entry per C++ type, the latest. A type added as "A" and then as "B" is found under
    // both names, but NameOf answers "B".
    std::unordered_map<std::type_index, std::shared_ptr<const TemplateComponentType>> byType;
};
RegistryData& Registry() { return CurrentService<RegistryData>(); }

// Copies the shared pointer while the lock is held, so the entry outlives a replacement made right
// after the return. An unknown name gives null.
std::shared_ptr<const TemplateComponentType> FindShared(std::string_view name) {
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}
}  // namespace

// The newest registration wins. Repeating a name for the same type replaces the entry silently;
// using it for a different type also replaces it, with a warning. Templates already loaded go on
// using the entry they hold.
void TemplateRegistry::Add(TemplateComponentType type) {
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    // The argument is moved from here, so name and type are read from entry below.
    auto entry = std::make_shared<const TemplateComponentType>(std::move(type));
    auto it = r.byName.find(entry->name);
    if (it != r.byName.end()) {
        if (it->second->type != entry->type)
            Log::Warning("TemplateRegistry: component type name \"" + entry->name + "\" re-registered for another type");
        it->second = entry;
    } else {
        r.byName.emplace(entry->name, entry);
    }
    r.byType[entry->type] = entry;
}

// The pointer does not own the entry. It holds good while the registry or a loaded template keeps
// that entry, and an Add under the same name can end the registry's share.
const TemplateComponentType* TemplateRegistry::Find(std::string_view name) { return FindShared(name).get(); }

// Looks up the object's exact class: one derived from a registered type gets an empty string
// unless it is registered itself.
std::string TemplateRegistry::NameOf(const Component& c) {
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(std::type_index(typeid(c)));
    return it == r.byType.end() ? std::string() : it->second->name;
}

std::vector<std::string> TemplateRegistry::Names() {
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    for (auto& [name, t] : r.byName) out.push_back(name);
    return out;
}

namespace detail {

std::string TypeLabel(std::type_index type) {
    {
        // The block ends the lock before the slower demangling, which does not need the registry.
        // A registered name is preferred over the C++ one.
        auto& r = Registry();
        std::lock_guard lock(r.mutex);
        auto it = r.byType.find(type);
        if (it != r.byType.end()) return it->second->name;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && demangled) ? demangled : type.name();
    // __cxa_demangle allocates its result with malloc, so it is released with free once out has
    // its copy; free accepts the null of a failed call.
    std::free(demangled);
    return out;
}

// One pass of field reads over a template: at load (checking, throw-away components and no
// objects) or for a real copy (objects made, components detached until every read succeeded).
struct TemplateBuild {
    const Template* tpl = nullptr;
    // Stays null for a real copy, which leaves the template unchanged; RecordSteps and
    // KeepPrototype write through it and belong to a check.
    Template* checked = nullptr;  // when checking: the template, which keeps the prototypes
    bool checking = false;
    std::vector<GameObject*> objects;  // per node; null when checking
    // Every node's components in one run, node i's at [first[i], first[i + 1]); owned until attached.
    std::vector<std::unique_ptr<Component>> owned;
    std::vector<Component*> components;  // raw view of owned
    // Running totals with one extra entry at the end. Nodes with 2, 0 and 3 components give 0, 2,
    // 2, 5: node 1 has the empty run [2, 2) and node 2 has [2, 5).
    std::vector<std::uint32_t> first;
    // Per node, whether its components exist. Without it, a node reached first by a reference and
    // then by its own turn would be created twice, leaving the reference with a dead pointer.
    std::vector<bool> made;
    std::vector<std::string> errors;
    // Summed from the readers' own counts, not from the size of errors; it decides whether ReadAll
    // succeeded.
    std::size_t errorCount = 0;

    // A copy's components are made at once; the throw-away ones of a check when a node's
    // components are read or referred to.
    void MakeComponents() {
        // Sizes the arrays once, before any pointer is handed out. NodeComponents returns pointers
        // into components, so that vector must not grow afterwards.
        const auto& nodes = tpl->nodes();
        first.resize(nodes.size() + 1);
        std::uint32_t total = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            first[i] = total;
            total += static_cast<std::uint32_t>(nodes[i].components.size());
        }
        first[nodes.size()] = total;
        owned.resize(total);
        components.assign(total, nullptr);
        made.assign(nodes.size(), false);
        // A check creates lazily, so components whose text was already read cleanly need no
        // instance of their own unless something refers to their node.
        if (checking) return;
        // Steps are in the same order as the slots, so one flat loop creates the lot without
        // walking the nodes.
        if (Stepped()) {
            for (std::uint32_t slot = 0; slot < total; ++slot) {
                owned[slot] = tpl->steps_[slot].type->create();
                components[slot] = owned[slot].get();
            }
            made.assign(nodes.size(), true);
            return;
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) MakeNodeComponents(i);
    }
    // The template's check recorded its components in creation order (every copy's case).
    bool Stepped() const { return tpl->steps_.size() == first.back(); }
    // Creates the node's components if needed, so a field can refer to a component of a node whose
    // own fields are read later. The range is half open.
    TemplateFieldReader::ComponentRange NodeComponents(std::size_t node) {
        MakeNodeComponents(node);
        return {components.data() + first[node], components.data() + first[node + 1]};
    }
    void MakeNodeComponents(std::size_t node) {
        if (made[node]) return;
        made[node] = true;
        std::uint32_t slot = first[node];
        for (const auto& cd : tpl->nodes()[node].components) {
            owned[slot] = cd.type->create();
            components[slot] = owned[slot].get();
            ++slot;
        }
    }

    // Set when a field read resolved a reference (its outcome depends on the node), or asked
    // whether it is checking (its outcome may differ for a real copy).
    bool resolvedNode = false;
    bool askedChecking = false;

    // Reads every component's fields in creation order; true when all read. When checking, a
    // component whose document (shared by components spelled alike) already read cleanly without
    // resolving a reference reads the same again, and is not read twice; for types that take
    // copies the instance read is kept as the prototype of every component spelled so. A copy
    // (of a checked template: its steps) copies such prototypes while the asset cache's epoch
    // is the one they were read in.
    bool ReadAll() {
        const auto& nodes = tpl->nodes();
        std::unordered_map<const nlohmann::json*, std::shared_ptr<const Component>> readCleanly;
        if (checking) readCleanly.reserve(first.back());
        // Taken once, before any field is read. If the cache moves on during a check, the
        // prototypes carry the earlier epoch and copies read the fields in full.
        const std::uint64_t epoch = Assets::CacheEpoch();
        const bool stepped = !checking && Stepped();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            for (std::size_t k = 0; k < nodes[i].components.size(); ++k) {
                if (stepped) {
                    // A step has the same index as its component's slot: with first[i] at 2 and k
                    // at 1, it is step 3.
                    const Template::ComponentStep& step = tpl->steps_[first[i] + k];
                    // A missing prototype or another epoch falls through to the normal field read
                    // below, which gives the same component at greater cost.
                    if (step.prototype && step.prototypeEpoch == epoch) {
                        step.type->copy(*step.prototype, *components[first[i] + k], *step.json);
                        continue;
                    }
                }
                const auto& cd = nodes[i].components[k];
                if (checking) {
                    // The key is the document's address, so a hit means the very same text and
                    // hence the same type. The stored prototype may be null, for a type without a
                    // copy function or one that asked whether it was being checked; the second
                    // read is still saved, and copies then read the fields.
                    if (auto it = readCleanly.find(cd.json); it != readCleanly.end()) {
                        KeepPrototype(i, k, it->second, epoch);
                        continue;
                    }
                }
                // Cleared for each component; otherwise one reference would mark all components
                // after it as depending on their node.
                resolvedNode = false;
                askedChecking = false;
                Component& component = *NodeComponents(i).begin[k];
                JsonReader jr(*cd.json, cd.source, cd.path);
                if (checking) {
                    // Marks the reserved members as used, for the warning about unknown ones.
                    std::string ignored;
                    bool enabled = true;
                    jr.Optional("type", ignored);
                    jr.Optional("enabled", enabled);
                }
                // scopeRoot goes along so that a path starting with "/" begins at the root of the
                // template the component was written in, even after that template was placed
                // inside another.
                TemplateFieldReader r(jr, *this, static_cast<int>(i), cd.scopeRoot);
                cd.type->read(r, component);
                const bool clean = jr.ok() && !resolvedNode;
                // An error does not end the loop: the remaining components are still read, so the
                // final message can tell how many errors there are.
                if (!jr.ok()) {
                    errorCount += jr.errorCount();
                    for (const auto& e : jr.errors()) errors.push_back(e);
                } else if (checking) {
                    jr.WarnUnusedMembers();
                }
                if (checking) {
                    std::shared_ptr<const Component> prototype;
                    // Ownership moves to the prototype but the object stays where it is, so the
                    // raw pointer in components still works for references read later in this
                    // check.
                    if (clean && cd.type->copy && !askedChecking) prototype = std::move(owned[first[i] + k]);
                    // Runs even with a null prototype, which clears one carried over from a nested
                    // template. It must come before the next line, which moves the pointer away.
                    KeepPrototype(i, k, prototype, epoch);
                    if (clean) readCleanly.emplace(cd.json, std::move(prototype));
                }
            }
        }
        return errorCount == 0;
    }

    // After a check that passed: the template's components in creation order, for its copies.
    void RecordSteps() {
        // The steps hold raw pointers to types and prototypes owned by nodes_, so the node list
        // must not change after this. ReadAll has to come first, because it sets those prototypes.
        auto& steps = checked->steps_;
        steps.clear();
        steps.reserve(first.back());
        for (const auto& node : checked->nodes_) {
            for (const auto& cd : node.components)
                steps.push_back({cd.type.get(), cd.prototype.get(), cd.prototypeEpoch, cd.json});
        }
    }

    void KeepPrototype(std::size_t node, std::size_t k, std::shared_ptr<const Component> prototype, std::uint64_t epoch) {
        Template::ComponentData& cd = checked->nodes_[node].components[k];
        cd.prototype = std::move(prototype);
        cd.prototypeEpoch = epoch;
    }

    // Gives the first message in full and counts the others: with errorCount at 3 it ends in "
    // (and 2 more)".
    std::string FirstError() const {
        if (errors.empty()) return {};
        std::string e = errors.front();
        if (errorCount > 1) e += " (and " + std::to_string(errorCount - 1) + " more)";
        return e;
    }
};

// ---- parsing ----

thread_local std::vector<std::string> t_loading;  // addresses being loaded (cycle check)

// The general reader, working on parsed JSON. Most mistakes are noted in the JsonReader while
// reading goes on, and Parse looks at the outcome once at the end, so callers inside can ignore a
// -1 from ParseNode.
struct TemplateParser {
    std::shared_ptr<Template> tpl;
    std::size_t errorsBefore = 0;

    static bool IsRoot(const Template& t, int i) { return t.nodes_[i].parent < 0; }

    // Reads one node (and its subtree); returns its index or -1 on a structural error.
    int ParseNode(JsonReader& r, int parent, int scope) {
        if (!r.IsObject()) {
            r.Fail(std::string("expected object (template node), got ") + JsonReader::TypeName(r.json()));
            return -1;
        }
        // Read before anything else because it decides how the node comes about: a copied tree, or
        // a new node. An empty string counts as no template.
        std::string nested;
        r.Optional("template", nested);
        int index = -1;
        if (!nested.empty()) {
            index = PlaceNested(r, nested, parent);
            if (index < 0) return -1;
        } else {
            // A node is appended before its children, so a parent's index is lower than its
            // children's. InstantiateImpl depends on that to find the parent object already made.
            index = static_cast<int>(tpl->nodes_.size());
            tpl->nodes_.emplace_back();
            tpl->nodes_[index].parent = parent;
            tpl->nodes_[index].path = r.path();
            tpl->nodes_[index].source = r.source();
            if (parent >= 0) tpl->nodes_[parent].children.push_back(index);
            r.Field("name", tpl->nodes_[index].name);
        }
        // The first node of a single-root file becomes the scope root, and its whole subtree
        // inherits that index.
        if (scope < 0) scope = index;
        // This reference is good only until nodes_ grows, so its last use comes before the
        // children are read.
        Template::Node& n = tpl->nodes_[index];
        // On a placed template these members override what the copied root brought along.
        r.Optional("tag", n.tag);
        r.Optional("active", n.active);
        r.Optional("layer", n.layer);
        // A new node must have a name, read above; for a placed template the name is an optional
        // override.
        if (!nested.empty()) r.Optional("name", n.name);
        r.OptionalObject("transform", [&](JsonReader& t) {
            Template::Node& m = tpl->nodes_[index];
            t.Optional("position", m.position);
            t.Optional("rotation", m.rotation);
            t.Optional("scale", m.scale);
            t.WarnUnusedMembers();
        });
        if (r.Has("components")) {
            auto list = r.Member("components");
            if (list) {
                // On a placed template the list adds to the copied components and does not replace
                // them; the children below are added in the same way.
                list->ForEachElement([&](std::size_t, JsonReader& c) { ParseComponent(c, index, scope); });
            }
        }
        if (r.Has("children")) {
            auto list = r.Member("children");
            if (list) list->ForEachElement([&](std::size_t, JsonReader& c) { ParseNode(c, index, scope); });
        }
        r.WarnUnusedMembers();
        return index;
    }

    void ParseComponent(JsonReader& c, int node, int scope) {
        if (!c.IsObject()) {
            c.Fail(std::string("expected object (component), got ") + JsonReader::TypeName(c.json()));
            return;
        }
        std::string type;
        if (!c.Field("type", type)) return;
        // Shared ownership keeps the type usable by this template even if the registry replaces
        // the name later.
        std::shared_ptr<const TemplateComponentType> t = FindShared(type);
        if (!t) {
            c.FailAt("type", "unknown component type \"" + type + "\"");
            return;
        }
        bool enabled = true;
        c.Optional("enabled", enabled);
        Template::ComponentData cd;
        cd.type = t;
        cd.enabled = enabled;
        // Points into the template's own document, which documents_ keeps alive; nothing is
        // copied.
        cd.json = &c.json();
        cd.path = c.path();
        cd.source = c.source();
        cd.scopeRoot = scope;
        tpl->nodes_[node].components.push_back(std::move(cd));
    }

    // Copies another template's tree in as the node at `parent`; returns the copy's root index.
    int PlaceNested(JsonReader& r, const std::string& address, int parent) {
        // Goes through Templates::Load, so nesting gets the cycle check and the asset cache.
        std::string error;
        auto other = Templates::Load(address, &error);
        if (!other) {
            r.FailAt("template", error);
            return -1;
        }
        // Such a template begins with a virtual node that stands for no object, so there is no
        // single root to hang under the parent.
        if (other->multiRoot()) {
            r.FailAt("template", "\"" + address + "\" holds several roots and cannot be placed as one object");
            return -1;
        }
        // The copied components still point into the other template's documents, so that template
        // has to live as long as this one.
        tpl->nested_.push_back(other);
        // Indices inside the copy are shifted by this amount. With offset 4 and parent 2, nested
        // parents -1, 0, 1 become 2, 4, 5, and a scopeRoot of 0 becomes 4.
        const int offset = static_cast<int>(tpl->nodes_.size());
        for (const auto& src : other->nodes()) {
            Template::Node copy = src;
            copy.parent = src.parent < 0 ? parent : src.parent + offset;
            for (int& ch : copy.children) ch += offset;
            for (auto& cd : copy.components) cd.scopeRoot += offset;
            tpl->nodes_.push_back(std::move(copy));
        }
        // Only the copied root is added here; the links between the other nodes came with the
        // copy.
        if (parent >= 0) tpl->nodes_[parent].children.push_back(offset);
        return offset;
    }

    bool Start(nlohmann::json json, const std::string& source, std::string* error) {
        // The JSON is moved to its final place before parsing, because components keep pointers
        // into it.
        auto doc = std::make_shared<const nlohmann::json>(std::move(json));
        tpl->documents_.push_back(doc);
        tpl->address_ = source;
        tpl->name_ = Assets::AssetName(source);
        return Parse(*doc, source, error);
    }

    bool Parse(const nlohmann::json& json, const std::string& source, std::string* error) {
        // `json` is the template's own document, so component JSON pointers stay valid.
        JsonReader r(json, source);
        if (r.IsObject() && r.Has("objects")) {
            tpl->multiRoot_ = true;
            // Node 0 gathers the file's roots as its children, which lets path lookup treat them
            // like any siblings.
            tpl->nodes_.emplace_back();  // the virtual root
            tpl->nodes_[0].path = "$";
            tpl->nodes_[0].source = source;
            auto list = r.Member("objects");
            // With node 0 as scope, "/Door" names the root called Door.
            if (list) list->ForEachElement([&](std::size_t, JsonReader& c) { ParseNode(c, 0, 0); });
            r.Optional("name", tpl->nodes_[0].name);
            r.WarnUnusedMembers();
        } else {
            ParseNode(r, -1, -1);
        }
        // Structural errors end the load here, so the field check runs on a complete tree.
        if (!r.ok()) {
            if (error) *error = r.error();
            return false;
        }
        return CheckTemplate(*tpl, error);
    }
};

std::shared_ptr<const TemplateComponentType> FindComponentType(std::string_view name) { return FindShared(name); }

// Checks every component's fields and references once, without a runtime.
bool CheckTemplate(Template& tpl, std::string* error) {
    // The template is passed twice: tpl for reading, checked for storing the prototypes.
    TemplateBuild check;
    check.tpl = &tpl;
    check.checked = &tpl;
    check.checking = true;
    check.MakeComponents();
    if (!check.ReadAll()) {
        if (error) *error = check.FirstError();
        return false;
    }
    // Done only after a check that passed, since the steps take over the prototypes ReadAll kept.
    check.RecordSteps();
    return true;
}

}  // namespace detail

// ---- the field reader ----

TemplateFieldReader::TemplateFieldReader(JsonReader json, detail::TemplateBuild& build, int node, int scope)
    : json_(std::move(json)), build_(&build), node_(node), scope_(scope) {}

bool TemplateFieldReader::checking() const {
    // Asking is recorded even in a real copy, but matters in a check: what was read may differ
    // from a copy's values, so no prototype is kept.
    build_->askedChecking = true;
    return build_->checking;
}

GameObject* TemplateFieldReader::NodeObject(int node) const {
    // A check has no objects, so field readers must expect null here.
    return build_->checking ? nullptr : build_->objects[node];
}

TemplateFieldReader::ComponentRange TemplateFieldReader::NodeComponents(int node) const {
    return build_->NodeComponents(static_cast<std::size_t>(node));
}

// Rebuilds the first n segments for error messages. For a, b, c with n = 2 an absolute path gives
// "/a/b"; with n = 0 the result is "/" if absolute and "." if not.
static std::string JoinPath(const std::vector<std::string_view>& segs, std::size_t n, bool absolute) {
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += "/";
        out += segs[i];
    }
    return out.empty() ? "." : out;
}

// Returns a node index, -1 for a null reference, or -2 after reporting an error. The path is
// walked from the component's own node, or from the scope root if it starts with "/": from a node
// Door, "../Lamp/Bulb" goes to the parent, then to its child Lamp, then to Bulb.
int TemplateFieldReader::ResolveNode(const JsonReader& atConst) {
    build_->resolvedNode = true;
    JsonReader at = atConst;
    if (at.IsNull()) return -1;
    if (!at.json().is_string()) {
        at.Fail(std::string("expected reference (object path string or null), got ") + JsonReader::TypeName(at.json()));
        return -2;
    }
    const std::string path = at.json().get<std::string>();
    const auto& nodes = build_->tpl->nodes();
    const bool absolute = !path.empty() && path.front() == '/';
    int cur = absolute ? scope_ : node_;
    // The segments are views into path, which therefore has to stay unchanged until the function
    // returns.
    std::vector<std::string_view> segs;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        // Empty segments are dropped, so "a//b" equals "a/b", "/" is the scope root and an empty
        // string is the node itself.
        if (!seg.empty()) segs.push_back(seg);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    for (std::size_t i = 0; i < segs.size(); ++i) {
        std::string_view seg = segs[i];
        if (seg == ".") continue;
        if (seg == "..") {
            // Climbing stops only at a node without a parent, not at the scope root, so a relative
            // path in a placed template can reach into the tree around it.
            if (nodes[cur].parent < 0) {
                at.Fail("missing reference \"" + path + "\": \"" + JoinPath(segs, i, absolute) + "\" has no parent");
                return -2;
            }
            cur = nodes[cur].parent;
            continue;
        }
        int found = -1;
        // Among children of the same name, the first one is taken.
        for (int ch : nodes[cur].children) {
            if (nodes[ch].name == seg) {
                found = ch;
                break;
            }
        }
        if (found < 0) {
            at.Fail("missing reference \"" + path + "\": no child \"" + std::string(seg) + "\" under \"" +
                    JoinPath(segs, i, absolute) + "\"");
            return -2;
        }
        cur = found;
    }
    if (build_->tpl->multiRoot() && cur == 0) {
        at.Fail("missing reference \"" + path + "\": names the file's top level, not an object");
        return -2;
    }
    return cur;
}

// Returns 1 with a valid address, 0 for none, and -1 after an error was reported. An explicit null
// counts as none even when the field is required; only a missing member fails that test.
int TemplateFieldReader::AssetAddress(std::string_view name, bool required, std::string& address) {
    if (!json_.Has(name)) {
        if (!json_.IsObject()) {
            json_.Fail(std::string("expected object, got ") + JsonReader::TypeName(json_.json()));
            return -1;
        }
        if (required) {
            json_.FailAt(name, "missing required field");
            return -1;
        }
        return 0;
    }
    auto member = json_.Member(name);
    if (!member) return -1;
    if (member->IsNull()) return 0;
    if (!member->Read(address)) return -1;
    std::string error;
    if (!Assets::ValidateAddress(address, &error)) {
        member->Fail(error);
        return -1;
    }
    return 1;
}

bool TemplateFieldReader::Template(std::string_view name, TemplateRef& out, bool required) {
    std::string address;
    int r = AssetAddress(name, required, address);
    if (r < 0) return false;
    if (r == 0) {
        // An explicit null clears the reference, while a missing member leaves out with the value
        // it had.
        if (Has(name)) out = TemplateRef{};
        return true;
    }
    // Asking here also keeps the component from becoming a prototype. That is needed, because the
    // reference stored during a check has an address but a null template.
    if (checking()) {
        // Only check that it exists: templates may name each other, and loading here would loop.
        std::string error;
        if (!Assets::Resolve(address, &error)) {
            json_.FailAt(name, error);
            return false;
        }
        out = TemplateRef{address, nullptr};
        return true;
    }
    std::string error;
    auto tpl = Templates::Load(address, &error);
    if (!tpl) {
        json_.FailAt(name, error);
        return false;
    }
    out = TemplateRef{address, std::move(tpl)};
    return true;
}

bool TemplateFieldReader::Object(std::string_view name, const std::function<void(TemplateFieldReader&)>& fn) {
    return json_.Object(name, [&](JsonReader& j) {
        // The inner reader shares build, node and scope, so references inside a nested object
        // resolve just like those outside it.
        TemplateFieldReader sub(j, *build_, node_, scope_);
        fn(sub);
    });
}

// ---- Template ----

int Template::FindNode(std::string_view path) const {
    // The path starts below the root, whose own name is not part of it: "Arm/Hand" is a grandchild
    // of node 0, and an empty path is the root. Unlike in ResolveNode, "." and ".." have no
    // special meaning.
    if (nodes_.empty()) return -1;
    int cur = 0;
    std::string_view rest = path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        if (!seg.empty()) {
            int found = -1;
            for (int ch : nodes_[cur].children) {
                if (nodes_[ch].name == seg) {
                    found = ch;
                    break;
                }
            }
            if (found < 0) return -1;
            cur = found;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // Node 0 of a file with several roots is virtual, so it is reported as not found.
    if (multiRoot_ && cur == 0) return -1;
    return cur;
}

namespace {

// Where each copy came from, so an instantiated root can be copied again.
class TemplateOrigins : public Service {
public:
    explicit TemplateOrigins(Runtime&) {}
    // The entry keeps the template alive until a prune finds the object gone.
    void Record(GameObject* root, std::shared_ptr<const Template> tpl) {
        if (origins_.size() >= nextPrune_) Prune();
        origins_[root->InstanceId()] = Entry{Handle<GameObject>(root), std::move(tpl)};
    }
    std::shared_ptr<const Template> Find(GameObject* root) const {
        auto it = origins_.find(root->InstanceId());
        // The handle is compared as well as the id, so an entry left by a destroyed object is not
        // taken for this one.
        if (it == origins_.end() || it->second.object.Get() != root) return nullptr;
        return it->second.tpl;
    }

private:
    void Prune() {
        for (auto it = origins_.begin(); it != origins_.end();) {
            if (!it->second.object.Alive())
                it = origins_.erase(it);
            else
                ++it;
        }
        // The next prune waits until the map has doubled, with 64 as the minimum: 10 survivors
        // give 64, 100 give 200. This spreads the cost of a full sweep over many records.
        nextPrune_ = std::max<std::size_t>(64, origins_.size() * 2);
    }
    struct Entry {
        Handle<GameObject> object;
        std::shared_ptr<const Template> tpl;
    };
    std::unordered_map<uint64_t, Entry> origins_;
    std::size_t nextPrune_ = 64;
};

// The state of an existing root, put over the template's values for the first root of a copy. With
// set false the other members are ignored.
struct RootOverride {
    bool set = false;
    std::string name;
    bool active = true;
    Vector3 position{0.0f};
    Quaternion rotation = IdentityRotation();
    Vector3 scale{1.0f};
};

void EnsureTemplateLoader() {
    // Per registry: each runtime's asset registry gets the loader on its first template load.
    if (Assets::HasLoader(std::type_index(typeid(Template)))) return;
    Assets::RegisterLoader<Template>(
        {".json"}, [](const AssetFile& file, std::string* error) -> std::shared_ptr<Template> {
            std::string text;
            // ReadText is handed the error string, so a failed read needs no message of its own
            // here.
            if (!file.ReadText(text, error)) return nullptr;
            auto tpl = Templates::ParseText(text, file.address, error);
            return std::const_pointer_cast<Template>(tpl);
        });
}

std::vector<GameObject*> InstantiateImpl(const Template& tpl, Transform* parent, std::string* error,
                                         const RootOverride& over) {
    // Logs the message, passes it on if the caller gave an error string, and yields the empty list
    // that means failure.
    auto fail = [&](const std::string& message) {
        Log::Error(message);
        if (error) *error = message;
        return std::vector<GameObject*>{};
    };
    Runtime* rt = Runtime::Current();
    if (!rt) return fail(tpl.address() + ": cannot instantiate without a runtime");
    const auto& nodes = tpl.nodes();
    if (nodes.empty()) return fail(tpl.address() + ": empty template");

    detail::TemplateBuild build;
    build.tpl = &tpl;
    build.objects.assign(nodes.size(), nullptr);
    std::vector<GameObject*> roots;
    // 1. The objects, in creation order, at their local poses; inactive ones switched off before
    //    any component exists, so nothing wakes early.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        // The virtual root gets no object and its slot stays null; it has no components either, so
        // step 3 does not touch that slot.
        if (tpl.multiRoot() && i == 0) continue;
        const bool isRoot = n.parent < 0 || (tpl.multiRoot() && n.parent == 0);
        // The parent's object already exists because parents come before children in the node
        // list.
        Transform* p = isRoot ? parent : build.objects[n.parent]->transform();
        GameObject* o = rt->CreateObject(n.name, p);
        build.objects[i] = o;
        o->SetTag(n.tag);
        o->SetLayer(n.layer);
        Transform* t = o->transform();
        // roots is still empty only while the first root is being made, so the override cannot
        // reach a second one.
        const bool overridden = isRoot && over.set && roots.empty();
        t->SetLocalPosition(overridden ? over.position : n.position);
        t->SetLocalRotation(overridden ? over.rotation : n.rotation);
        t->SetLocalScale(overridden ? over.scale : n.scale);
        if (overridden) o->SetName(over.name);
        bool active = overridden ? over.active : n.active;
        if (!active) o->SetActive(false);
        if (isRoot) roots.push_back(o);
    }
    // 2. Components, detached, with their fields read and references wired.
    build.MakeComponents();
    if (!build.ReadAll()) {
        // Nothing has been attached yet: the components are still owned by build and are freed
        // with it.
        for (GameObject* r : roots) rt->DestroyNow(r);
        return fail(build.FirstError());
    }
    // 3. Attached in one batch: Awake and OnEnable of active objects run after every field is set.
    rt->BeginBatch();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t k = 0; k < nodes[i].components.size(); ++k) {
            // Ownership moves to the object but the component keeps its address, so references
            // wired in step 2 stay valid.
            Component* c = build.objects[i]->AddComponent(std::move(build.owned[build.first[i] + k]));
            // Switched off while the batch is still open, before EndBatch lets the callbacks run.
            if (!nodes[i].components[k].enabled) c->SetEnabled(false);
        }
    }
    rt->EndBatch();
    if (!tpl.multiRoot()) {
        // The lock is empty if the template is not held by a shared_ptr; the copy then works
        // normally but cannot itself be copied by Instantiate.
        if (auto shared = tpl.weak_from_this().lock()) rt->GetService<TemplateOrigins>().Record(roots.front(), shared);
    }
    return roots;
}

}  // namespace

namespace Templates {

std::shared_ptr<const Template> Parse(const nlohmann::json& json, std::string source, std::string* error) {
    // Makes a copy to give away, because the template must own the document its components point
    // into.
    return Parse(nlohmann::json(json), std::move(source), error);
}

std::shared_ptr<const Template> Parse(nlohmann::json&& json, std::string source, std::string* error) {
    auto tpl = std::make_shared<Template>();
    detail::TemplateParser parser;
    parser.tpl = tpl;
    std::string why;
    if (!parser.Start(std::move(json), source, &why)) {
        if (error) *error = why;
        return nullptr;
    }
    return tpl;
}

std::shared_ptr<const Template> ParseText(std::string_view text, std::string source, std::string* error) {
    std::string failure;
    // There are three outcomes. A tree is checked, and an error in that check is final; a
    // non-empty failure is final too; no tree and no failure means the quick reader declined the
    // text, and the general reader starts over.
    if (auto tpl = detail::ParseTemplateText(text, source, &failure)) {
        std::string why;
        if (!detail::CheckTemplate(*tpl, &why)) {
            if (error) *error = why;
            return nullptr;
        }
        return tpl;
    }
    if (!failure.empty()) {
        if (error) *error = failure;
        return nullptr;
    }
    // The quick reader stripped the byte order mark from its own view only, so it has to be
    // removed again here.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto json = ParseJson(text, source, error);
    if (!json) return nullptr;
    return Parse(std::move(*json), std::move(source), error);
}

std::shared_ptr<const Template> Load(std::string_view address, std::string* error) {
    EnsureTemplateLoader();
    auto& loading = detail::t_loading;
    // The list holds the loads in progress on this thread. If A places B and B places A, the
    // second request for A finds it there and reports "A: template cycle: A -> B -> A".
    if (std::find(loading.begin(), loading.end(), address) != loading.end()) {
        std::string chain;
        for (const auto& a : loading) chain += a + " -> ";
        std::string message = std::string(address) + ": template cycle: " + chain + std::string(address);
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    }
    // Pushed around the asset load because nested templates are loaded from within it; the pop
    // follows whether the load succeeded or not.
    loading.emplace_back(address);
    auto tpl = Assets::Load<Template>(address, error);
    loading.pop_back();
    return tpl;
}

std::vector<GameObject*> InstantiateAll(const Template& tpl, Transform* parent, std::string* error) {
    return InstantiateImpl(tpl, parent, error, RootOverride{});
}

GameObject* Instantiate(const Template& tpl, Transform* parent, std::string* error) {
    auto roots = InstantiateImpl(tpl, parent, error, RootOverride{});
    // A file with several roots is still instantiated whole; the caller gets just the first root.
    return roots.empty() ? nullptr : roots.front();
}

GameObject* Instantiate(const std::shared_ptr<const Template>& tpl, Transform* parent, std::string* error) {
    if (!tpl) {
        std::string message = "Instantiate: null template";
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    }
    return Instantiate(*tpl, parent, error);
}

GameObject* Instantiate(std::string_view address, Transform* parent, std::string* error) {
    auto tpl = Load(address, error);
    if (!tpl) return nullptr;
    return Instantiate(*tpl, parent, error);
}

// Makes a new copy from the template the object came from, not from its present state. Only the
// root's name, active flag and local pose carry over; changed fields or added children do not. The
// copy is recorded as well, so it can be copied in turn.
GameObject* Instantiate(GameObject* original, Transform* parent, std::string* error) {
    auto fail = [&](const std::string& message) -> GameObject* {
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    };
    Runtime* rt = Runtime::Current();
    if (!original || !rt) return fail("Instantiate: no original object or no runtime");
    // FindService may give null, which here means that no copy has been recorded in this runtime.
    auto* origins = rt->FindService<TemplateOrigins>();
    auto tpl = origins ? origins->Find(original) : nullptr;
    if (!tpl)
        return fail("Instantiate: \"" + original->name() +
                    "\" was not made by Instantiate from a template; only such roots can be copied");
    RootOverride over;
    over.set = true;
    over.name = original->name();
    over.active = original->activeSelf();
    // Poses are local, so under a different parent the copy keeps the same offset from that
    // parent.
    over.position = original->transform()->localPosition();
    over.rotation = original->transform()->localRotation();
    over.scale = original->transform()->localScale();
    auto roots = InstantiateImpl(*tpl, parent, error, over);
    return roots.empty() ? nullptr : roots.front();
}

void RegisterSceneFile(SceneManager& scenes, const std::string& name, const std::string& address) {
    // Name and address are captured by value because the function runs later, when the arguments
    // are gone. The template is loaded at that time, not at registration.
    scenes.RegisterScene(name, [name, address] {
        std::string error;
        auto tpl = Load(address, &error);
        if (!tpl) {
            Log::Error("scene \"" + name + "\": " + error);
            return;
        }
        // InstantiateImpl logs its own failures, so error is not looked at again.
        InstantiateAll(*tpl, nullptr, &error);
    });
}

}  // namespace Templates
}  // namespace Engine
