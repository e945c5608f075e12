// Object lifecycle: Awake/OnEnable/Start order, activation, deferred destruction.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"

using namespace Engine;

namespace {
// Records lifecycle callbacks as text and compares the whole sequence, so a missing, repeated or
// misplaced call fails a test. Life components write through Note into the log that g_log points
// to, and the fixture sets that pointer for the length of a test body. Most tests create objects,
// run a frame to let Start or deferred destruction happen, then read the log. The lookup tests
// leave the log aside and compare the pointers that component searches return.
std::vector<std::string>* g_log = nullptr;
void Note(const std::string& s) {
    if (g_log) g_log->push_back(s);
}
struct Life : Component {
    std::string id;
    explicit Life(std::string i) : id(std::move(i)) {}
    void Awake() override { Note(id + ".awake"); }
    void OnEnable() override { Note(id + ".enable"); }
    void Start() override { Note(id + ".start"); }
    void OnDisable() override { Note(id + ".disable"); }
    void OnDestroy() override { Note(id + ".destroy"); }
};
// The order of the members matters: log is declared first, so it outlives rt. TearDown clears
// g_log before either is destroyed, so callbacks from the runtime's own shutdown are not recorded.
struct Fixture : ::testing::Test {
    std::vector<std::string> log;
    Runtime rt;
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
};
}  // namespace

// Awake and OnEnable run inside AddComponent, while Start waits for the next frame.
TEST_F(Fixture, AwakeAtCreationStartBeforeFirstUpdate) {
    auto* go = GameObject::Create("a");
    go->AddComponent<Life>("a");
    EXPECT_EQ(log, (std::vector<std::string>{"a.awake", "a.enable"}));
    rt.RunFrame();
    EXPECT_EQ(log.back(), "a.start");
}

// Awake is owed until the object is first active in the hierarchy, and here the parent's switch
// decides that. Later switches repeat only OnEnable and OnDisable. No frame runs, so Start is
// absent.
TEST_F(Fixture, InactiveObjectsAwakeOnFirstActivation) {
    auto* parent = GameObject::Create("p");
    parent->SetActive(false);
    auto* child = GameObject::Create("c", parent->transform());
    child->AddComponent<Life>("c");
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"c.awake", "c.enable"}));
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"c.awake", "c.enable", "c.disable", "c.enable"}));
}

// While the batch is open AddComponent calls nothing, which leaves time to set fields that Awake
// reads; EndBatch then makes the held-back calls.
TEST_F(Fixture, BatchDefersAwakeUntilFieldsAreWired) {
    rt.BeginBatch();
    auto* go = GameObject::Create("a");
    go->AddComponent<Life>("a");
    EXPECT_TRUE(log.empty());
    rt.EndBatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a.awake", "a.enable"}));
}

TEST_F(Fixture, DestroyIsDeferredChildrenFirstAndOnce) {
    auto* parent = GameObject::Create("p");
    parent->AddComponent<Life>("p");
    auto* child = GameObject::Create("c", parent->transform());
    child->AddComponent<Life>("c");
    // This frame gets Start out of the way, so that after the clear the log holds destruction
    // alone.
    rt.RunFrame();
    log.clear();
    Handle<GameObject> hp(parent), hc(child);
    Destroy(parent);
    // The parent is marked twice, and the child both through its parent and directly, yet each may
    // be torn down only once.
    Destroy(parent);
    Destroy(child);
    EXPECT_TRUE(hp.Alive());
    EXPECT_TRUE(parent->IsMarkedForDestroy());
    rt.RunFrame();
    EXPECT_FALSE(hp.Alive());
    EXPECT_FALSE(hc.Alive());
    EXPECT_EQ(log, (std::vector<std::string>{"c.disable", "c.destroy", "p.disable", "p.destroy"}));
}

TEST_F(Fixture, MarkedComponentsStopUpdating) {
    struct Counter : Component {
        int n = 0;
        void Update() override { ++n; }
    };
    auto* go = GameObject::Create("a");
    auto* c = go->AddComponent<Counter>();
    Handle<Counter> h(c);
    rt.RunFrame();
    // Only the component is marked; its object stays and can still be asked for components
    // afterwards.
    Destroy(c);
    rt.RunFrame();
    EXPECT_FALSE(h.Alive());
    EXPECT_EQ(go->GetComponent<Counter>(), nullptr);
}

// The marker sits on the middle object, so one search has to climb from leaf and the other descend
// from root. The flag of GetComponentInChildren says whether inactive objects count.
TEST_F(Fixture, ComponentLookupsFollowHierarchy) {
    struct Marker : Component {};
    auto* root = GameObject::Create("root");
    auto* mid = GameObject::Create("mid", root->transform());
    auto* leaf = GameObject::Create("leaf", mid->transform());
    auto* m = mid->AddComponent<Marker>();
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), m);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), m);
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(true), m);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(false), nullptr);
    EXPECT_EQ(GameObject::Find("root/mid"), nullptr);  // inactive objects are not found
}

