/*
 * Checks the two steps from JSON text to typed values: ParseJson turns text into a document or an
 * error naming source and place, and JsonReader copies members of a document into C++ objects.
 * Reading a record goes through the ReadJson overload for its type, which calls Field and
 * Optional, and these descend into nested records, vectors and curves while the reader tracks the
 * path used in messages. Other tests compare ParseJson with nlohmann's own parser and check that
 * copies of a reader share their record of the members asked for.
 */
#include "Engine/Assets/JsonReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Engine/Core/Log.h"

using Engine::JsonReader;
using nlohmann::json;

namespace {

// The numeric values matter as well as the names: ValueForms reads the number 2 and expects
// Endless, so reordering the enumerators would break it.
enum class Mode { Normal, Hard, Endless };

struct Row {
    std::string name;
    int count = 0;
};

struct Settings {
    float minSpeed = 0;
    Engine::Curve brakingDistanceCurve;
    std::vector<Row> rows;
    Mode mode = Mode::Normal;
    Engine::Vector3 offset{0.0f};
    Engine::Color tint;
    bool flag = false;
};

void ReadJson(JsonReader& r, Row& row) {
    r.Field("name", row.name);
    // The fallback 1 differs from the member's initial 0, so a test can tell an applied default
    // from a field left untouched.
    r.Optional("count", row.count, 1);
}

}  // namespace

// A specialization has to sit in a namespace that encloses Engine, hence the break in the unnamed
// namespace. It must also come before the first use that would instantiate the template for Mode.
template <>
struct Engine::JsonEnumNames<Mode> {
    // The order of the entries shows in the unknown-enum message, which ErrorCases compares as
    // "Normal, Hard, Endless".
    static constexpr std::pair<std::string_view, Mode> names[] = {
        {"Normal", Mode::Normal}, {"Hard", Mode::Hard}, {"Endless", Mode::Endless}};
};

namespace {

void ReadJson(JsonReader& r, Settings& s) {
    r.Field("minSpeed", s.minSpeed);
    r.Field("brakingDistanceCurve", s.brakingDistanceCurve);
    r.Field("rows", s.rows);
    r.Optional("mode", s.mode);
    r.Optional("offset", s.offset);
    r.Optional("tint", s.tint);
    // GoodSettings has no flag member, so the successful read there also covers an absent optional
    // field.
    r.Optional("flag", s.flag);
}

// Returns a fresh document on each call, so a test may patch its copy freely. The member named
// extra is read by no ReadJson overload and must not make the read fail.
json GoodSettings() {
    return json::parse(R"({
        "minSpeed": 2.5,
        "brakingDistanceCurve": {"keys": [{"time": 0, "value": 1}, {"time": 10, "value": 3, "inTangent": 0.5}]},
        "rows": [{"name": "a", "count": 4}, {"name": "b"}],
        "mode": "Hard",
        "offset": [1, 2, 3],
        "tint": "#FF000080",
        "extra": "ignored"
    })");
}

TEST(JsonReader, ReadsARecordWithNestedTypes) {
    json j = GoodSettings();
    // The second argument is the source name that starts each error message.
    JsonReader r(j, "DataAsset/Game/PlayerSettings");
    Settings s;
    ASSERT_TRUE(r.Read(s)) << r.error();
    EXPECT_TRUE(r.ok());
    EXPECT_FLOAT_EQ(s.minSpeed, 2.5f);
    ASSERT_EQ(s.brakingDistanceCurve.keys.size(), 2u);
    EXPECT_FLOAT_EQ(s.brakingDistanceCurve.keys[1].inTangent, 0.5f);
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[1].name, "b");
    EXPECT_EQ(s.rows[1].count, 1);  // the default from Optional
    EXPECT_EQ(s.mode, Mode::Hard);
    EXPECT_EQ(s.offset, Engine::Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(s.tint.r, 1.0f);
    // The last two hex digits are alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(s.tint.a, 128.0f / 255.0f, 1e-6);
}

TEST(JsonReader, TypeErrorNamesSourceAndPath) {
    json j = GoodSettings();
    j["brakingDistanceCurve"]["keys"][1]["time"] = "late";
    JsonReader r(j, "DataAsset/Game/PlayerSettings");
    Settings s;
    EXPECT_FALSE(r.Read(s));
    EXPECT_EQ(r.error(), "DataAsset/Game/PlayerSettings: $.brakingDistanceCurve.keys[1].time: expected number, got string");
    EXPECT_TRUE(s.brakingDistanceCurve.keys.empty()) << "a failed read leaves the target as it was";
}

