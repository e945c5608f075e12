/*
 * Parses JSON text into a tree and reads that tree into C++ values, naming the source and the path
 * of whatever does not fit. ParseJson caps the nesting, tries a quick parser for plain text and
 * leaves the rest to nlohmann's. A JsonReader then points at one value of the tree; Member,
 * Element and the callback methods hand out readers for the values below it. All of them share one
 * State, so a failure at any depth shows in ok() of the first reader. Readers borrow the tree,
 * which must outlive them.
 */
#include "Engine/Assets/JsonReader.h"

#include "Engine/Core/BoundedInput.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "Engine/Core/CharConv.h"
#include "Engine/Core/Log.h"

namespace Engine {

// Shared through a shared_ptr by a reader, its copies and every reader made from it with At.
struct JsonReader::State {
    std::string source;
    std::vector<std::string> errors;
    // Stays empty; gives error() something to return by reference when nothing failed.
    std::string none;
    // Counts each failure, including those whose message is not stored. Methods compare it before
    // and after a step to learn whether anything inside went wrong.
    std::size_t count = 0;
    bool collectAll = false;
};

// Keeps the address of json and no copy, so a temporary must not be passed.
JsonReader::JsonReader(const nlohmann::json& json, std::string source)
    : json_(&json), state_(std::make_shared<State>()), path_("$") {
    state_->source = std::move(source);
}

JsonReader::JsonReader(const nlohmann::json& json, std::string source, std::string path)
    : JsonReader(json, std::move(source)) {
    path_ = std::move(path);
}

// Takes over the parent's State but starts without a list of used members, since that list belongs
// to a single object.
JsonReader::JsonReader(const nlohmann::json& json, std::shared_ptr<State> state, std::string path)
    : json_(&json), state_(std::move(state)), path_(std::move(path)) {}

JsonReader::JsonReader(const JsonReader& other)
    : json_(other.json_), state_(other.state_), path_(other.path_) {
    // Makes the other reader create its list now, so that both share it. Otherwise members read
    // through the copy would look unused to the original.
    other.Used();
    used_ = other.used_;
}

JsonReader& JsonReader::operator=(const JsonReader& other) {
    if (this == &other) return *this;
    json_ = other.json_;
    state_ = other.state_;
    path_ = other.path_;
    other.Used();
    used_ = other.used_;
    return *this;
}

std::vector<const nlohmann::json*>& JsonReader::Used() const {
    // Created on first need, so readers of plain numbers and strings allocate no list. This
    // happens in const methods too.
    if (!used_) used_ = std::make_shared<std::vector<const nlohmann::json*>>();
    return *used_;
}

// Tells about the shared State, not this value alone: a child reader is not ok once a sibling has
// failed.
bool JsonReader::ok() const { return state_->count == 0; }
const std::string& JsonReader::error() const {
    // The first failure is the one kept when messages are not collected, as later ones often
    // follow from it.
    return state_->errors.empty() ? state_->none : state_->errors.front();
}
const std::vector<std::string>& JsonReader::errors() const { return state_->errors; }
// Affects failures from now on; messages already skipped are not recovered.
void JsonReader::CollectAll(bool all) { state_->collectAll = all; }
std::size_t JsonReader::errorCount() const { return state_->count; }
const std::string& JsonReader::source() const { return state_->source; }

bool JsonReader::Has(std::string_view name) const {
    // A member holding null counts as present. Asking does not mark the member as used, so
    // WarnUnusedMembers can still name it.
    return json_->is_object() && json_->find(name) != json_->end();
}

// Builds messages such as "Resources/Car: $.speed: expected number, got string". The count rises
// even when the text is dropped.
void JsonReader::Fail(std::string_view message) {
    ++state_->count;
    if (state_->collectAll || state_->errors.empty())
        state_->errors.push_back(state_->source + ": " + path_ + ": " + std::string(message));
}

// Blames a member by name without needing its value, which is how a missing field gets a path.
void JsonReader::FailAt(std::string_view member, std::string_view message) {
    ++state_->count;
    if (state_->collectAll || state_->errors.empty())
        state_->errors.push_back(state_->source + ": " + MemberPath(path_, member) + ": " + std::string(message));
}

const nlohmann::json* JsonReader::FindMember(std::string_view name) {
    if (!json_->is_object()) {
        // Asking a non-object for a member is a type error of this value, reported once here.
        ExpectType(false, "object");
        return nullptr;
    }
    auto it = json_->find(name);
    // An absent member is not reported here, because the caller knows whether it is required.
    if (it == json_->end()) return nullptr;
    // The address serves as the member's identity in WarnUnusedMembers; it holds because the tree
    // does not change while it is being read.
    Used().push_back(&*it);
    return &*it;
}

JsonReader JsonReader::At(const nlohmann::json& j, std::string path) const { return JsonReader(j, state_, std::move(path)); }

bool JsonReader::ExpectType(bool okType, std::string_view expected) {
    if (okType) return true;
    // Names the type of this reader's own value, so call it on the reader of the value under test.
    Fail("expected " + std::string(expected) + ", got " + TypeName(*json_));
    return false;
}

const char* JsonReader::TypeName(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::object: return "object";
        case nlohmann::json::value_t::array: return "array";
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::boolean: return "boolean";
        // The three number kinds share one word, since the difference between them means nothing
        // to someone editing a file.
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return "number";
        case nlohmann::json::value_t::binary: return "binary";
        case nlohmann::json::value_t::discarded: return "discarded";
    }
    return "unknown";
}

