// The framework's shared bases: singletons, the dispose pattern and MessagePack records.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Framework/Core/BaseDisposable.h"
#include "Framework/Core/PackerObject.h"
#include "Framework/Core/SingletonClass.h"
#include "Framework/Core/SingletonComponent.h"

namespace {
// CreateInstance gives the new game object the name returned by TypeFullName.
struct Manager : QK::SingletonComponent<Manager> {
    static const char* TypeFullName() { return "Tests.Manager"; }
};
// n marks which object a test is looking at: a fresh one reads 0, a kept one still has the number
// written before.
struct Counter : QK::SingletonClass<Counter> {
    static const char* TypeFullName() { return "Tests.Counter"; }
    int n = 0;
};
}  // namespace

TEST(SingletonComponent, FirstCopyWinsAndDestroyClears) {
    Engine::Runtime rt;
    EXPECT_EQ(Manager::Instance(), nullptr);
    auto* a = Engine::GameObject::Create("a")->AddComponent<Manager>();
    auto* second = Engine::GameObject::Create("b");
    auto* b = second->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), a);
    // Each Destroy is followed by a frame before the check, so the test also holds when
    // destruction waits for the frame to run.
    Engine::Destroy(second);
    rt.RunFrame();
    EXPECT_EQ(Manager::Instance(), a);  // a second copy is neither destroyed nor made Instance
    (void)b;
    Engine::Destroy(a->gameObject());
    rt.RunFrame();
    EXPECT_EQ(Manager::Instance(), nullptr);
}

TEST(SingletonComponent, CreateInstanceIsNamedAndSurvivesSceneLoads) {
    Engine::Runtime rt;
    rt.scenes().RegisterScene("S", [] {});
    rt.scenes().LoadSceneNow("S");
    // The object is made while scene S is loaded. Loading S again would remove ordinary objects,
    // so finding the same pointer afterwards shows that it is kept across loads.
    Manager* m = Manager::CreateInstance();
    EXPECT_EQ(m->gameObject()->name(), "Tests.Manager");
    EXPECT_EQ(Manager::CreateInstance(), m);
    rt.scenes().LoadScene("S");
    rt.RunFrame();
    EXPECT_EQ(Manager::Instance(), m);
}

TEST(SingletonComponent, EachRuntimeHasItsOwnInstance) {
    auto a = std::make_unique<Engine::Runtime>();
    Manager* inA = Manager::CreateInstance();
    // The newest Runtime becomes the current one, and Instance() looks in the current one. That is
    // why A's manager seems gone until CurrentScope selects A again.
    auto b = std::make_unique<Engine::Runtime>();
    EXPECT_EQ(Manager::Instance(), nullptr);  // B's, not A's
    Manager* inB = Manager::CreateInstance();
    EXPECT_NE(inB, inA);
    {
        Engine::Runtime::CurrentScope in(*a);
        EXPECT_EQ(Manager::Instance(), inA);
    }
    a.reset();  // A's copy goes with A and leaves B's in place
    EXPECT_EQ(Manager::Instance(), inB);
}

TEST(SingletonClass, CreatedOnFirstUseAndKept) {
    // No Runtime is created here. An object left by an earlier test in the same process could
    // still exist, so the test starts by dropping it.
    Counter::ResetInstanceForTests();
    Counter::Instance()->n = 4;
    EXPECT_EQ(Counter::Instance()->n, 4);
}

TEST(SingletonClass, EachRuntimeHasItsOwnObjectThatEndsWithIt) {
    auto a = std::make_unique<Engine::Runtime>();
    Counter::Instance()->n = 1;
    {
        Engine::Runtime b;
        EXPECT_EQ(Counter::Instance()->n, 0);
        Counter::Instance()->n = 2;
        // Declared after b, so it is destroyed first: A is deselected before b ends, and A is
        // current again after the block.
        Engine::Runtime::CurrentScope in(*a);
        EXPECT_EQ(Counter::Instance()->n, 1);
    }
    EXPECT_EQ(Counter::Instance()->n, 1);
    a.reset();
    Engine::Runtime c;
    EXPECT_EQ(Counter::Instance()->n, 0);
}

// Runtimes made one after another often reuse the same memory; each still starts from nothing.
TEST(SingletonClass, ARuntimeAtAFreedRuntimesAddressStartsFresh) {
    // The manager and the 7 are left behind on purpose at the end of each round. State looked up
    // by the Runtime's address alone would show up as 7 or a non-null manager in the next round.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto rt = std::make_unique<Engine::Runtime>();
        EXPECT_EQ(Counter::Instance()->n, 0);
        Counter::Instance()->n = 7;
        EXPECT_EQ(Manager::Instance(), nullptr);
        Manager::CreateInstance();
    }
}

namespace {
// Records the order of the hooks. The list is borrowed, so it must outlive the resource; the test
// declares it first for that reason.
struct Resource : QK::BaseDisposable {
    std::vector<std::string>* log;
    explicit Resource(std::vector<std::string>* l) : log(l) {}
    void DisposeManaged() override { log->push_back("managed"); }
    void DisposeUnmanaged() override { log->push_back("unmanaged"); }
};
}  // namespace

TEST(BaseDisposable, DisposeRunsBothOnceAndTheDestructorPathOnlyUnmanaged) {
    std::vector<std::string> log;
    Resource a(&log);
    a.Dispose();
    // The second call must add nothing, so the log still has one entry of each kind.
    a.Dispose();
    EXPECT_EQ(log, (std::vector<std::string>{"managed", "unmanaged"}));
    log.clear();
    Resource b(&log);
    // Passing true takes the destructor path, which skips the managed part.
    b.Dispose(true);
    EXPECT_EQ(log, (std::vector<std::string>{"unmanaged"}));
}

namespace {
// Update notes the score without copying the record. lastScore starts at -1, so it also tells
// whether any data has arrived.
struct Record : QK::PackerObject<Record> {
    int score = 0;
    std::string name;
    Record* updatedFrom = nullptr;
    int lastScore = -1;
    void Update(const Record& data) override { lastScore = data.score; }
    // MessagePack stores these as an array by position, so their order is part of the format.
    MSGPACK_DEFINE(score, name);
};
}  // namespace

TEST(PackerObject, DataRoundTripsThroughUpdate) {
    Record r;
    r.score = 42;
    r.name = "taxi";
    auto bytes = r.Data();
    Record other;
    other.SetData(bytes);
    EXPECT_EQ(other.lastScore, 42);
    // SetData must drop bytes it cannot unpack. If it still passed a default Record to Update,
    // lastScore would become 0 instead of staying 42.
    other.SetData({'\xc1'});  // never a valid MessagePack object
    EXPECT_EQ(other.lastScore, 42);
}
