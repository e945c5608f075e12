/*
 * Tests templates: JSON text is parsed into a list of nodes with components, and Instantiate turns
 * that list into live objects. The components defined first record what they read and which
 * lifecycle calls they got, so the tests can check reference wiring, wake order, error messages,
 * nesting, cloning and scene files. Other tests count whether an instance is read from JSON or
 * copied from values read at load. The last part runs the same text through two readers and
 * demands equal templates and equal errors. The static counters and the event pointer are shared
 * by the tests, so each test that uses them sets them first.
 */
#include "Engine/Templates/Templates.h"

#include <gtest/gtest.h>

#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Tests/Engine/Assets/TempAssets.h"

using Engine::GameObject;
using Engine::TemplateFieldReader;
using Engine::TemplateRegistry;
using TestSupport::TempAssets;
namespace Templates = Engine::Templates;

namespace {

// Null means no recording. It points at a vector local to a test, so the test must set it back to
// null before that vector goes away.
std::vector<std::string>* g_events = nullptr;

// Radius is optional and stays 0 when the JSON leaves it out, which lets Driver tell a wheel whose
// fields were read from one that was merely constructed.
struct Wheel : Engine::Component, Engine::TemplateComponent {
    float radius = 0;
    int awakes = 0;
    void ReadFields(TemplateFieldReader& r) override { r.Optional("radius", radius); }
    void Awake() override {
        ++awakes;
        if (g_events) g_events->push_back("Awake Wheel " + gameObject()->name());
    }
};

// Exercises the kinds of field a reader offers: a plain value, required and optional references, a
// list of references, a template and an asset. Only speed and wheel must be present; wheel may
// still be null.
struct Driver : Engine::Component, Engine::TemplateComponent {
    float speed = 0;
    Wheel* wheel = nullptr;
    Engine::Transform* body = nullptr;
    std::vector<Engine::Handle<Wheel>> wheels;
    GameObject* self = nullptr;
    Engine::TemplateRef spawn;
    std::shared_ptr<Engine::JsonAsset> data;
    // What Awake saw.
    bool awakeSawWheel = false;
    // Starts at -1 so that an Awake that never ran cannot pass for one that saw a speed of 0.
    float awakeSpeed = -1;
    void ReadFields(TemplateFieldReader& r) override {
        r.Field("speed", speed);
        r.Ref("wheel", wheel);
        r.OptionalRef("body", body);
        r.OptionalRef("self", self);
        // The list is read only when the member exists, so a Driver without it keeps an empty
        // vector and loads without error.
        if (r.Has("wheels")) r.RefList("wheels", wheels);
        r.Template("spawn", spawn, false);
        r.Asset("data", data, false);
    }
    void Awake() override {
        // A non-null pointer shows that the reference was wired; a radius above 0 also shows that
        // the other component's fields were read before this Awake.
        awakeSawWheel = wheel != nullptr && wheel->radius > 0;
        awakeSpeed = speed;
        if (g_events) g_events->push_back("Awake Driver " + gameObject()->name());
    }
};

// Registered with a separate reader function (no mix-in).
struct Counter : Engine::Component {
    int start = 0;
    int awakes = 0, starts = 0, enables = 0;
    void Awake() override { ++awakes; }
    void Start() override { ++starts; }
    void OnEnable() override { ++enables; }
};

// Takes copies: counts its reads and copies. Reads a reference or asks whether it is checking
// only when its fields say so.
struct Paint : Engine::Component {
    // Static, so the counts add up over all Paint objects and over tests. Reset both just before
    // the step being measured.
    static inline int reads = 0, copies = 0;
    float shade = 0;
    std::shared_ptr<Engine::JsonAsset> data;
    GameObject* target = nullptr;
};

// Counts each call, including those made while a template is parsed, which is why the tests reset
// the counter after parsing.
void ReadPaint(TemplateFieldReader& r, Paint& p) {
    ++Paint::reads;
    r.Optional("shade", p.shade);
    r.Asset("data", p.data, false);
    if (r.Has("target")) r.Ref("target", p.target);
    bool asks = false;
    r.Optional("asksChecking", asks);
    // Only a checking read changes shade to -1. If values from such a read were copied into an
    // instance, the test would find -1 where it expects 0.5.
    if (asks && r.checking()) p.shade = -1;
}

void RegisterTestComponents() {
    // Paint is the one type here registered with a copy function as well as a reader. That gives
    // Instantiate the choice between copying and reading that the counters make visible.
    TemplateRegistry::Register<Paint>("Test.Paint", std::function<void(TemplateFieldReader&, Paint&)>(ReadPaint),
                                      std::function<void(const Paint&, Paint&, const nlohmann::json&)>(
                                          [](const Paint& from, Paint& to, const nlohmann::json&) {
                                              // Target is left out on purpose of the copy: a
                                              // component that reads a reference is read again for
                                              // each instance, so this function is not used for
                                              // it.
                                              ++Paint::copies;
                                              to.shade = from.shade;
                                              to.data = from.data;
                                          }));
    TemplateRegistry::Register<Wheel>("Test.Wheel");
    TemplateRegistry::Register<Driver>("Test.Driver");
    TemplateRegistry::Register<Counter>("Test.Counter",
                                        [](TemplateFieldReader& r, Counter& c) { r.Optional("start", c.start); });
}

// Collects error lines for as long as it lives and puts the earlier sink back at the end. Lines
// are not passed on to that sink meanwhile. The sink holds a pointer to this object, so it must
// not be copied or moved while installed.
struct LogCapture {
    std::vector<std::string> errors;
    Engine::Log::Sink previous;
    LogCapture() {
        previous = Engine::Log::SetSink([this](const Engine::LogLine& l) {
            if (l.level == Engine::LogLevel::Error) errors.push_back(l.text);
        });
    }
    ~LogCapture() { Engine::Log::SetSink(previous); }
};

// Members are destroyed in reverse order, so the runtime goes first and the temporary assets
// outlast it. SetUp runs once both exist, which lets the registration happen with the runtime in
// place.
class TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestComponents(); }
    TempAssets tmp;
    Engine::Runtime rt;
};

