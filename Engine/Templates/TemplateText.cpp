// The quick way from template text to a Template. The tree of objects is read straight from the
// text, without a document for the whole file; every distinct component text is parsed once into
// a small document shared by all components spelled the same way (a map repeats a few hundred
// components thousands of times), so the field reads of the check and of each copy stay in cache.
// Text this reader does not take (any error, an unknown or repeated member, non-ASCII names) goes
// the general way (ParseJson and the node reader in Templates.cpp), which reports it.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "Engine/Templates/TemplatesInternal.h"

namespace Engine::detail {

struct TemplateTextParser {
    struct Span {
        const char* begin = nullptr;
        const char* end = nullptr;
        bool present() const { return begin != nullptr; }
        std::string_view view() const { return {begin, static_cast<std::size_t>(end - begin)}; }
        bool IsNull() const { return view() == "null"; }
    };
    // A node's members as items of the tape (0: absent), before any is read.
    struct NodeMembers {
        std::uint32_t name = 0, tag = 0, active = 0, layer = 0, transform = 0, components = 0, children = 0, nested = 0;
    };
    struct SharedComponent {
        std::shared_ptr<const TemplateComponentType> type;
        bool enabled = true;
        const nlohmann::json* json = nullptr;
    };

    TemplateTextParser(Template& t, std::string s) : tpl(t), source(std::move(s)) {}

    Template& tpl;
    std::string source;
    const char* p = nullptr;
    const char* end = nullptr;
    std::unordered_map<std::string_view, SharedComponent> components;
    // An error the general reader would report the same way (a nested template that cannot be
    // placed); reading it again would only repeat it.
    std::string failure;

    // Deeper text goes to the general reader, whose limit is 128.
    static constexpr int kMaxDepth = 100;

    // ---- the tape: every value of the text once, with its extent and its first child ----

    // One value. An object's children are its keys and values in turn; an array's, its elements.
    struct Item {
        const char* begin;
        const char* end;
        std::uint32_t first;  // 0: none
        std::uint32_t next;   // the next sibling, 0: none
    };
    std::vector<Item> items;

    void SkipSpace() {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }

    bool SkipString() {
        ++p;
        while (p < end) {
            char c = *p++;
            if (c == '"') return true;
            if (c == '\\') {
                if (p == end) return false;
                ++p;
            }
        }
        return false;
    }

    // Moves past the value at p without recording its parts (the parser of the part checks it).
    bool Skip() {
        int depth = 0;
        do {
            SkipSpace();
            if (p == end) return false;
            const char c = *p;
            if (c == '"') {
                if (!SkipString()) return false;
            } else if (c == '{' || c == '[') {
                if (++depth > kMaxDepth) return false;
                ++p;
            } else if (c == '}' || c == ']') {
                if (--depth < 0) return false;
                ++p;
            } else if (c == ',' || c == ':') {
                if (depth == 0) return false;
                ++p;
            } else {
                const char* start = p;
                while (p < end && *p != ',' && *p != '}' && *p != ']' && *p != ':' && *p != ' ' && *p != '\n' &&
                       *p != '\r' && *p != '\t' && *p != '"' && *p != '{' && *p != '[')
                    ++p;
                if (p == start) return false;
            }
        } while (depth > 0);
        return true;
    }

    // What of a value the tape keeps: all of it, the value alone, or an array's elements alone.
    enum class Keep { All, Value, Elements };

    // A node member's value kept whole: components and transforms are parsed from their text.
    static Keep KeepOf(std::string_view key) {
        if (key == "components") return Keep::Elements;
        if (key == "transform") return Keep::Value;
        return Keep::All;
    }