TEST(JsonReader, ErrorCases) {
    struct Case {
        const char* what;
        const char* patch;  // merged into the good settings
        // Text that must follow "S: " in the error. It may be just the beginning of the message.
        const char* expected;
    } cases[] = {
        {"missing field", R"({"minSpeed": null})", "$.minSpeed: missing required field"},  // null removes
        {"array element", R"({"rows": [{"name": "a"}, {"count": 2}]})", "$.rows[1].name: missing required field"},
        {"unknown enum", R"({"mode": "Crazy"})", "$.mode: unknown enum value \"Crazy\" (expected one of: Normal, Hard, Endless)"},
        {"bad colour", R"({"tint": "#12"})", "$.tint: expected colour"},
        {"short vector", R"({"offset": [1, 2]})", "$.offset: expected vector3 array of 3 numbers, got 2"},
        {"vector member", R"({"offset": {"x": 1, "y": "2", "z": 3}})", "$.offset.y: expected number, got string"},
        {"int not integral", R"({"rows": [{"name": "a", "count": 2.5}]})", "$.rows[0].count: expected integer"},
        {"int out of range", R"({"rows": [{"name": "a", "count": 9999999999}]})", "$.rows[0].count: integer out of range"},
        {"bool", R"({"flag": 1})", "$.flag: expected boolean, got number"},
        {"curve order", R"({"brakingDistanceCurve": [[5, 1], [1, 2]]})", "$.brakingDistanceCurve: curve keys must be in time order"},
        {"record not object", R"({"rows": [3]})", "$.rows[0]: expected object, got number"},
    };
    for (const auto& c : cases) {
        json j = GoodSettings();
        // A merge patch merges objects member by member but replaces arrays whole, so a case that
        // changes rows must spell out each row it needs. A patch of another kind also replaces the
        // value, as when the curve object becomes an array.
        j.merge_patch(json::parse(c.patch));
        JsonReader r(j, "S");
        Settings s;
        EXPECT_FALSE(r.Read(s)) << c.what;
        EXPECT_NE(r.error().find(std::string("S: ") + c.expected), std::string::npos) << c.what << ": " << r.error();
    }
}

TEST(JsonReader, ValueForms) {
    json j = json::parse(R"({
        "v3obj": {"x": 1, "y": 2, "z": 3}, "c3": [0.5, 0.25, 1], "cobj": {"r": 0, "g": 1, "b": 0},
        "hex": "#00FF00", "i": 3.0, "keys": [[0, 1], [1, 2, 0.1, 0.2]], "modeNum": 2,
        "odd name": 4, "opt": null
    })");
    JsonReader r(j, "T");
    Engine::Vector3 v;
    Engine::Color c3, cobj, hex;
    // opt starts at 7 so that the final 9 can come from nothing but the default given to Optional,
    // which a null member triggers just as an absent one would.
    int i = 0, odd = 0, opt = 7;
    Engine::Curve curve;
    Mode m = Mode::Normal;
    EXPECT_TRUE(r.Field("v3obj", v));
    EXPECT_EQ(v, Engine::Vector3(1, 2, 3));
    EXPECT_TRUE(r.Field("c3", c3));
    // Three components leave alpha at 1.
    EXPECT_EQ(c3, Engine::Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_TRUE(r.Field("cobj", cobj));
    EXPECT_EQ(cobj, Engine::Color(0, 1, 0, 1));
    EXPECT_TRUE(r.Field("hex", hex));
    EXPECT_EQ(hex, Engine::Color(0, 1, 0, 1));
    // The document holds the float 3.0, which is accepted for an int because it has no fraction.
    // ErrorCases shows 2.5 being refused.
    EXPECT_TRUE(r.Field("i", i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(r.Field("keys", curve));
    ASSERT_EQ(curve.keys.size(), 2u);
    // A key in array form is time, value, in tangent, out tangent, so 0.2 is the fourth number of
    // the second key.
    EXPECT_FLOAT_EQ(curve.keys[1].outTangent, 0.2f);
    EXPECT_TRUE(r.Field("modeNum", m));
    EXPECT_EQ(m, Mode::Endless);
    EXPECT_TRUE(r.Field("odd name", odd));
    EXPECT_EQ(odd, 4);
    EXPECT_TRUE(r.Optional("opt", opt, 9));
    EXPECT_EQ(opt, 9);
    EXPECT_TRUE(r.ok());
    // A member name that is not an identifier is quoted in the path.
    std::string s;
    // This deliberate failure comes last, because the same reader has to pass the ok() check
    // before it.
    EXPECT_FALSE(r.Field("odd name", s));
    EXPECT_EQ(r.error(), "T: $[\"odd name\"]: expected string, got number");
}

TEST(JsonReader, ExplicitEnumMappingAndArrayCallback) {
    json j = json::parse(R"({"kind": "b", "rows": [{"n": 1}, {"n": "x"}, {"n": true}]})");
    JsonReader r(j, "T");
    // Lets reading go on after an error, so that both bad rows are reported by one call.
    r.CollectAll(true);
    enum class K { A, B };
    K k = K::A;
    EXPECT_TRUE(r.Enum("kind", k, {{"a", K::A}, {"b", K::B}}));
    EXPECT_EQ(k, K::B);
    // The 42 marks the old content: a failed Array must leave the target vector as it was, even
    // though the first row reads well.
    std::vector<int> rows{42};
    EXPECT_FALSE(r.Array("rows", rows, [](JsonReader& row, int& out) { row.Field("n", out); }));
    EXPECT_EQ(rows, std::vector<int>{42});
    ASSERT_EQ(r.errors().size(), 2u);
    EXPECT_EQ(r.errors()[0], "T: $.rows[1].n: expected integer, got string");
    EXPECT_EQ(r.errors()[1], "T: $.rows[2].n: expected integer, got boolean");
}

// The same document kind by kind: integers, unsigned integers and floats stay apart, which ==
// alone would not show.
bool SameDocument(const json& a, const json& b) {
    // Comparing the kinds first is what separates 3 from 3.0, which == treats as equal.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case json::value_t::object: {
            if (a.size() != b.size()) return false;
            // nlohmann's default object keeps its keys sorted, so both sides can be walked in step
            // whatever order the text had. The size check above keeps jt from running past the
            // end.
            for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
                if (it.key() != jt.key() || !SameDocument(it.value(), jt.value())) return false;
            }
            return true;
        }
        case json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!SameDocument(a[i], b[i])) return false;
            }
            return true;
        }
        case json::value_t::number_float: {
            double x = a.get<double>(), y = b.get<double>();
            // Compares bits because == would accept 0.0 for -0.0.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        default: return a == b;
    }
}