// Mixes the spellings of a reference: "/Body/Wheel" starts at the root, "Body/Spare" at the object
// that holds the component, and "/" is the root itself. Driver sits on the root, so both kinds
// lead to the same tree. The null in the list and the inactive Spare are edge cases the tests
// below rely on.
const char* kCar = R"({
  "name": "Car", "tag": "Vehicle", "layer": 3,
  "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
  "components": [{"type": "Test.Driver", "speed": 4.5, "wheel": "/Body/Wheel", "body": "Body",
                  "self": "/", "wheels": ["/Body/Wheel", null, "Body/Spare"]}],
  "children": [
    {"name": "Body", "children": [
      {"name": "Wheel", "components": [{"type": "Test.Wheel", "radius": 0.4}]},
      {"name": "Spare", "active": false, "components": [{"type": "Test.Wheel", "radius": 0.3}, {"type": "Test.Counter"}]}
    ]}
  ]
})";

// Two copies are needed: with one, a reference that pointed into shared state or into the first
// instance would go unnoticed.
TEST_F(TemplatesTest, ReferencesAreRemappedIntoEachCopy) {
    tmp.Write("Templates/Car.json", kCar);
    std::string error;
    GameObject* a = Templates::Instantiate("Templates/Car", nullptr, &error);
    ASSERT_TRUE(a) << error;
    GameObject* b = Templates::Instantiate("Templates/Car", nullptr, &error);
    ASSERT_TRUE(b) << error;
    for (GameObject* copy : {a, b}) {
        auto* d = copy->GetComponent<Driver>();
        ASSERT_TRUE(d);
        // The expected objects are found by walking this copy's own transforms, independently of
        // what Driver was given.
        Wheel* own = copy->transform()->Find("Body/Wheel")->gameObject()->GetComponent<Wheel>();
        Wheel* spare = copy->transform()->Find("Body/Spare")->gameObject()->GetComponent<Wheel>();
        EXPECT_EQ(d->wheel, own);
        EXPECT_EQ(d->body, copy->transform()->Find("Body"));
        EXPECT_EQ(d->self, copy);
        ASSERT_EQ(d->wheels.size(), 3u);
        EXPECT_EQ(d->wheels[0].Get(), own);
        // A null entry keeps its place as a dead handle, so Spare stays at index 2 and does not
        // slide to 1.
        EXPECT_FALSE(d->wheels[1].Alive());
        EXPECT_EQ(d->wheels[2].Get(), spare);
        EXPECT_TRUE(d->awakeSawWheel) << "Awake runs after fields and references are wired";
        EXPECT_FLOAT_EQ(d->awakeSpeed, 4.5f);
    }
    EXPECT_NE(a->GetComponent<Driver>()->wheel, b->GetComponent<Driver>()->wheel);
    EXPECT_EQ(a->tag(), "Vehicle");
    EXPECT_EQ(a->layer(), 3);
    EXPECT_NEAR(a->transform()->localPosition().z, 3.0f, 1e-6);
    // Three rotation numbers are angles in degrees. The wider tolerance leaves room for rounding
    // in the conversion to and from the stored rotation.
    EXPECT_NEAR(a->transform()->localEulerAngles().y, 90.0f, 1e-3);
    EXPECT_EQ(a->transform()->localScale(), Engine::Vector3(2.0f));
}