    // Records the value at p (brackets and strings checked; the parts kept are parsed later).
    bool Build(int depth, std::uint32_t& index, Keep keep = Keep::All) {
        SkipSpace();
        if (p == end || depth > kMaxDepth) return false;
        index = static_cast<std::uint32_t>(items.size());
        items.push_back(Item{p, nullptr, 0, 0});
        const char c = *p;
        if (keep == Keep::Value || (keep == Keep::Elements && c != '[')) {
            if (!Skip()) return false;
        } else if (c == '"') {
            if (!SkipString()) return false;
        } else if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p;
            SkipSpace();
            std::uint32_t last = 0;
            auto link = [&](std::uint32_t i) {
                if (last) items[last].next = i;
                else items[index].first = i;
                last = i;
            };
            if (p < end && *p == close) {
                ++p;
            } else {
                while (true) {
                    std::uint32_t child = 0;
                    Keep part = keep == Keep::Elements ? Keep::Value : Keep::All;
                    if (c == '{') {
                        SkipSpace();
                        if (p == end || *p != '"' || !Build(depth + 1, child)) return false;
                        link(child);
                        part = KeepOf(std::string_view(items[child].begin + 1,
                                                       static_cast<std::size_t>(p - items[child].begin - 2)));
                        SkipSpace();
                        if (p == end || *p != ':') return false;
                        ++p;
                    }
                    if (!Build(depth + 1, child, part)) return false;
                    link(child);
                    SkipSpace();
                    if (p == end) return false;
                    if (*p == ',') {
                        ++p;
                        continue;
                    }
                    if (*p != close) return false;
                    ++p;
                    break;
                }
            }
        } else {
            // A number or a literal: everything up to the next delimiter.
            const char* start = p;
            while (p < end && *p != ',' && *p != '}' && *p != ']' && *p != ':' && *p != ' ' && *p != '\n' &&
                   *p != '\r' && *p != '\t')
                ++p;
            if (p == start) return false;
        }
        items[index].end = p;
        return true;
    }

    Span SpanOf(std::uint32_t i) const { return {items[i].begin, items[i].end}; }
    bool IsObject(std::uint32_t i) const { return *items[i].begin == '{'; }
    bool IsArray(std::uint32_t i) const { return *items[i].begin == '['; }

    // The members of an object, each into the slot assign(key) names; false on a repeated or
    // unknown member (or a key with escapes).
    template <class Assign>
    bool Members(std::uint32_t object, Assign&& assign) {
        if (!IsObject(object)) return false;
        for (std::uint32_t k = items[object].first; k; k = items[items[k].next].next) {
            std::string_view key(items[k].begin + 1, static_cast<std::size_t>(items[k].end - items[k].begin - 2));
            if (key.find('\\') != std::string_view::npos) return false;
            std::uint32_t* slot = assign(key);
            if (!slot || *slot) return false;
            *slot = items[k].next;
        }
        return true;
    }