// ParseJson reads plain asset JSON itself and hands everything else to nlohmann's parser; both
// ways must give nlohmann's document, bit for bit.
TEST(JsonReader, ParseJsonGivesNlohmannsDocument) {
    // Several numbers sit on the edge of a type: 18446744073709551615 is the largest unsigned
    // 64-bit value and one more becomes a float, and likewise -9223372036854775808 is the smallest
    // signed one. The object with "a" twice keeps the later value, 2.
    const char* texts[] = {
        "0", "-0", "17", "-17", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "0.1", "-2.5e-3", "3.0", "1e2", "123456789.123456789",
        "true", "false", "null", "\"\"", "\"a\\\"b\\\\c\\/d\\n\\t\"", "\"\\u00e9\\ud83d\\ude00\"",
        "\"\xe6\x97\xa5\xe6\x9c\xac\"", "[]", "{}", " [ 1 , [ 2 , { } ] ] ", "{\"a\": 1, \"a\": 2}",
        "{\"b\": [true, null, {\"c\": -0.0}], \"a\": \"x\"}", "\t\r\n{\"k\":\n[0.5]}\n",
    };
    for (const char* t : texts) {
        std::string error;
        auto mine = Engine::ParseJson(t, "T", &error);
        ASSERT_TRUE(mine.has_value()) << t << ": " << error;
        EXPECT_TRUE(SameDocument(*mine, json::parse(t))) << t;
    }
    // The shipped assets themselves.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TAXI_TEST_ASSETS_DIR)) {
        if (entry.path().extension() != ".json") continue;
        // Binary mode hands over the bytes unchanged on every platform.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string_view view(text);
        // Drops a UTF-8 byte order mark, so both parsers get the same text. The view points into
        // text, which must outlive it.
        if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        std::string error;
        auto mine = Engine::ParseJson(view, entry.path().string(), &error);
        ASSERT_TRUE(mine.has_value()) << error;
        EXPECT_TRUE(SameDocument(*mine, json::parse(view))) << entry.path();
        ++files;
    }
    // Without this check a wrong or empty folder would let the loop pass with nothing compared.
    EXPECT_GT(files, 10);
    // Text nlohmann refuses is still refused, with its message; a number beyond a double too,
    // rather than thrown on.
    for (const char* bad : {"", "[1,]", "{\"a\":1,}", "01", "[1 2]", "{\"a\" 1}", "\"\x01\"", "tru", "1.", "-", "[] x",
                            "[1E400]"}) {
        std::string error;
        EXPECT_FALSE(Engine::ParseJson(bad, "T", &error).has_value()) << bad;
        // rfind with position 0 can match at the very start and nowhere else, so this tests that
        // the message begins with the source name.
        EXPECT_EQ(error.rfind("T: ", 0), 0u) << bad << ": " << error;
        EXPECT_NE(error.find("malformed JSON"), std::string::npos) << bad << ": " << error;
    }
}