// Letters, digits and '_' of ASCII (the "C" locale's isalnum), not starting with a digit.
static bool IsIdentifier(std::string_view name) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || digit(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
}

std::string JsonReader::MemberPath(const std::string& base, std::string_view name) {
    // Names that would be unclear after a dot are quoted: from "$", speed gives "$.speed" and "top
    // speed" gives $["top speed"]. dump adds the quotes and escapes.
    if (!IsIdentifier(name)) return base + "[" + nlohmann::json(std::string(name)).dump() + "]";
    std::string out;
    out.reserve(base.size() + 1 + name.size());
    out.append(base).append(1, '.').append(name);
    return out;
}

std::string JsonReader::ElementPath(const std::string& base, std::size_t index) {
    // Room enough for the largest 64-bit index, which has 20 digits. Base "$.keys" with index 3
    // gives "$.keys[3]".
    char digits[24];
    auto end = Engine::ToChars(digits, digits + sizeof digits, index).ptr;
    std::string out;
    out.reserve(base.size() + 2 + static_cast<std::size_t>(end - digits));
    out.append(base).append(1, '[').append(digits, end).append(1, ']');
    return out;
}

// ---- scalars ----

bool JsonReader::ReadValue(bool& out) {
    if (!ExpectType(json_->is_boolean(), "boolean")) return false;
    out = json_->get<bool>();
    return true;
}

// Integers: any JSON number whose value is integral and in range (3.0 is 3; 3.5 is an error).
template <class I>
static bool ReadInteger(const nlohmann::json& j, I& out, std::string* why) {
    if (j.is_number_integer()) {
        std::int64_t v = j.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<I>) {
            if (v < 0) { *why = "expected a non-negative integer, got " + std::to_string(v); return false; }
            if (static_cast<std::uint64_t>(v) > std::numeric_limits<I>::max()) { *why = "integer out of range: " + std::to_string(v); return false; }
        } else {
            // For a 32-bit int, 3000000000 exceeds 2147483647 and is refused instead of wrapping
            // to a negative number.
            if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) { *why = "integer out of range: " + std::to_string(v); return false; }
        }
        out = static_cast<I>(v);
        return true;
    }
    if (j.is_number_unsigned()) {
        std::uint64_t v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) { *why = "integer out of range: " + std::to_string(v); return false; }
        out = static_cast<I>(v);
        return true;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // 3.5 has floor 3, which differs, so it is refused; 3.0 equals its floor and goes on to
        // the range check.
        if (!std::isfinite(d) || std::floor(d) != d) { *why = "expected integer, got " + j.dump(); return false; }
        if (d < static_cast<double>(std::numeric_limits<I>::min()) || d > static_cast<double>(std::numeric_limits<I>::max())) {
            *why = "integer out of range: " + j.dump();
            return false;
        }
        out = static_cast<I>(d);
        return true;
    }
    *why = std::string("expected integer, got ") + JsonReader::TypeName(j);
    return false;
}