TEST_F(TemplatesTest, AwakeRunsInCreationOrderAfterWiring) {
    tmp.Write("Templates/Car.json", kCar);
    std::vector<std::string> events;
    g_events = &events;
    GameObject* car = Templates::Instantiate("Templates/Car");
    // Reset before the assertion, since a failing ASSERT returns at once and would leave the
    // pointer aimed at a dead vector.
    g_events = nullptr;
    ASSERT_TRUE(car);
    // Spare is inactive: its wheel wakes only when activated.
    EXPECT_EQ(events, (std::vector<std::string>{"Awake Driver Car", "Awake Wheel Wheel"}));
}

TEST_F(TemplatesTest, InactiveObjectsStayInactiveUntilActivated) {
    tmp.Write("Templates/Car.json", kCar);
    GameObject* car = Templates::Instantiate("Templates/Car");
    ASSERT_TRUE(car);
    GameObject* spare = car->transform()->Find("Body/Spare")->gameObject();
    auto* counter = spare->GetComponent<Counter>();
    ASSERT_TRUE(counter);
    EXPECT_FALSE(spare->activeSelf());
    // Running frames shows that time passing does not wake an inactive object; only the activation
    // below does.
    rt.RunFrames(2);
    EXPECT_EQ(counter->awakes, 0);
    EXPECT_EQ(spare->GetComponent<Wheel>()->awakes, 0);
    // Awake and OnEnable run inside SetActive itself, while Start waits for the next frame. Hence
    // starts is still 0 here and 1 after RunFrame.
    spare->SetActive(true);
    EXPECT_EQ(counter->awakes, 1);
    EXPECT_EQ(counter->enables, 1);
    EXPECT_EQ(counter->starts, 0);
    rt.RunFrame();
    EXPECT_EQ(counter->starts, 1);
}

TEST_F(TemplatesTest, PlacedUnderParentAtLocalPose) {
    tmp.Write("Templates/Car.json", kCar);
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* car = Templates::Instantiate("Templates/Car", parent->transform());
    ASSERT_TRUE(car);
    EXPECT_EQ(car->transform()->parent(), parent->transform());
    // The template's own position is taken as local to the parent: parent x 10 plus local x 1
    // gives 11. The parent is neither rotated nor scaled, so the sum is exact enough to compare.
    EXPECT_NEAR(car->transform()->position().x, 11.0f, 1e-5);
    EXPECT_NEAR(car->transform()->localPosition().x, 1.0f, 1e-5);
}

// The object is active, so Awake runs even though the component is disabled; only OnEnable is held
// back. The fields are read all the same, so start is 7.
TEST_F(TemplatesTest, DisabledComponentGetsAwakeButNotOnEnable) {
    tmp.Write("Templates/C.json",
              R"({"name": "C", "components": [{"type": "Test.Counter", "enabled": false, "start": 7}]})");
    GameObject* c = Templates::Instantiate("Templates/C");
    ASSERT_TRUE(c);
    auto* counter = c->GetComponent<Counter>();
    EXPECT_FALSE(counter->enabled());
    EXPECT_EQ(counter->start, 7);
    EXPECT_EQ(counter->awakes, 1);
    EXPECT_EQ(counter->enables, 0);
}

