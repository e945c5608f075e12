// Typed reading of JSON data assets into plain records, field by field, with errors that name the
// asset and the JSON path ("DataAsset/Game/PlayerSettings: $.curve.keys[2].time: expected number, got string").
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Core/Math.h"

namespace Engine {

class JsonReader;

// Names of an enum's members for JSON. Specialise for an enum to read it with Field/Optional/vector:
//   template <> struct JsonEnumNames<Mirth::Game::Mode> {
//       static constexpr std::pair<std::string_view, Mirth::Game::Mode> names[] = {{"Normal", ...}, ...};
//   };
// A JSON string must match a name exactly; an integer is accepted when it equals a member's value.
template <class E>
struct JsonEnumNames;

template <class E>
concept JsonNamedEnum = std::is_enum_v<E> && requires { JsonEnumNames<E>::names; };

// A record type that reads itself: a free function `void ReadJson(JsonReader&, T&)` found by ADL.
// Field("x", rec) then checks the value is an object and calls it with a reader positioned there.
template <class T>
concept JsonReadable = requires(JsonReader& r, T& t) { ReadJson(r, t); };

// A reader positioned at one JSON value (the root, or a member/element inside it). Readers made
// from one root share one error list, so a record reader deep inside a tree reports to the top.
// Nothing throws: every read returns false on error, leaves the target unchanged and records
// "<source>: <path>: <message>". By default only the first error is kept; CollectAll(true) keeps all.
// Unknown extra members are allowed; WarnUnusedMembers() logs the ones no Field/Optional asked for.
class JsonReader {
public:
    // `source` names the data in error texts (an asset address or a file path). The json must
    // outlive the reader and every reader made from it.
    JsonReader(const nlohmann::json& json, std::string source);
    // A root reader for a value that sits at `path` inside a larger document (messages use it).
    JsonReader(const nlohmann::json& json, std::string source, std::string path);
    // Copies share the record of members asked for with the original.
    JsonReader(const JsonReader& other);
    JsonReader& operator=(const JsonReader& other);
    JsonReader(JsonReader&&) noexcept = default;
    JsonReader& operator=(JsonReader&&) noexcept = default;

    bool ok() const;
    // The first error ("" when ok), and every error kept (see CollectAll).
    const std::string& error() const;
    const std::vector<std::string>& errors() const;
    void CollectAll(bool all);
    // Every error recorded so far, kept or not (lets a caller tell whether one step failed).
    std::size_t errorCount() const;
    const std::string& source() const;

    // Where this reader stands: "$", "$.rows[3]", "$[\"odd name\"]".
    const std::string& path() const { return path_; }
    const nlohmann::json& json() const { return *json_; }
    bool IsObject() const { return json_->is_object(); }
    bool IsArray() const { return json_->is_array(); }
    bool IsNull() const { return json_->is_null(); }
    // True when this reader's value is an object with that member (a null member counts as present).
    bool Has(std::string_view name) const;

    // Records an error at this reader's path (or at path + "." + member when given).
    void Fail(std::string_view message);
    void FailAt(std::string_view member, std::string_view message);

    // Reads this reader's own value as T. Supported T: bool, int, int64_t, uint32_t, uint64_t,
    // float, double, std::string, Vector2, Vector3 ({"x","y","z"} or [x,y,z]), Vector4,
    // Quaternion (Euler degrees {"x","y","z"}/[x,y,z], or {"x","y","z","w"}), Color ({"r","g","b","a"},
    // [r,g,b(,a)] or "#RRGGBB[AA]"), Curve ({"keys":[{time,value,inTangent,outTangent}]} or a bare
    // key array), CurveKey, std::vector<T>, std::optional<T> (null -> nullopt), nlohmann::json (copy),
    // enums with JsonEnumNames, and JsonReadable records.
    template <class T>
    bool Read(T& out);

    // A required member: missing is an error.
    template <class T>
    bool Field(std::string_view name, T& out);
    // An optional member: missing or null leaves `out` as it is (first form) or sets `def` (second).
    // A present member of the wrong type is still an error.
    template <class T>
    bool Optional(std::string_view name, T& out);
    template <class T, class D>
    bool Optional(std::string_view name, T& out, D&& def);

