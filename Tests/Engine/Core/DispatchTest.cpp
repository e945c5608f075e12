// The frame loop's per-callback lists and the cached activity: the loop visits only components
// whose type overrides a callback, yet in creation order, and activity follows every change of
// a flag or a parent at once.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"

using namespace Engine;

namespace {
std::vector<std::string>* g_log = nullptr;
void Note(const std::string& s) {
    if (g_log) g_log->push_back(s);
}

struct Idle : Component {};
struct UpdateOnly : Component {
    std::string id;
    explicit UpdateOnly(std::string i) : id(std::move(i)) {}
    void Update() override { Note(id + ".update"); }
};
struct Every : Component {
    std::string id;
    explicit Every(std::string i) : id(std::move(i)) {}
    void Start() override { Note(id + ".start"); }
    void FixedUpdate() override { Note(id + ".fixed"); }
    void Update() override { Note(id + ".update"); }
    void LateUpdate() override { Note(id + ".late"); }
};
// Overrides through a base class of its own; the most derived type declares nothing.
struct LateBase : Component {
    void LateUpdate() override { Note("base.late"); }
};
struct LateDerived : LateBase {};
class Hidden : public Component {
    void Update() override { Note("hidden.update"); }
};

static_assert(CallbacksOf<Idle>() == 0);
static_assert(CallbacksOf<UpdateOnly>() == CallsUpdate);
static_assert(CallbacksOf<Every>() == CallsAll);
static_assert(CallbacksOf<LateDerived>() == CallsLateUpdate);
static_assert((CallbacksOf<Hidden>() & CallsUpdate) != 0, "a private override still counts");

struct Dispatch : ::testing::Test {
    std::vector<std::string> log;
    Runtime rt;
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
    std::vector<std::string> Frame() {
        log.clear();
        rt.RunFrame();
        return log;
    }
};

// Adds a sibling component during its own Update, and destroys one later in the list.
struct Spawner : Component {
    Component* victim = nullptr;
    bool done = false;
    void Update() override {
        Note("spawner.update");
        if (done) return;
        done = true;
        gameObject()->AddComponent<UpdateOnly>("spawned");
        if (victim) DestroyImmediate(victim->gameObject());
    }
};
}  // namespace

TEST_F(Dispatch, CallbacksRunInCreationOrderAcrossMixedTypes) {
    for (int i = 0; i < 50; ++i) GameObject::Create("idle")->AddComponent<Idle>();
    GameObject::Create("a")->AddComponent<Every>("a");
    GameObject::Create("idle")->AddComponent<Idle>();
    GameObject::Create("b")->AddComponent<UpdateOnly>("b");
    GameObject::Create("c")->AddComponent<LateDerived>();
    GameObject::Create("d")->AddComponent<Every>("d");
    // Made with plain new: the loop cannot see its type and calls it for everything.
    GameObject::Create("h")->AddComponent(std::unique_ptr<Component>(new Hidden()));
    // Frame 1 at 30 fps carries one fixed step: starts run before it.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"a.start", "d.start", "a.fixed", "d.fixed", "a.update", "b.update",
                                                 "d.update", "hidden.update", "a.late", "base.late", "d.late"}));
}

TEST_F(Dispatch, ComponentsAddedOrDestroyedDuringAPassFollowTheOldRules) {
    auto* spawner = GameObject::Create("s")->AddComponent<Spawner>();
    auto* later = GameObject::Create("later")->AddComponent<UpdateOnly>("later");
    spawner->victim = later;
    // The new component waits for the next frame; the destroyed one is not called.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"spawner.update"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"spawner.update", "spawned.update"}));
    EXPECT_EQ(rt.AllObjects().size(), 1u);
}

TEST_F(Dispatch, InactiveComponentsStartOnceTheyAreActivated) {
    auto* parent = GameObject::Create("p");
    auto* child = GameObject::Create("c", parent->transform());
    child->AddComponent<Every>("c");
    parent->SetActive(false);
    EXPECT_EQ(Frame(), (std::vector<std::string>{}));
    parent->SetActive(true);
    // Frame 2 carries two fixed steps.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"c.start", "c.fixed", "c.fixed", "c.update", "c.late"}));
    child->GetComponent<Every>()->SetEnabled(false);
    EXPECT_EQ(Frame(), (std::vector<std::string>{}));
}