TEST_F(TemplatesTest, LoadErrorsNameFileAndPath) {
    // Each case pairs a faulty template with text that must occur somewhere in the error: the
    // file, then the JSON path from "$" to the faulty member, then the reason.
    struct Case {
        const char* what;
        const char* json;
        const char* expected;
    } cases[] = {
        {"unknown type",
         R"({"name": "X", "children": [{"name": "A", "components": [{"type": "Test.Nope"}]}]})",
         "Templates/X: $.children[0].components[0].type: unknown component type \"Test.Nope\""},
        {"missing reference",
         R"({"name": "X", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/Body/Whel"}],
             "children": [{"name": "Body"}]})",
         "Templates/X: $.components[0].wheel: missing reference \"/Body/Whel\": no child \"Whel\" under \"/Body\""},
        {"reference to an object without the component",
         R"({"name": "X", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/Body"}],
             "children": [{"name": "Body"}]})",
         "Templates/X: $.components[0].wheel: missing reference: object \"/Body\" has no component of type Test.Wheel"},
        {"wrong field type",
         R"({"name": "X", "components": [{"type": "Test.Driver", "speed": "fast", "wheel": null}]})",
         "Templates/X: $.components[0].speed: expected number, got string"},
        {"required reference absent",
         R"({"name": "X", "components": [{"type": "Test.Driver", "speed": 1}]})",
         "Templates/X: $.components[0].wheel: missing required field"},
        {"node without name", R"({"children": [{"active": true}]})", "Templates/X: $.name: missing required field"},
        {"bad transform", R"({"name": "X", "transform": {"position": [1, 2]}})",
         "Templates/X: $.transform.position: expected vector3 array of 3 numbers, got 2"},
        {"missing template field target",
         R"({"name": "X", "components": [{"type": "Test.Driver", "speed": 1, "wheel": null, "spawn": "Templates/None"}]})",
         "Templates/X: $.components[0].spawn: Templates/None: asset not found"},
    };
    for (const auto& c : cases) {
        tmp.Write("Templates/X.json", c.json);
        // Every case rewrites the same file, so without this a result cached under that name could
        // answer for the new text.
        Engine::Assets::ClearCache();
        // Created anew in each round, so an error logged by one case cannot satisfy the check of
        // the next.
        LogCapture log;
        std::string error;
        EXPECT_FALSE(Templates::Instantiate("Templates/X", nullptr, &error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(log.errors.empty()) << c.what;
    }
    // Checked once after all the cases: an object left over from any of the failures would still
    // be among the roots.
    EXPECT_TRUE(rt.RootObjects().empty()) << "a failed instantiate leaves nothing behind";
}

TEST_F(TemplatesTest, NestedTemplatesAndCycles) {
    tmp.Write("Templates/Wheel.json",
              R"({"name": "Wheel", "components": [{"type": "Test.Wheel", "radius": 0.5}],
                  "children": [{"name": "Hub", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/"}]}]})");
    // The nested template's root is named Wheel in its own file but Front here, and its transform
    // is given here too. The reference "/Front" therefore has to be resolved against the new name.
    tmp.Write("Templates/Cart.json",
              R"({"name": "Cart", "components": [{"type": "Test.Driver", "speed": 2, "wheel": "/Front"}],
                  "children": [{"template": "Templates/Wheel", "name": "Front", "transform": {"position": [0, 0, 1]}}]})");
    std::string error;
    GameObject* cart = Templates::Instantiate("Templates/Cart", nullptr, &error);
    ASSERT_TRUE(cart) << error;
    auto* front = cart->transform()->Find("Front");
    ASSERT_TRUE(front);
    EXPECT_NEAR(front->localPosition().z, 1.0f, 1e-6);
    // The Wheel component comes from the nested file, so this shows that an outer reference can
    // reach into a nested template.
    EXPECT_EQ(cart->GetComponent<Driver>()->wheel, front->gameObject()->GetComponent<Wheel>());
    // "/" inside the nested template is the nested template's root.
    auto* hub = front->Find("Hub")->gameObject()->GetComponent<Driver>();
    EXPECT_EQ(hub->wheel, front->gameObject()->GetComponent<Wheel>());

    // Loading A needs B, which needs A again. The load must stop with an error instead of
    // recursing without end.
    tmp.Write("Templates/LoopA.json", R"({"name": "A", "children": [{"template": "Templates/LoopB"}]})");
    tmp.Write("Templates/LoopB.json", R"({"name": "B", "children": [{"template": "Templates/LoopA"}]})");
    LogCapture log;
    EXPECT_FALSE(Templates::Load("Templates/LoopA", &error));
    EXPECT_NE(error.find("template cycle"), std::string::npos) << error;
}

// Naming a template in a field is not nesting it. Spawner can therefore name itself without a
// cycle, unlike a child entry that does so.
TEST_F(TemplatesTest, TemplateAndAssetFields) {
    tmp.Write("DataAsset/Table.json", R"({"rows": 3})");
    tmp.Write("Templates/Spawner.json",
              R"({"name": "S", "components": [{"type": "Test.Driver", "speed": 1, "wheel": null,
                   "spawn": "Templates/Spawner", "data": "DataAsset/Table"}]})");
    std::string error;
    GameObject* s = Templates::Instantiate("Templates/Spawner", nullptr, &error);
    ASSERT_TRUE(s) << error;
    auto* d = s->GetComponent<Driver>();
    ASSERT_TRUE(d->spawn) << "a template may name itself";
    // The same object is expected, not an equal one: the field and a later Load share one cached
    // template.
    EXPECT_EQ(d->spawn.tpl, Templates::Load("Templates/Spawner"));
    ASSERT_TRUE(d->data);
    EXPECT_EQ(d->data.get(), Engine::Assets::Load<Engine::JsonAsset>("DataAsset/Table").get());
    // One more level is made by hand from the field. Instantiating does not follow spawn by
    // itself, otherwise a template naming itself would never finish.
    GameObject* child = Templates::Instantiate(d->spawn.tpl, s->transform(), &error);
    ASSERT_TRUE(child) << error;
    EXPECT_EQ(child->transform()->parent(), s->transform());
}