    // A required array member read element by element: fn(JsonReader& element, T& out).
    // The vector is replaced only when every element read; on error it stays as it was.
    template <class T, class Fn>
    bool Array(std::string_view name, std::vector<T>& out, Fn&& fn);
    // Same, but a missing member leaves the vector as it is.
    template <class T, class Fn>
    bool OptionalArray(std::string_view name, std::vector<T>& out, Fn&& fn);

    // An enum member by name through an explicit mapping (no JsonEnumNames needed).
    template <class E>
    bool Enum(std::string_view name, E& out, std::initializer_list<std::pair<std::string_view, E>> names);
    template <class E>
    bool OptionalEnum(std::string_view name, E& out, std::initializer_list<std::pair<std::string_view, E>> names);

    // A required object member handed to fn(JsonReader&) (the nested reader shares errors).
    bool Object(std::string_view name, const std::function<void(JsonReader&)>& fn);
    bool OptionalObject(std::string_view name, const std::function<void(JsonReader&)>& fn);
    // Every member of this object in document order: fn(name, JsonReader& value).
    bool ForEachMember(const std::function<void(const std::string&, JsonReader&)>& fn);
    // Every element of this array: fn(index, JsonReader& element).
    bool ForEachElement(const std::function<void(std::size_t, JsonReader&)>& fn);

    // A reader at a member or element (an error is recorded and nullopt returned if absent).
    std::optional<JsonReader> Member(std::string_view name);
    std::optional<JsonReader> Element(std::size_t index);

    // Logs (as warnings) the members of this object that no Field/Optional/Array/... asked for.
    void WarnUnusedMembers() const;

    // Builds the path of a member/element below `base` (used for messages outside a reader).
    static std::string MemberPath(const std::string& base, std::string_view name);
    static std::string ElementPath(const std::string& base, std::size_t index);
    // "number", "string", "object", ... as JSON calls them (integers and floats are both "number").
    static const char* TypeName(const nlohmann::json& j);

private:
    struct State;
    JsonReader(const nlohmann::json& json, std::shared_ptr<State> state, std::string path);
    const nlohmann::json* FindMember(std::string_view name);
    JsonReader At(const nlohmann::json& j, std::string path) const;
    bool ExpectType(bool okType, std::string_view expected);

    // The typed readers of this reader's value; each checks the JSON type and records errors.
    bool ReadValue(bool& out);
    bool ReadValue(int& out);
    bool ReadValue(std::int64_t& out);
    bool ReadValue(std::uint32_t& out);
    bool ReadValue(std::uint64_t& out);
    bool ReadValue(float& out);
    bool ReadValue(double& out);
    bool ReadValue(std::string& out);
    bool ReadValue(Vector2& out);
    bool ReadValue(Vector3& out);
    bool ReadValue(Vector4& out);
    bool ReadValue(Quaternion& out);
    bool ReadValue(Color& out);
    bool ReadValue(CurveKey& out);
    bool ReadValue(Curve& out);
    bool ReadValue(nlohmann::json& out);
    bool ReadEnumValue(bool* isName, std::int64_t* asInt, std::string* asName);
    bool FailEnum(const std::string& got, const std::vector<std::string_view>& names);

    const nlohmann::json* json_;
    std::shared_ptr<State> state_;
    std::string path_;
    // The members found by an ask (for WarnUnusedMembers); made on the first ask or copy, so the
    // many readers of plain values never allocate one.
    mutable std::shared_ptr<std::vector<const nlohmann::json*>> used_;
    std::vector<const nlohmann::json*>& Used() const;