TEST(JsonReader, ParseErrorNamesLineAndColumn) {
    std::string error;
    auto j = Engine::ParseJson("{\n  \"a\": 1,\n  \"b\": ]\n}", "DataAsset/Bad", &error);
    EXPECT_FALSE(j.has_value());
    // In the third line two spaces, "b", the colon and a space fill columns 1 to 7, which puts the
    // stray bracket at column 8.
    EXPECT_NE(error.find("DataAsset/Bad: line 3, column 8"), std::string::npos) << error;
}

// Nesting is refused before the parser recurses; brackets inside strings are only text.
TEST(JsonReader, NestingDeeperThanAnyAssetIsRefusedBeforeParsing) {
    std::string error;
    // The brackets balance, so the text is valid JSON and depth is the one reason left to refuse
    // it.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    EXPECT_FALSE(Engine::ParseJson(deep, "Templates/Deep", &error).has_value());
    EXPECT_NE(error.find("Templates/Deep: arrays and objects are nested more than"), std::string::npos) << error;
    // Found by the asset fuzz target: a number beyond a double's range used to end the process.
    EXPECT_FALSE(Engine::ParseJson("-1111111111111111111055e333333333330", "Templates/Huge", &error).has_value());
    EXPECT_NE(error.find("Templates/Huge: malformed JSON"), std::string::npos) << error;
    // The escaped quote between the two runs must not end the string. If the depth check took it
    // for the closing quote, it would count the 500 braces after it as nesting.
    const std::string inText = "{\"a\": \"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"}";
    EXPECT_TRUE(Engine::ParseJson(inText, "Templates/Text", &error).has_value()) << error;
}
}  // namespace

// A reader and its copies share what was asked for, whichever asked first: only members nobody
// read are reported as unknown.
TEST(JsonReader, CopiesShareTheMembersAskedFor) {
    std::vector<std::string> warnings;
    // The sink holds a reference to warnings, so it has to be replaced before that vector goes out
    // of scope.
    auto previous = Engine::Log::SetSink([&](const Engine::LogLine& l) {
        if (l.level == Engine::LogLevel::Warning) warnings.push_back(l.text);
    });
    auto doc = nlohmann::json::parse(R"({"a": 1, "b": 2, "c": 3})");
    struct Case {
        const char* what;
        std::function<void(Engine::JsonReader&)> read;
    } cases[] = {
        {"copied before any ask, read through the copy",
         [](Engine::JsonReader& r) {
             // The copy is made while nothing has been asked for yet, so the sharing must already
             // exist at that point and not start with the first ask.
             Engine::JsonReader copy = r;
             int v = 0;
             copy.Field("a", v);
             r.Field("b", v);
         }},
        {"assigned after an ask",
         [](Engine::JsonReader& r) {
             int v = 0;
             r.Field("a", v);
             Engine::JsonReader other(r);
             // Copy construction comes first so that this line runs the assignment operator, a
             // separate path that must share the record too.
             other = r;
             other.Field("b", v);
         }},
    };
    for (const Case& c : cases) {
        warnings.clear();
        // A new reader for each case starts with no member marked as asked for.
        Engine::JsonReader r(doc, "doc");
        c.read(r);
        // Called on the original reader, so "a" or "b" would be reported here if an ask made
        // through a copy were lost.
        r.WarnUnusedMembers();
        EXPECT_EQ(warnings, (std::vector<std::string>{"doc: $.c: unknown field ignored"})) << c.what;
    }
    // The checks in the loop are EXPECTs, which carry on after a failure. An ASSERT there would
    // return early and skip this restore.
    Engine::Log::SetSink(previous);
}