TEST_F(TemplatesTest, CleanFieldsAreCopiedFromWhatTheLoadReadWhileTheCacheHolds) {
    tmp.Write("DataAsset/Table.json", R"({"rows": 3})");
    struct Case {
        const char* what;
        const char* fields;
        // Whether instances should come from the copy function. A reference belongs to one
        // instance and an answer about checking differs between load and instantiation, so those
        // two cases must be read again.
        bool copied;
    } cases[] = {
        {"plain values and a cached asset", R"("shade": 0.5, "data": "DataAsset/Table")", true},
        {"a reference", R"("shade": 0.5, "target": "/")", false},
        {"a question whether it is checking", R"("shade": 0.5, "asksChecking": true)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same fields go into the root P and its child Q, so each instance holds two Paint
        // components.
        std::string json = std::string(R"({"name": "P", "components": [{"type": "Test.Paint", )") + c.fields +
                           R"(}], "children": [{"name": "Q", "components": [{"type": "Test.Paint", )" + c.fields + "}]}]}";
        std::string error;
        auto tpl = Templates::ParseText(json, "test", &error);
        ASSERT_TRUE(tpl) << error;
        // Reset after parsing, so that only the work done by the two Instantiate calls below is
        // counted.
        Paint::reads = Paint::copies = 0;
        GameObject* a = Templates::Instantiate(tpl, nullptr, &error);
        GameObject* b = Templates::Instantiate(tpl, nullptr, &error);
        ASSERT_TRUE(a && b) << error;
        // Two instances of two components make 4, and all of them must take the same way: 4 copies
        // and 0 reads, or 4 reads and 0 copies.
        EXPECT_EQ(Paint::reads, c.copied ? 0 : 4);
        EXPECT_EQ(Paint::copies, c.copied ? 4 : 0);
        for (GameObject* o : {a, b, a->transform()->Find("Q")->gameObject()}) {
            auto* p = o->GetComponent<Paint>();
            ASSERT_TRUE(p);
            EXPECT_FLOAT_EQ(p->shade, 0.5f) << "a copy has what a read gives";
            if (std::string(c.fields).find("target") != std::string::npos) {
                // "/" means the root even when the component sits on Q, so both P and Q must point
                // at the root of their own copy.
                EXPECT_EQ(p->target, o->transform()->root()->gameObject());
            }
        }
        auto* p = a->GetComponent<Paint>();
        // Only the first case names an asset. The copy must share the cached asset object, not
        // hold a duplicate.
        if (p->data) {
            EXPECT_EQ(p->data, Engine::Assets::Load<Engine::JsonAsset>("DataAsset/Table"));
        }
    }

    // Once the cache lets its objects go, copies read again and get the assets loaded anew.
    std::string error;
    auto tpl = Templates::ParseText(R"({"name": "P", "components": [{"type": "Test.Paint", "data": "DataAsset/Table"}]})",
                                    "test", &error);
    ASSERT_TRUE(tpl) << error;
    // Holding the old asset keeps its address in use, so the newly loaded one cannot land there
    // and make the inequality below fail by chance.
    auto before = Engine::Assets::Load<Engine::JsonAsset>("DataAsset/Table");
    Engine::Assets::ClearCache();
    Paint::reads = Paint::copies = 0;
    GameObject* fresh = Templates::Instantiate(tpl, nullptr, &error);
    ASSERT_TRUE(fresh) << error;
    // One component and one instance: the read at load no longer counts once the cache is cleared,
    // so exactly one new read replaces the copy.
    EXPECT_EQ(Paint::reads, 1);
    EXPECT_EQ(Paint::copies, 0);
    EXPECT_NE(fresh->GetComponent<Paint>()->data, before);
    EXPECT_EQ(fresh->GetComponent<Paint>()->data, Engine::Assets::Load<Engine::JsonAsset>("DataAsset/Table"));

    // A template loaded in another runtime reads its copies here: its assets are that runtime's.
    std::shared_ptr<const Engine::Template> elsewhere;
    {
        Engine::Runtime other;
        RegisterTestComponents();
        elsewhere = Templates::ParseText(R"({"name": "P", "components": [{"type": "Test.Paint", "shade": 2}]})", "test", &error);
        ASSERT_TRUE(elsewhere) << error;
    }
    Paint::reads = Paint::copies = 0;
    // Shade is a plain value with no reference and no asset, so the fields themselves give no
    // cause to read again; the change of runtime does.
    ASSERT_TRUE(Templates::Instantiate(elsewhere, nullptr, &error)) << error;
    EXPECT_EQ(Paint::reads, 1);
    EXPECT_EQ(Paint::copies, 0);
}

TEST_F(TemplatesTest, CloneOfAnInstantiatedRoot) {
    tmp.Write("Templates/Car.json", kCar);
    GameObject* a = Templates::Instantiate("Templates/Car");
    ASSERT_TRUE(a);
    a->SetName("Renamed");
    a->transform()->SetLocalPosition({5, 5, 5});
    // Cloning a live root takes over the name and position set since it was made, yet its
    // references must point into the new copy, as the Driver check shows.
    GameObject* b = Templates::Instantiate(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name(), "Renamed");
    EXPECT_EQ(b->transform()->localPosition(), Engine::Vector3(5, 5, 5));
    EXPECT_EQ(b->GetComponent<Driver>()->wheel, b->transform()->Find("Body/Wheel")->gameObject()->GetComponent<Wheel>());
    GameObject* c = Templates::Instantiate(b);
    EXPECT_TRUE(c) << "a copy can be copied again";

    LogCapture log;
    std::string error;
    // An object built by hand has no template behind it to copy from, so the call must fail with a
    // message.
    EXPECT_FALSE(Templates::Instantiate(GameObject::Create("Plain"), nullptr, &error));
    EXPECT_NE(error.find("was not made by Instantiate"), std::string::npos) << error;
}

// In a file with a list of objects, the first part of an absolute path names one of the roots.
// That is how Controller reaches W1, which is its sibling and not its child.
TEST_F(TemplatesTest, SceneFileInstantiatesEveryRootWithCrossReferences) {
    tmp.Write("Templates/Wheel.json", R"({"name": "Wheel", "components": [{"type": "Test.Wheel", "radius": 1}]})");
    tmp.Write("Scenes/Game.json",
              R"({"objects": [
                   {"template": "Templates/Wheel", "name": "W1"},
                   {"name": "Controller", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/W1"}]}
                 ]})");
    Templates::RegisterSceneFile(rt.scenes(), "Game", "Scenes/Game");
    // Loads at once, without waiting for a frame, so the objects can be looked up on the next
    // line.
    rt.scenes().LoadSceneNow("Game");
    GameObject* controller = GameObject::Find("Controller");
    GameObject* w1 = GameObject::Find("W1");
    ASSERT_TRUE(controller);
    ASSERT_TRUE(w1);
    EXPECT_EQ(controller->GetComponent<Driver>()->wheel, w1->GetComponent<Wheel>());
    EXPECT_EQ(rt.scenes().ActiveSceneName(), "Game");
}