// Lookups by a base, by an interface held beside Component (another offset) and by an unrelated
// type, asked repeatedly and in turn, as the lookups remember each type's answer.
TEST_F(Fixture, ComponentLookupsByBaseAndInterfaceStayExact) {
    struct Shape : Component { int sides = 0; };
    struct Named { virtual ~Named() = default; virtual std::string Name() const = 0; };
    // Component comes first through Shape and Named follows it, so a Named pointer into a Square
    // differs in address from its Component pointer.
    struct Square final : Shape, Named {
        Square() { sides = 4; }
        std::string Name() const override { return "square"; }
    };
    // The bases are the other way round, so here the Component part is the one that is shifted. A
    // lookup that reused one type's offset for the other would return a wrong pointer.
    struct Label final : Named, Component {
        std::string Name() const override { return "label"; }
    };
    struct Other : Component {};
    auto* go = GameObject::Create("a");
    auto* plain = go->AddComponent<Other>();
    auto* square = go->AddComponent<Square>();
    auto* label = go->AddComponent<Label>();
    // The first round finds the answers, and the later ones must get the same from what was
    // remembered, including the misses.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(go->GetComponent<Shape>(), square);
        EXPECT_EQ(go->GetComponent<Square>(), square);
        EXPECT_EQ(go->GetComponent<Label>(), label);
        EXPECT_EQ(go->GetComponent<Other>(), plain);
        std::vector<std::string> names;
        // The names come in the order the components were added; Other is not a Named and is left
        // out.
        for (Named* n : go->GetComponents<Named>()) names.push_back(n->Name());
        EXPECT_EQ(names, (std::vector<std::string>{"square", "label"}));
        EXPECT_EQ(ComponentCast<Named>(label), static_cast<Named*>(label));
        EXPECT_EQ(ComponentCast<Named>(plain), nullptr);
        EXPECT_EQ(ComponentCast<Shape>(nullptr), nullptr);
        EXPECT_EQ(ComponentCast<Component>(label), static_cast<Component*>(label));
    }
    Destroy(square);
    rt.RunFrame();
    EXPECT_EQ(go->GetComponent<Shape>(), nullptr);
    EXPECT_EQ(go->GetComponents<Named>().size(), 1u);
}

// The object is gone before EndBatch pays out the held-back Awake calls, so its entry must be
// dropped. As it was never awake, OnDisable and OnDestroy are not called either.
TEST_F(Fixture, DestroyingDuringAnOpenBatchWakesNothingThatIsGone) {
    rt.BeginBatch();
    auto* go = GameObject::Create("a");
    go->AddComponent<Life>("a");
    DestroyImmediate(go);
    rt.EndBatch();
    EXPECT_TRUE(log.empty());
}

// OnDestroy handlers that touch their own dying object: destroy a sibling component, add a
// component (subscriptions bound to the object do that), destroy a child made after the mark.
// Each goes once through OnDestroy and nothing is used after it is freed (ASan checks the rest).
TEST_F(Fixture, OnDestroyMayDestroyOrAddComponentsOfItsOwnDyingObject) {
    struct Helper : Life {
        using Life::Life;
    };
    struct Owner : Life {
        using Life::Life;
        Component* helper = nullptr;
        void OnDestroy() override {
            Life::OnDestroy();
            // This only marks the helper. Its callbacks come after this handler has returned, as
            // "late.awake" ahead of "helper.disable" in the log shows.
            Destroy(helper);
            // The new component wakes at once although its object is dying. It must then be torn
            // down in the same pass, and it gets no Start.
            gameObject()->AddComponent<Life>("late");
        }
    };
    auto* go = GameObject::Create("a");
    auto* owner = go->AddComponent<Owner>("owner");
    // The helper is added after the owner, so it is still waiting to be torn down when the owner's
    // OnDestroy marks it a second time.
    owner->helper = go->AddComponent<Helper>("helper");
    rt.RunFrame();
    log.clear();
    Destroy(go);
    rt.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"owner.disable", "owner.destroy", "late.awake", "late.enable",
                                             "helper.disable", "helper.destroy", "late.disable", "late.destroy"}));
    // A further frame would bring out anything left queued, and the object list must end up empty.
    rt.RunFrame();
    EXPECT_TRUE(rt.AllObjects().empty());
}

// A mark does not stop the parent from taking a new child, and both still get Start, because
// destruction comes later in the frame. The child is covered by its own mark and by its parent's,
// but goes once and before the parent.
TEST_F(Fixture, ChildMadeUnderAMarkedParentAndDestroyedItselfGoesOnce) {
    auto* parent = GameObject::Create("p");
    parent->AddComponent<Life>("p");
    Destroy(parent);
    auto* child = GameObject::Create("c", parent->transform());
    child->AddComponent<Life>("c");
    Destroy(child);
    rt.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"p.awake", "p.enable", "c.awake", "c.enable", "p.start", "c.start",
                                             "c.disable", "c.destroy", "p.disable", "p.destroy"}));
    EXPECT_TRUE(rt.AllObjects().empty());
}