    template <class T>
    friend struct JsonReaderDispatch;
};

// ---- implementation of the templates ----

template <class T>
struct JsonReaderDispatch {
    static bool Read(JsonReader& r, T& out) {
        if constexpr (JsonNamedEnum<T>) {
            bool isName = false;
            std::int64_t asInt = 0;
            std::string asName;
            if (!r.ReadEnumValue(&isName, &asInt, &asName)) return false;
            std::vector<std::string_view> names;
            for (const auto& [name, value] : JsonEnumNames<T>::names) {
                if (isName ? name == asName : static_cast<std::int64_t>(value) == asInt) {
                    out = value;
                    return true;
                }
                names.push_back(name);
            }
            return r.FailEnum(isName ? "\"" + asName + "\"" : std::to_string(asInt), names);
        } else if constexpr (JsonReadable<T>) {
            if (!r.ExpectType(r.IsObject(), "object")) return false;
            std::size_t before = r.errorCount();
            ReadJson(r, out);
            return r.errorCount() == before;
        } else {
            return r.ReadValue(out);
        }
    }
};

template <class T>
struct JsonReaderDispatch<std::vector<T>> {
    static bool Read(JsonReader& r, std::vector<T>& out) {
        if (!r.ExpectType(r.IsArray(), "array")) return false;
        std::vector<T> items(r.json().size());
        bool good = true;
        for (std::size_t i = 0; i < items.size(); ++i) {
            JsonReader e = r.At((*r.json_)[i], JsonReader::ElementPath(r.path_, i));
            if (!JsonReaderDispatch<T>::Read(e, items[i])) good = false;
        }
        if (good) out = std::move(items);
        return good;
    }
};

template <class T>
struct JsonReaderDispatch<std::optional<T>> {
    static bool Read(JsonReader& r, std::optional<T>& out) {
        if (r.IsNull()) {
            out.reset();
            return true;
        }
        T value{};
        if (!JsonReaderDispatch<T>::Read(r, value)) return false;
        out = std::move(value);
        return true;
    }
};

template <class T>
bool JsonReader::Read(T& out) {
    return JsonReaderDispatch<T>::Read(*this, out);
}

template <class T>
bool JsonReader::Field(std::string_view name, T& out) {
    const nlohmann::json* j = FindMember(name);
    if (!j) {
        FailAt(name, "missing required field");
        return false;
    }
    JsonReader m = At(*j, MemberPath(path_, name));
    return m.Read(out);
}

template <class T>
bool JsonReader::Optional(std::string_view name, T& out) {
    const nlohmann::json* j = FindMember(name);
    if (!j || j->is_null()) return true;
    JsonReader m = At(*j, MemberPath(path_, name));
    return m.Read(out);
}

template <class T, class D>
bool JsonReader::Optional(std::string_view name, T& out, D&& def) {
    const nlohmann::json* j = FindMember(name);
    if (!j || j->is_null()) {
        out = std::forward<D>(def);
        return true;
    }
    JsonReader m = At(*j, MemberPath(path_, name));
    return m.Read(out);
}

template <class T, class Fn>
bool JsonReader::Array(std::string_view name, std::vector<T>& out, Fn&& fn) {
    const nlohmann::json* j = FindMember(name);
    if (!j) {
        FailAt(name, "missing required field");
        return false;
    }
    JsonReader a = At(*j, MemberPath(path_, name));
    if (!a.ExpectType(j->is_array(), "array")) return false;
    std::vector<T> items(j->size());
    std::size_t before = errorCount();
    for (std::size_t i = 0; i < items.size(); ++i) {
        JsonReader e = a.At((*j)[i], ElementPath(a.path_, i));
        fn(e, items[i]);
    }
    bool good = errorCount() == before;
    if (good) out = std::move(items);
    return good;
}

template <class T, class Fn>
bool JsonReader::OptionalArray(std::string_view name, std::vector<T>& out, Fn&& fn) {
    const nlohmann::json* j = FindMember(name);
    if (!j || j->is_null()) return true;
    return Array(name, out, std::forward<Fn>(fn));
}

template <class E>
bool JsonReader::Enum(std::string_view name, E& out, std::initializer_list<std::pair<std::string_view, E>> names) {
    const nlohmann::json* j = FindMember(name);
    if (!j) {
        FailAt(name, "missing required field");
        return false;
    }
    JsonReader m = At(*j, MemberPath(path_, name));
    bool isName = false;
    std::int64_t asInt = 0;
    std::string asName;
    if (!m.ReadEnumValue(&isName, &asInt, &asName)) return false;
    std::vector<std::string_view> all;
    for (const auto& [n, value] : names) {
        if (isName ? n == asName : static_cast<std::int64_t>(value) == asInt) {
            out = value;
            return true;
        }
        all.push_back(n);
    }
    return m.FailEnum(isName ? "\"" + asName + "\"" : std::to_string(asInt), all);
}

template <class E>
bool JsonReader::OptionalEnum(std::string_view name, E& out,
                              std::initializer_list<std::pair<std::string_view, E>> names) {
    const nlohmann::json* j = FindMember(name);
    if (!j || j->is_null()) return true;
    return Enum(name, out, names);
}

// Parses JSON text; on a syntax error returns nullopt and sets *error to
// "<source>: line L, column C: <what>" (line and column count from 1).
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string_view source, std::string* error);

}  // namespace Engine