TEST_F(TemplatesTest, ParseFromMemory) {
    std::string error;
    auto tpl = Templates::Parse(nlohmann::json::parse(R"({"name": "M", "children": [{"name": "A"}, {"name": "B"}]})"),
                                "memory", &error);
    ASSERT_TRUE(tpl) << error;
    // Nodes are numbered parents first in file order: M is 0, A is 1 and B is 2. A path that leads
    // nowhere gives -1.
    EXPECT_EQ(tpl->FindNode("/B"), 2);
    EXPECT_EQ(tpl->FindNode("/C"), -1);
    GameObject* m = Templates::Instantiate(tpl);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->transform()->childCount(), 2u);
    EXPECT_EQ(m->transform()->GetChild(1)->gameObject()->name(), "B");
}

}  // namespace

namespace {

// The text reader (Load, ParseText) and the document reader (Parse of a parsed document) must
// build the same template and report the same errors; the text reader shares one document among
// components spelled alike and leaves any text it does not take to the document reader.
std::shared_ptr<const Engine::Template> ByDocument(std::string_view text, std::string* error) {
    // Drops a UTF-8 byte-order mark before parsing. For a text shorter than three bytes substr
    // returns what there is, so the comparison is merely false.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Both readers get the same source name, since it becomes part of the messages that are
    // compared. A failed parse has filled in the error already, so the null result needs no
    // message of its own.
    auto json = Engine::ParseJson(text, "Templates/X", error);
    return json ? Templates::Parse(std::move(*json), "Templates/X", error) : nullptr;
}

// Compares node by node. The size checks are ASSERTs because the loops index both lists by the
// first one's length; a failing one leaves this helper only, not the test that called it.
void ExpectSameTemplate(const Engine::Template& a, const Engine::Template& b, const std::string& what) {
    ASSERT_EQ(a.nodes().size(), b.nodes().size()) << what;
    EXPECT_EQ(a.multiRoot(), b.multiRoot()) << what;
    for (std::size_t i = 0; i < a.nodes().size(); ++i) {
        const auto& n = a.nodes()[i];
        const auto& m = b.nodes()[i];
        const std::string at = what + ", node " + std::to_string(i);
        EXPECT_EQ(n.name, m.name) << at;
        EXPECT_EQ(n.tag, m.tag) << at;
        EXPECT_EQ(n.active, m.active) << at;
        EXPECT_EQ(n.layer, m.layer) << at;
        EXPECT_EQ(n.position, m.position) << at;
        EXPECT_EQ(n.rotation, m.rotation) << at;
        EXPECT_EQ(n.scale, m.scale) << at;
        EXPECT_EQ(n.parent, m.parent) << at;
        EXPECT_EQ(n.children, m.children) << at;
        EXPECT_EQ(n.path, m.path) << at;
        EXPECT_EQ(n.source, m.source) << at;
        ASSERT_EQ(n.components.size(), m.components.size()) << at;
        for (std::size_t k = 0; k < n.components.size(); ++k) {
            const auto& c = n.components[k];
            const auto& d = m.components[k];
            EXPECT_EQ(c.type->name, d.type->name) << at;
            EXPECT_EQ(c.enabled, d.enabled) << at;
            // Compared by content: the readers may keep separate documents as long as these say
            // the same.
            EXPECT_EQ(*c.json, *d.json) << at;
            EXPECT_EQ(c.path, d.path) << at;
            EXPECT_EQ(c.source, d.source) << at;
            EXPECT_EQ(c.scopeRoot, d.scopeRoot) << at;
        }
    }
}

TEST_F(TemplatesTest, TextReaderBuildsWhatTheDocumentReaderBuilds) {
    tmp.Write("Templates/Wheel.json", R"({"name": "Wheel", "components": [{"type": "Test.Wheel", "radius": 0.5}],
        "children": [{"name": "Hub", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/"}]}]})");
    std::string many = R"({"name": "Street", "children": [)";
    // Builds 50 lamps that differ in position. The Wheel text is the same for all, while the
    // Counter text takes three forms, with start 0, 1 or 2.
    for (int i = 0; i < 50; ++i) {
        many += std::string(i ? "," : "") + R"({"name": "Lamp", "transform": {"position": [)" + std::to_string(i) +
                R"(, 0, 0]}, "components": [{"type": "Test.Wheel", "radius": 0.25}, {"type": "Test.Counter", "start": )" +
                std::to_string(i % 3) + "}]}";
    }
    many += "]}";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"references, layers, inactive children", kCar},
        {"a nested template with overrides",
         R"({"name": "Cart", "components": [{"type": "Test.Driver", "speed": 2, "wheel": "/Front"}],
             "children": [{"template": "Templates/Wheel", "name": "Front", "tag": "Part", "active": false,
                           "transform": {"position": [0, 0, 1]}, "components": [{"type": "Test.Counter"}]}]})"},
        {"several roots",
         R"({"name": "Scene", "objects": [{"template": "Templates/Wheel", "name": "W1"},
             {"name": "Controller", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/W1"}]}]})"},
        {"numbers in every spelling",
         R"({"name": "N", "transform": {"position": [-0, 1e2, -1.5E-1], "rotation": [0, 0, 0.7071068, 0.7071068],
             "scale": [0.1, 3, 1.0000001]}, "children": [{"name": "E", "transform": {"rotation": [12.5, -90, 450]}}]})"},
        {"vectors as objects", R"({"name": "O", "transform": {"position": {"x": 1, "y": 2, "z": 3},
             "rotation": {"x": 0, "y": 90, "z": 0}}})"},
        {"nulls stand for absent members",
         R"({"name": "Z", "tag": null, "active": null, "layer": null, "transform": null,
             "children": [{"name": "C", "transform": {"position": null}}]})"},
        {"a byte-order mark and odd spacing", "\xEF\xBB\xBF{ \"name\" :\"B\",\n\t\"children\":[ {\"name\":\"C\"} ] }\r\n"},
        {"a name outside ASCII", R"({"name": "タクシー", "children": [{"name": "Esc\"aped\\"}]})"},
        {"an unknown member", R"({"name": "U", "colour": 3})"},
        {"a repeated member", R"({"name": "R", "name": "S"})"},
        {"a component repeated fifty times", many},
    };
    for (const auto& c : cases) {
        // Keeps nested templates loaded for an earlier case from being reused in this one.
        Engine::Assets::ClearCache();
        std::string fastError, slowError;
        auto fast = Templates::ParseText(c.text, "Templates/X", &fastError);
        auto slow = ByDocument(c.text, &slowError);
        // Both must be present before they are dereferenced below; two readers failing alike would
        // not count as agreement here.
        ASSERT_TRUE(fast) << c.what << ": " << fastError;
        ASSERT_TRUE(slow) << c.what << ": " << slowError;
        ExpectSameTemplate(*fast, *slow, c.what);
    }
    // Read from the text, components spelled alike share one document.
    auto street = Templates::ParseText(many, "Templates/X");
    ASSERT_TRUE(street);
    // Compares the pointers, so it tests sharing and not just equal content. Node 0 is the street,
    // so lamp i is node i + 1, and nodes 1 and 50 are the first and last lamps.
    EXPECT_EQ(street->nodes()[1].components[0].json, street->nodes()[50].components[0].json);
    // Node 4 is lamp 3, and 3 % 3 gives start 0 as for lamp 0, so the document is shared. Node 2
    // is lamp 1 with start 1, so it needs its own.
    EXPECT_EQ(street->nodes()[1].components[1].json, street->nodes()[4].components[1].json);
    EXPECT_NE(street->nodes()[1].components[1].json, street->nodes()[2].components[1].json);
}