    // A string of printable ASCII without escapes (names, tags, addresses); anything else is left
    // to the general reader.
    static bool PlainString(Span s, std::string& out) {
        std::string_view v = s.view();
        if (v.size() < 2 || v.front() != '"' || v.back() != '"') return false;
        v = v.substr(1, v.size() - 2);
        for (char c : v) {
            auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x80 || c == '\\' || c == '"') return false;
        }
        out.assign(v);
        return true;
    }

    // A number read as the JSON reader reads it: integers as integers, the rest as doubles.
    static bool Number(std::string_view v, float& out) {
        if (v.empty()) return false;
        const bool isFloat = v.find_first_of(".eE") != std::string_view::npos;
        const char* b = v.data();
        const char* e = b + v.size();
        if (!isFloat) {
            if (v.size() > 1 && (v[0] == '0' || (v[0] == '-' && v[1] == '0'))) return false;
            if (v[0] == '-') {
                std::int64_t i = 0;
                auto r = std::from_chars(b, e, i);
                if (r.ec != std::errc() || r.ptr != e) return false;
                out = static_cast<float>(i);
            } else {
                std::uint64_t u = 0;
                auto r = std::from_chars(b, e, u);
                if (r.ec != std::errc() || r.ptr != e) return false;
                out = static_cast<float>(u);
            }
            return true;
        }
        if (v[0] == '+' || v[0] == '.' || (v[0] == '-' && (v.size() < 2 || v[1] < '0' || v[1] > '9'))) return false;
        double d = 0;
        auto r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(d)) return false;
        out = static_cast<float>(d);
        return true;
    }

    // An array of exactly n numbers.
    bool Numbers(Span s, float* out, std::size_t n) {
        p = s.begin;
        const char* stop = end;
        end = s.end;
        bool good = [&] {
            if (p == end || *p != '[') return false;
            ++p;
            for (std::size_t i = 0; i < n; ++i) {
                SkipSpace();
                const char* start = p;
                while (p < end && *p != ',' && *p != ']' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
                if (!Number({start, static_cast<std::size_t>(p - start)}, out[i])) return false;
                SkipSpace();
                if (p == end) return false;
                if (*p != (i + 1 == n ? ']' : ',')) return false;
                ++p;
            }
            return p == end;
        }();
        end = stop;
        return good;
    }

    // ---- the tree ----

    bool IsNull(std::uint32_t i) const { return SpanOf(i).IsNull(); }
    bool Given(std::uint32_t i) const { return i && !IsNull(i); }

    bool Transform(std::uint32_t value, Template::Node& n, const std::string& nodePath) {
        if (IsNull(value)) return true;
        // Kept whole on the tape; its members are recorded now.
        std::uint32_t t = 0;
        p = items[value].begin;
        if (!Build(0, t) || p != items[value].end) return false;
        std::uint32_t position = 0, rotation = 0, scale = 0;
        bool read = Members(t, [&](std::string_view key) -> std::uint32_t* {
            if (key == "position") return &position;
            if (key == "rotation") return &rotation;
            if (key == "scale") return &scale;
            return nullptr;
        });
        if (!read) return false;
        float v[4];
        if (Given(position)) {
            if (!Numbers(SpanOf(position), v, 3)) return TransformByReader(SpanOf(t), n, nodePath);
            n.position = Vector3(v[0], v[1], v[2]);
        }
        if (Given(rotation)) {
            if (Numbers(SpanOf(rotation), v, 3)) {
                n.rotation = Euler(v[0], v[1], v[2]);
            } else if (Numbers(SpanOf(rotation), v, 4)) {
                n.rotation = glm::normalize(Quaternion(v[3], v[0], v[1], v[2]));
            } else {
                return TransformByReader(SpanOf(t), n, nodePath);
            }
        }
        if (Given(scale)) {
            if (!Numbers(SpanOf(scale), v, 3)) return TransformByReader(SpanOf(t), n, nodePath);
            n.scale = Vector3(v[0], v[1], v[2]);
        }
        return true;
    }

    // Transforms written in another form ({"x": ...}) go through the JSON reader.
    bool TransformByReader(Span s, Template::Node& n, const std::string& nodePath) {
        auto json = ParseJson(s.view(), source, nullptr);
        if (!json) return false;
        JsonReader t(*json, source, JsonReader::MemberPath(nodePath, "transform"));
        t.Optional("position", n.position);
        t.Optional("rotation", n.rotation);
        t.Optional("scale", n.scale);
        return t.ok();
    }

    const SharedComponent* Component(Span s) {
        auto it = components.find(s.view());
        if (it != components.end()) return &it->second;
        auto json = ParseJson(s.view(), source, nullptr);
        if (!json || !json->is_object()) return nullptr;
        auto doc = std::make_shared<const nlohmann::json>(std::move(*json));
        JsonReader c(*doc, source);
        std::string type;
        SharedComponent shared;
        if (!c.Field("type", type) || !c.Optional("enabled", shared.enabled)) return nullptr;
        shared.type = FindComponentType(type);
        if (!shared.type) return nullptr;
        shared.json = doc.get();
        tpl.documents_.push_back(std::move(doc));
        return &components.emplace(s.view(), std::move(shared)).first->second;
    }

    // Copies another template's tree in as the node at `parent` (as the general reader does).
    int PlaceNested(const std::string& address, int parent, const std::string& nodePath) {
        std::string error;
        auto other = Templates::Load(address, &error);
        if (other && other->multiRoot())
            error = "\"" + address + "\" holds several roots and cannot be placed as one object";
        if (!other || other->multiRoot()) {
            failure = source + ": " + JsonReader::MemberPath(nodePath, "template") + ": " + error;
            return -1;
        }
        tpl.nested_.push_back(other);
        const int offset = static_cast<int>(tpl.nodes_.size());
        for (const auto& src : other->nodes()) {
            Template::Node copy = src;
            copy.parent = src.parent < 0 ? parent : src.parent + offset;
            for (int& ch : copy.children) ch += offset;
            for (auto& cd : copy.components) cd.scopeRoot += offset;
            tpl.nodes_.push_back(std::move(copy));
        }
        if (parent >= 0) tpl.nodes_[parent].children.push_back(offset);
        return offset;
    }

    bool Node(std::uint32_t item, const std::string& path, int parent, int scope) {
        NodeMembers m;
        bool read = Members(item, [&m](std::string_view key) -> std::uint32_t* {
            if (key == "name") return &m.name;
            if (key == "tag") return &m.tag;
            if (key == "active") return &m.active;
            if (key == "layer") return &m.layer;
            if (key == "transform") return &m.transform;
            if (key == "components") return &m.components;
            if (key == "children") return &m.children;
            if (key == "template") return &m.nested;
            return nullptr;
        });
        if (!read) return false;
        std::string nested;
        if (Given(m.nested) && !PlainString(SpanOf(m.nested), nested)) return false;
        int index = -1;
        if (!nested.empty()) {
            index = PlaceNested(nested, parent, path);
            if (index < 0) return false;
        } else {
            std::string name;
            if (!m.name || !PlainString(SpanOf(m.name), name)) return false;
            index = static_cast<int>(tpl.nodes_.size());
            tpl.nodes_.emplace_back();
            Template::Node& n = tpl.nodes_.back();
            n.parent = parent;
            n.path = path;
            n.source = source;
            n.name = std::move(name);
            if (parent >= 0) tpl.nodes_[parent].children.push_back(index);
        }
        if (scope < 0) scope = index;
        {
            Template::Node& n = tpl.nodes_[index];
            if (Given(m.tag) && !PlainString(SpanOf(m.tag), n.tag)) return false;
            if (Given(m.active)) {
                std::string_view v = SpanOf(m.active).view();
                if (v == "true") n.active = true;
                else if (v == "false") n.active = false;
                else return false;
            }
            if (Given(m.layer)) {
                std::string_view v = SpanOf(m.layer).view();
                auto r = std::from_chars(v.data(), v.data() + v.size(), n.layer);
                if (r.ec != std::errc() || r.ptr != v.data() + v.size() || (v.size() > 1 && v[0] == '0')) return false;
            }
            if (!nested.empty() && Given(m.name) && !PlainString(SpanOf(m.name), n.name)) return false;
            if (m.transform && !Transform(m.transform, n, path)) return false;
        }
        if (m.components) {
            if (!IsArray(m.components)) return false;
            const std::string base = JsonReader::MemberPath(path, "components");
            std::size_t i = 0;
            for (std::uint32_t e = items[m.components].first; e; e = items[e].next, ++i) {
                const SharedComponent* shared = Component(SpanOf(e));
                if (!shared) return false;
                Template::ComponentData cd;
                cd.type = shared->type;
                cd.enabled = shared->enabled;
                cd.json = shared->json;
                cd.path = JsonReader::ElementPath(base, i);
                cd.source = source;
                cd.scopeRoot = scope;
                tpl.nodes_[index].components.push_back(std::move(cd));
            }
        }
        if (m.children) {
            if (!IsArray(m.children)) return false;
            const std::string base = JsonReader::MemberPath(path, "children");
            std::size_t i = 0;
            for (std::uint32_t e = items[m.children].first; e; e = items[e].next, ++i) {
                if (!Node(e, JsonReader::ElementPath(base, i), index, scope)) return false;
            }
        }
        return true;
    }

    bool Run(std::string_view text) {
        // The general reader's limits; beyond them it reports the error.
        if (text.size() > (64u << 20)) return false;
        p = text.data();
        end = text.data() + text.size();
        items.reserve(text.size() / 64);
        std::uint32_t top = 0;
        if (!Build(0, top)) return false;
        SkipSpace();
        if (p != end) return false;
        // A file of several roots: { "objects": [...], "name": ... }.
        std::uint32_t objects = 0, name = 0;
        bool multi = Members(top, [&](std::string_view key) -> std::uint32_t* {
            if (key == "objects") return &objects;
            if (key == "name") return &name;
            return nullptr;
        });
        if (!(multi && objects)) return Node(top, "$", -1, -1);
        tpl.multiRoot_ = true;
        tpl.nodes_.emplace_back();
        tpl.nodes_[0].path = "$";
        tpl.nodes_[0].source = source;
        if (Given(name) && !PlainString(SpanOf(name), tpl.nodes_[0].name)) return false;
        if (!IsArray(objects)) return false;
        std::size_t i = 0;
        for (std::uint32_t e = items[objects].first; e; e = items[e].next, ++i) {
            if (!Node(e, JsonReader::ElementPath("$.objects", i), 0, 0)) return false;
        }
        return true;
    }

    static std::shared_ptr<Template> Parse(std::string_view text, const std::string& source, std::string* failure) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        auto tpl = std::make_shared<Template>();
        tpl->address_ = source;
        tpl->name_ = Assets::AssetName(source);
        TemplateTextParser parser(*tpl, source);
        if (!parser.Run(text)) {
            if (failure) *failure = parser.failure;
            return nullptr;
        }
        return tpl;
    }
};

std::shared_ptr<Template> ParseTemplateText(std::string_view text, const std::string& source, std::string* failure) {
    return TemplateTextParser::Parse(text, source, failure);
}

}  // namespace Engine::detail