bool JsonReader::ReadValue(int& out) {
    // The integer overloads differ only in the target type. ReadInteger knows no path, so it hands
    // back a reason and Fail adds the location.
    std::string why;
    if (ReadInteger(*json_, out, &why)) return true;
    Fail(why);
    return false;
}
bool JsonReader::ReadValue(std::int64_t& out) {
    std::string why;
    if (ReadInteger(*json_, out, &why)) return true;
    Fail(why);
    return false;
}
bool JsonReader::ReadValue(std::uint32_t& out) {
    std::string why;
    if (ReadInteger(*json_, out, &why)) return true;
    Fail(why);
    return false;
}
bool JsonReader::ReadValue(std::uint64_t& out) {
    std::string why;
    if (ReadInteger(*json_, out, &why)) return true;
    Fail(why);
    return false;
}

bool JsonReader::ReadValue(double& out) {
    // Accepts whole numbers as well: 3 reads as 3.0.
    if (!ExpectType(json_->is_number(), "number")) return false;
    out = json_->get<double>();
    return true;
}

bool JsonReader::ReadValue(float& out) {
    if (!ExpectType(json_->is_number(), "number")) return false;
    out = json_->get<float>();
    return true;
}

bool JsonReader::ReadValue(std::string& out) {
    if (!ExpectType(json_->is_string(), "string")) return false;
    out = json_->get<std::string>();
    return true;
}

bool JsonReader::ReadValue(nlohmann::json& out) {
    // Takes a copy of the whole subtree, whatever its type, so it cannot fail and the copy does
    // not depend on the source tree.
    out = *json_;
    return true;
}

// ---- vectors, colours, curves ----

// Reads n floats from either an object with the given member names or an array of n numbers.
// `required` members must be present in the object form; the rest keep their current values.
static bool ReadFloats(JsonReader& r, float* dst, const char* const* names, std::size_t n, std::size_t required,
                       std::string_view what) {
    const nlohmann::json& j = r.json();
    // Sets the upper limit for n: callers may ask for at most four components.
    float tmp[4];
    // Starting from the current values is what lets components that are not given keep them.
    std::copy(dst, dst + n, tmp);
    std::size_t before = r.errorCount();
    if (j.is_array()) {
        // A colour passes n = 4 and required = 3, so arrays of 3 or 4 numbers pass while 2 or 5
        // fail. With 3, tmp[3] keeps its starting value.
        if (j.size() < required || j.size() > n) {
            r.Fail("expected " + std::string(what) + " array of " +
                   (required == n ? std::to_string(n) : std::to_string(required) + " to " + std::to_string(n)) +
                   " numbers, got " + std::to_string(j.size()));
            return false;
        }
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) {
                r.Fail(std::string("expected number at [") + std::to_string(i) + "], got " + JsonReader::TypeName(j[i]));
                return false;
            }
            tmp[i] = j[i].get<float>();
        }
    } else if (j.is_object()) {
        // All members are tried before the result is judged, so with collected errors one pass
        // reports every bad component.
        for (std::size_t i = 0; i < n; ++i) {
            if (i < required)
                r.Field(names[i], tmp[i]);
            else
                r.Optional(names[i], tmp[i]);
        }
        if (r.errorCount() != before) return false;
    } else {
        r.Fail("expected " + std::string(what) + " (object or array), got " + JsonReader::TypeName(j));
        return false;
    }
    // Reached only when everything was read, so a failure leaves dst untouched.
    std::copy(tmp, tmp + n, dst);
    return true;
}

static const char* const kXyzw[] = {"x", "y", "z", "w"};
static const char* const kRgba[] = {"r", "g", "b", "a"};

bool JsonReader::ReadValue(Vector2& out) {
    float v[2] = {out.x, out.y};
    // Required equals the count here and in the two larger vectors, so no component may be left
    // out.
    if (!ReadFloats(*this, v, kXyzw, 2, 2, "vector2")) return false;
    out = Vector2(v[0], v[1]);
    return true;
}

bool JsonReader::ReadValue(Vector3& out) {
    float v[3] = {out.x, out.y, out.z};
    if (!ReadFloats(*this, v, kXyzw, 3, 3, "vector3")) return false;
    out = Vector3(v[0], v[1], v[2]);
    return true;
}