TEST_F(Dispatch, UntimedDestroyLeavesNoEmptySlots) {
    std::vector<GameObject*> objects;
    for (int i = 0; i < 10; ++i) {
        objects.push_back(GameObject::Create("o" + std::to_string(i)));
        objects.back()->AddComponent<UpdateOnly>(std::to_string(i));
    }
    for (int i = 0; i < 10; i += 2) DestroyImmediate(objects[static_cast<size_t>(i)]);
    ASSERT_EQ(rt.AllObjects().size(), 5u);
    for (auto& o : rt.AllObjects()) EXPECT_NE(o, nullptr);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"1.update", "3.update", "5.update", "7.update", "9.update"}));
}

// Removals in any order, deferred and at once, keep creation order and leave every object
// removable by its own slot afterwards.
TEST_F(Dispatch, RemovalsInAnyOrderKeepCreationOrder) {
    std::vector<GameObject*> objects;
    for (int i = 0; i < 12; ++i) {
        objects.push_back(GameObject::Create(std::to_string(i)));
        objects.back()->AddComponent<UpdateOnly>(std::to_string(i));
    }
    auto names = [&] {
        std::string out;
        for (auto& o : rt.AllObjects()) out += (o ? o->name() : std::string("null")) + " ";
        return out;
    };
    Destroy(objects[7]);
    Destroy(objects[2]);
    Frame();
    EXPECT_EQ(names(), "0 1 3 4 5 6 8 9 10 11 ");
    DestroyImmediate(objects[9]);
    DestroyImmediate(objects[0]);
    EXPECT_EQ(names(), "1 3 4 5 6 8 10 11 ");
    Destroy(objects[11]);
    Destroy(objects[3]);
    Destroy(objects[10]);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"1.update", "3.update", "4.update", "5.update", "6.update", "8.update",
                                                 "10.update", "11.update"}));
    EXPECT_EQ(names(), "1 4 5 6 8 ");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"1.update", "4.update", "5.update", "6.update", "8.update"}));
    for (int i : {8, 1, 5, 4, 6}) DestroyImmediate(objects[static_cast<size_t>(i)]);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(Frame(), (std::vector<std::string>{}));
}

namespace {
// Notes what it sees of its own and its parent's activity when enabled or disabled.
struct Witness : Component {
    std::string id;
    Handle<GameObject> other;  // may go first at teardown
    explicit Witness(std::string i) : id(std::move(i)) {}
    void OnEnable() override { Note(id + ".enable other=" + (other && other->activeInHierarchy() ? "on" : "off")); }
    void OnDisable() override { Note(id + ".disable other=" + (other && other->activeInHierarchy() ? "on" : "off")); }
};
}  // namespace

TEST_F(Dispatch, CachedActivityFollowsFlagsAndParents) {
    auto* root = GameObject::Create("root");
    auto* mid = GameObject::Create("mid", root->transform());
    auto* leaf = GameObject::Create("leaf", mid->transform());
    auto* off = GameObject::Create("off");
    off->SetActive(false);

    struct Case {
        const char* what;
        std::function<void()> change;
        bool mid, leaf;
    };
    std::vector<Case> cases = {
        {"root off", [&] { root->SetActive(false); }, false, false},
        {"leaf off under an inactive root", [&] { leaf->SetActive(false); }, false, false},
        {"root on, leaf still off", [&] { root->SetActive(true); }, true, false},
        {"leaf on", [&] { leaf->SetActive(true); }, true, true},
        {"mid moved under an inactive object", [&] { mid->transform()->SetParent(off->transform()); }, false, false},
        {"that object on", [&] { off->SetActive(true); }, true, true},
        {"mid back to a root of its own", [&] { mid->transform()->SetParent(nullptr); }, true, true},
        {"old parent off changes nothing", [&] { off->SetActive(false); }, true, true},
    };
    for (auto& c : cases) {
        c.change();
        EXPECT_EQ(mid->activeInHierarchy(), c.mid) << c.what;
        EXPECT_EQ(leaf->activeInHierarchy(), c.leaf) << c.what;
    }
}

TEST_F(Dispatch, CallbacksDuringActivationSeeTheWholeSubtreeUpdated) {
    auto* root = GameObject::Create("root");
    auto* a = GameObject::Create("a", root->transform());
    auto* b = GameObject::Create("b", root->transform());
    auto* wa = a->AddComponent<Witness>("a");
    wa->other = b;  // a later sibling: its state must already be the new one
    log.clear();
    root->SetActive(false);
    root->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"a.disable other=off", "a.enable other=on"}));
}