TEST_F(TemplatesTest, TextReaderReportsWhatTheDocumentReaderReports) {
    // Two roots in one file, for the case that tries to nest it as a single child.
    tmp.Write("Templates/Scene.json", R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"unknown type", R"({"name": "X", "children": [{"name": "A", "components": [{"type": "Test.Nope"}]}]})"},
        {"wrong field type", R"({"name": "X", "components": [{"type": "Test.Driver", "speed": "fast", "wheel": null}]})"},
        {"missing reference", R"({"name": "X", "components": [{"type": "Test.Driver", "speed": 1, "wheel": "/Nope"}]})"},
        {"node without name", R"({"name": "X", "children": [{"active": true}]})"},
        {"short vector", R"({"name": "X", "transform": {"position": [1, 2]}})"},
        {"fractional layer", R"({"name": "X", "layer": 1.5})"},
        {"enabled not a boolean", R"({"name": "X", "components": [{"type": "Test.Wheel", "enabled": 1}]})"},
        {"malformed text", "{\"name\": \"X\",\n \"children\": [}"},
        {"trailing text", R"({"name": "X"} {"name": "Y"})"},
        {"missing nested template", R"({"name": "X", "children": [{"template": "Templates/None"}]})"},
        {"nested file of several roots", R"({"name": "X", "children": [{"template": "Templates/Scene"}]})"},
        {"components not a list", R"({"name": "X", "components": {"type": "Test.Wheel"}})"},
    };
    for (const auto& c : cases) {
        Engine::Assets::ClearCache();
        // Takes in the errors these cases provoke so that they do not reach the usual log; the
        // list itself is not checked.
        LogCapture log;
        std::string fastError, slowError;
        EXPECT_FALSE(Templates::ParseText(c.text, "Templates/X", &fastError)) << c.what;
        EXPECT_FALSE(ByDocument(c.text, &slowError)) << c.what;
        // Without this, two readers that both failed silently would pass the comparison below with
        // two empty strings.
        EXPECT_FALSE(fastError.empty()) << c.what;
        EXPECT_EQ(fastError, slowError) << c.what;
    }
}

}  // namespace