bool JsonReader::ReadValue(Vector4& out) {
    float v[4] = {out.x, out.y, out.z, out.w};
    if (!ReadFloats(*this, v, kXyzw, 4, 4, "vector4")) return false;
    out = Vector4(v[0], v[1], v[2], v[3]);
    return true;
}

bool JsonReader::ReadValue(Quaternion& out) {
    // Three numbers are Euler degrees (the way designers write rotations); four are a quaternion.
    bool four = (json_->is_array() && json_->size() == 4) || (json_->is_object() && json_->contains("w"));
    if (four) {
        float v[4] = {0, 0, 0, 1};
        if (!ReadFloats(*this, v, kXyzw, 4, 4, "quaternion")) return false;
        // Files list x, y, z, w but the constructor takes w first, hence v[3] in front: [0, 0, 0,
        // 1] is the identity. Normalising lets rounded numbers in a file still give a unit
        // rotation.
        out = glm::normalize(Quaternion(v[3], v[0], v[1], v[2]));
        return true;
    }
    float e[3] = {0, 0, 0};
    if (!ReadFloats(*this, e, kXyzw, 3, 3, "euler angles")) return false;
    out = Euler(e[0], e[1], e[2]);
    return true;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool JsonReader::ReadValue(Color& out) {
    if (json_->is_string()) {
        const std::string s = json_->get<std::string>();
        // The length test also guards the loop: with 7 or 9 characters, i is odd and s[i + 1] is
        // within the string.
        bool good = !s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9);
        float c[4] = {0, 0, 0, 1};
        for (std::size_t i = 1; good && i < s.size(); i += 2) {
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            // Index (i - 1) / 2 maps i = 1, 3, 5, 7 to red, green, blue, alpha. In "#FF8000" the
            // pair 80 is 8 * 16 + 0 = 128, and 128 / 255 is about 0.502; alpha keeps its starting
            // 1.
            if (hi < 0 || lo < 0) good = false;
            else c[(i - 1) / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        if (!good) {
            Fail("expected colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
            return false;
        }
        out = Color(c[0], c[1], c[2], c[3]);
        return true;
    }
    // Alpha starts at 1 and not at out.a, so a colour given with three components comes out opaque
    // whatever it was before.
    float c[4] = {out.r, out.g, out.b, 1.0f};
    if (!ReadFloats(*this, c, kRgba, 4, 3, "colour")) return false;
    out = Color(c[0], c[1], c[2], c[3]);
    return true;
}

bool JsonReader::ReadValue(CurveKey& out) {
    if (!ExpectType(json_->is_object() || json_->is_array(), "curve key")) return false;
    CurveKey k;
    if (json_->is_array()) {
        // [time, value] or [time, value, inTangent, outTangent]
        float v[4] = {0, 0, 0, 0};
        const nlohmann::json& j = *json_;
        // Three numbers are refused, because a lone tangent does not say which side it belongs to.
        // This test also covers element types, so the loop below can convert unchecked.
        if ((j.size() != 2 && j.size() != 4) || !std::all_of(j.begin(), j.end(), [](auto& e) { return e.is_number(); })) {
            Fail("expected curve key [time, value] or [time, value, inTangent, outTangent]");
            return false;
        }
        for (std::size_t i = 0; i < j.size(); ++i) v[i] = j[i].get<float>();
        // A two-number key gets zero for both tangents. The object form below keeps the defaults
        // of CurveKey for tangents that are left out.
        out = CurveKey{v[0], v[1], v[2], v[3]};
        return true;
    }
    // Errors from elsewhere may already be counted, so success is judged by the change in the
    // count and not by ok().
    std::size_t before = errorCount();
    Field("time", k.time);
    Field("value", k.value);
    Optional("inTangent", k.inTangent);
    Optional("outTangent", k.outTangent);
    if (errorCount() != before) return false;
    out = k;
    return true;
}

bool JsonReader::ReadValue(Curve& out) {
    Curve c;
    if (json_->is_array()) {
        if (!Read(c.keys)) return false;
    } else if (json_->is_object()) {
        if (!Field("keys", c.keys)) return false;
    } else {
        Fail(std::string("expected curve (object with keys, or key array), got ") + TypeName(*json_));
        return false;
    }
    // Starts at 1 to compare each key with the one before it, so empty and single-key curves pass,
    // as do equal times. Times 0, 2, 1 fail at i = 2: key 2 is earlier than key 1.
    for (std::size_t i = 1; i < c.keys.size(); ++i) {
        if (c.keys[i].time < c.keys[i - 1].time) {
            Fail("curve keys must be in time order: key " + std::to_string(i) + " is earlier than key " +
                 std::to_string(i - 1));
            return false;
        }
    }
    // Done last, so a curve with keys out of order leaves out as it was.
    out = std::move(c);
    return true;
}

// ---- enums, objects, iteration ----

bool JsonReader::ReadEnumValue(bool* isName, std::int64_t* asInt, std::string* asName) {
    if (json_->is_string()) {
        *isName = true;
        *asName = json_->get<std::string>();
        return true;
    }
    // Unlike the integer readers this takes no floats: 2.0 is refused even though its value is
    // whole.
    if (json_->is_number_integer() || json_->is_number_unsigned()) {
        *isName = false;
        *asInt = json_->get<std::int64_t>();
        return true;
    }
    Fail(std::string("expected enum name (string), got ") + TypeName(*json_));
    return false;
}

bool JsonReader::FailEnum(const std::string& got, const std::vector<std::string_view>& names) {
    std::string list;
    // The separator is added before every name except the first, giving "A, B, C".
    for (auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    Fail("unknown enum value " + got + " (expected one of: " + list + ")");
    // The fixed false lets a caller report and return in one statement.
    return false;
}

bool JsonReader::Object(std::string_view name, const std::function<void(JsonReader&)>& fn) {
    const nlohmann::json* j = FindMember(name);
    if (!j) {
        FailAt(name, "missing required field");
        return false;
    }
    JsonReader m = At(*j, MemberPath(path_, name));
    if (!m.ExpectType(j->is_object(), "object")) return false;
    // fn returns nothing, so its outcome is read from the shared count: a failure at any depth
    // beneath m makes this false.
    std::size_t before = errorCount();
    fn(m);
    return errorCount() == before;
}

bool JsonReader::OptionalObject(std::string_view name, const std::function<void(JsonReader&)>& fn) {
    const nlohmann::json* j = FindMember(name);
    // Null is treated like an absent member: fn is not called and the result is true.
    if (!j || j->is_null()) return true;
    // Looks the member up again and so lists it as used twice, which does not affect the search in
    // WarnUnusedMembers.
    return Object(name, fn);
}

bool JsonReader::ForEachMember(const std::function<void(const std::string&, JsonReader&)>& fn) {
    if (!ExpectType(json_->is_object(), "object")) return false;
    std::size_t before = errorCount();
    // nlohmann's default object is sorted, so members arrive in key order and not in the order of
    // the file. A failing member does not stop the loop.
    for (auto it = json_->begin(); it != json_->end(); ++it) {
        // Visiting counts as use; otherwise WarnUnusedMembers would name every member handled
        // here.
        Used().push_back(&it.value());
        JsonReader m = At(it.value(), MemberPath(path_, it.key()));
        fn(it.key(), m);
    }
    return errorCount() == before;
}

bool JsonReader::ForEachElement(const std::function<void(std::size_t, JsonReader&)>& fn) {
    if (!ExpectType(json_->is_array(), "array")) return false;
    std::size_t before = errorCount();
    for (std::size_t i = 0; i < json_->size(); ++i) {
        JsonReader e = At((*json_)[i], ElementPath(path_, i));
        // Later elements are still visited after one fails, so collected errors cover the whole
        // array.
        fn(i, e);
    }
    return errorCount() == before;
}

std::optional<JsonReader> JsonReader::Member(std::string_view name) {
    const nlohmann::json* j = FindMember(name);
    if (!j) {
        // For a value that is not an object FindMember has already reported the type, and a second
        // message would mislead.
        if (json_->is_object()) FailAt(name, "missing required field");
        return std::nullopt;
    }
    return At(*j, MemberPath(path_, name));
}

std::optional<JsonReader> JsonReader::Element(std::size_t index) {
    if (!ExpectType(json_->is_array(), "array")) return std::nullopt;
    // A size of 3 allows indexes 0 to 2. An empty array has no valid index and ends here too.
    if (index >= json_->size()) {
        Fail("index " + std::to_string(index) + " out of range (size " + std::to_string(json_->size()) + ")");
        return std::nullopt;
    }
    return At((*json_)[index], ElementPath(path_, index));
}

// Call after reading is done, as members not read yet would be named too. It covers the direct
// members of this object; nested objects need a call on their own reader.
void JsonReader::WarnUnusedMembers() const {
    if (!json_->is_object()) return;
    const std::vector<const nlohmann::json*>& used = Used();
    for (auto it = json_->begin(); it != json_->end(); ++it) {
        // Compares addresses and not names or values, so two members with equal content are told
        // apart.
        if (std::find(used.begin(), used.end(), &it.value()) == used.end())
            Log::Warning(state_->source + ": " + MemberPath(path_, it.key()) + ": unknown field ignored");
    }
}

// ---- parsing ----

namespace {

// A recursive-descent reader for the plain JSON that assets hold: ASCII strings with the short
// escapes, numbers, literals, nesting. It builds the same document nlohmann's parser builds (the
// same number kinds, the last of duplicate keys kept) without its token copies. Anything else
// (\u escapes, bytes above 0x7F, control characters, a syntax error, a number nlohmann would
// read differently) makes it give up, and nlohmann's parser reads the text instead, so errors
// and unusual text are handled exactly as before.
class PlainJsonParser {
public:
    explicit PlainJsonParser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // One value and trailing white space must use up the whole text: "1 2" leaves the 2 and fails.
    // On failure out may be half built, and the caller has to discard it.
    bool Parse(nlohmann::json& out) {
        if (!Value(out, 0)) return false;
        SkipSpace();
        return p_ == end_;
    }

private:
    // Bounds the recursion of Value. The outermost value has depth 0, so a value at depth 257
    // makes the parser give up.
    static constexpr int kMaxDepth = 256;

    void SkipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool Literal(std::string_view word) {
        // The length is compared first, so the view cannot run past the end. What follows the word
        // is not examined: "truex" matches here and the leftover x is refused by the caller.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // Expects p_ on the opening quote and appends to out, so the caller passes an empty string.
    // Plain stretches are copied in one piece: for a\nb it adds "a", then the newline, then "b".
    bool String(std::string& out) {
        ++p_;  // the opening quote
        const char* run = p_;
        while (p_ < end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            // Control characters are invalid inside a JSON string, and bytes from 0x80 up would
            // need a UTF-8 check that is left to the other parser.
            if (c < 0x20 || c >= 0x80) return false;
            if (c != '\\') {
                ++p_;
                continue;
            }
            out.append(run, p_);
            if (++p_ == end_) return false;
            switch (*p_) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: return false;
            }
            // Steps past the escape letter and opens the next plain stretch behind it.
            run = ++p_;
        }
        return false;
    }

    bool Number(nlohmann::json& out) {
        const char* start = p_;
        bool negative = false;
        // Reading *p_ is allowed because Value has already checked for the end of the text.
        if (*p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_) return false;
        if (*p_ == '0') {
            // Nothing may follow a leading zero but a fraction or exponent: "01" ends after the 0,
            // and the stray 1 then fails in the caller.
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        bool isFloat = false;
        if (p_ < end_ && *p_ == '.') {
            isFloat = true;
            ++p_;
            // A digit has to follow the point, so "1." is refused; the exponent below has the same
            // rule for "1e" and "1e+".
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            isFloat = true;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (!isFloat) {
            // Integers out of range become floats in nlohmann's reading: leave those to it.
            if (negative) {
                // The target type fixes the number kind: negative integers are stored as signed
                // and all others as unsigned, as nlohmann stores them.
                std::int64_t v = 0;
                auto r = Engine::FromChars(start, p_, v);
                // The conversion must also end exactly where the scan did, or the two disagree
                // about what the number is.
                if (r.ec != std::errc() || r.ptr != p_) return false;
                out = v;
            } else {
                std::uint64_t v = 0;
                auto r = Engine::FromChars(start, p_, v);
                if (r.ec != std::errc() || r.ptr != p_) return false;
                out = v;
            }
            return true;
        }
        double d = 0;
        auto r = Engine::FromChars(start, p_, d);
        // A value such as 1e999 ends here, and nlohmann's parser then produces the error for it.
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
        out = d;
        return true;
    }

    bool Value(nlohmann::json& out, int depth) {
        SkipSpace();
        if (p_ == end_ || depth > kMaxDepth) return false;
        switch (*p_) {
            case '{': {
                ++p_;
                out = nlohmann::json::object();
                // Members are parsed straight into the storage of out, which spares a copy at each
                // level.
                auto& object = out.get_ref<nlohmann::json::object_t&>();
                SkipSpace();
                if (p_ < end_ && *p_ == '}') {
                    ++p_;
                    return true;
                }
                std::string key;
                while (true) {
                    SkipSpace();
                    // After a comma this demands another key, which refuses a trailing comma as in
                    // {"a":1,}.
                    if (p_ == end_ || *p_ != '"') return false;
                    key.clear();
                    if (!String(key)) return false;
                    SkipSpace();
                    if (p_ == end_ || *p_ != ':') return false;
                    ++p_;
                    // A repeated key finds its existing entry and overwrites it: {"a":1,"a":2}
                    // leaves 2.
                    if (!Value(object[key], depth + 1)) return false;
                    SkipSpace();
                    if (p_ == end_) return false;
                    if (*p_ == ',') {
                        ++p_;
                        continue;
                    }
                    if (*p_ != '}') return false;
                    ++p_;
                    return true;
                }
            }
            case '[': {
                ++p_;
                out = nlohmann::json::array();
                auto& array = out.get_ref<nlohmann::json::array_t&>();
                SkipSpace();
                if (p_ < end_ && *p_ == ']') {
                    ++p_;
                    return true;
                }
                while (true) {
                    // Adds a null element and fills it in place. The reference from back() holds
                    // during the call, since the nested parse touches that element and not this
                    // array.
                    array.emplace_back();
                    if (!Value(array.back(), depth + 1)) return false;
                    SkipSpace();
                    if (p_ == end_) return false;
                    if (*p_ == ',') {
                        ++p_;
                        continue;
                    }
                    if (*p_ != ']') return false;
                    ++p_;
                    return true;
                }
            }
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                // Assigned before the word is checked; on a mismatch the false result makes the
                // caller drop the document anyway.
                out = true;
                return Literal("true");
            case 'f':
                out = false;
                return Literal("false");
            case 'n':
                out = nullptr;
                return Literal("null");
            default:
                // Receives any other character; Number refuses whatever does not start with a
                // digit or a minus sign.
                return Number(out);
        }
    }

    // The next unread character; end_ is one past the last. Both point into the caller's text,
    // which must outlive the parser.
    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string_view source, std::string* error) {
    // Nesting is capped before parsing: copying and destroying a parsed tree recurse per level.
    if (std::string tooDeep = CheckJsonLimits(text, InputLimits{64u << 20, 128}); !tooDeep.empty()) {
        if (error) *error = std::string(source) + ": " + tooDeep;
        return std::nullopt;
    }
    {
        // The inner scope destroys a half-built document before the second parser starts.
        nlohmann::json doc;
        if (PlainJsonParser(text).Parse(doc)) return doc;
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/false);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte is the 1-based offset of the offending character; turn it into line and column.
        std::size_t offset = e.byte == 0 ? 0 : std::min<std::size_t>(e.byte - 1, text.size());
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        // Drop nlohmann's "[json.exception.parse_error.101] parse error at line 1, column 2: " prefix.
        auto colon = what.find(": ");
        // Cuts behind the first ": ", which ends the position prefix; a message without one is
        // kept whole.
        if (colon != std::string::npos) what = what.substr(colon + 2);
        if (error)
            *error = std::string(source) + ": line " + std::to_string(line) + ", column " + std::to_string(column) +
                     ": malformed JSON: " + what;
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) {
        // A number beyond the range of a double is reported as out of range, not as a parse error.
        if (error) *error = std::string(source) + ": malformed JSON: " + e.what();
        return std::nullopt;
    }
}

}  // namespace Engine
