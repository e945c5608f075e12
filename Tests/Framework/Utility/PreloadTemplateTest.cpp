// The self-templated pool: pre-made copies, reuse, growth, destroyed copies, release after the
// parent is gone, and unloading.
#include <gtest/gtest.h>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Framework/Utility/PreloadTemplate.h"
#include "Tests/Engine/Assets/TempAssets.h"
#include "Tests/Support/LogCapture.h"

namespace {

// A minimal poolable component: it passes itself to PreloadTemplate as the template argument, so
// the pool hands out PooledLabel pointers. The awake counter shows whether a copy was made anew or
// reused.
struct PooledLabel : QK::PreloadTemplate<PooledLabel>, Engine::TemplateComponent {
    int awakes = 0;
    void Awake() override { ++awakes; }
    void ReadFields(Engine::TemplateFieldReader&) override {}
};

class PreloadTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The type must be registered before Instantiate reads its name from the template.
        Engine::TemplateRegistry::Register<PooledLabel>("Test.Pool.PooledLabel");
        assets.Write("Templates/Label.json",
                     R"({"name": "Label", "components": [{"type": "Test.Pool.PooledLabel"}], "children": [{"name": "Text"}]})");
        std::string error;
        // The pool is itself an object made from a template, because copies cannot be made of an
        // object built in code.
        Engine::GameObject* o = Engine::Templates::Instantiate("Templates/Label", nullptr, &error);
        ASSERT_TRUE(o) << error;
        pool = o->GetComponent<PooledLabel>();
        parent = Engine::GameObject::Create("Parent")->transform();
    }
    TestSupport::TempAssets assets;
    Engine::Runtime rt;
    PooledLabel* pool = nullptr;
    Engine::Transform* parent = nullptr;
};

TEST_F(PreloadTemplateTest, LoadMakesCopiesUnderTheParentActiveOnlyWhenInUse) {
    // The two calls add up: entries 0 to 2 are idle and entry 3 is in use, which is the i == 3 in
    // the checks below.
    pool->Load(parent, 3);
    pool->Load(parent, 1, true);
    ASSERT_EQ(pool->LoadedLists().size(), 4u);
    EXPECT_EQ(parent->childCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        PooledLabel* copy = pool->LoadedLists()[i].copy.Get();
        ASSERT_TRUE(copy);
        // Origin leads a copy back to its pool, whereas the template itself has none, as checked
        // after the loop.
        EXPECT_EQ(copy->Origin(), pool);
        EXPECT_EQ(copy->transform()->parent(), parent);
        EXPECT_EQ(copy->gameObject()->activeSelf(), i == 3);
        EXPECT_EQ(pool->LoadedLists()[i].isUsing, i == 3);
        EXPECT_TRUE(copy->transform()->Find("Text")) << "the whole object is copied";
    }
    EXPECT_EQ(pool->Origin(), nullptr);
    EXPECT_EQ(pool->ParentObj(), parent);
}

TEST_F(PreloadTemplateTest, ReleasedCopiesAreLentAgainAndThePoolGrowsWhenAllAreOut) {
    pool->Load(parent, 1);
    PooledLabel* a = pool->GetTemplate();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->gameObject()->activeSelf());
    EXPECT_TRUE(pool->LoadedLists()[0].isUsing);

    PooledLabel* b = pool->GetTemplate();  // none idle: a new copy at the scene root
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    // The pool already held one entry, and the new copy carries the number 1.
    EXPECT_EQ(b->gameObject()->name(), "PooledLabel(1)");
    EXPECT_EQ(b->transform()->parent(), nullptr);
    EXPECT_EQ(b->Origin(), pool);
    EXPECT_EQ(pool->LoadedLists().size(), 2u);

    // Moved away first, so that the return to the pool's parent on Release can be seen.
    a->transform()->SetParent(nullptr);
    a->Release();
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_EQ(a->transform()->parent(), parent) << "back under the pool's parent";
    EXPECT_FALSE(pool->LoadedLists()[0].isUsing);
    EXPECT_EQ(pool->GetTemplate(), a) << "an idle copy is reused before a new one is made";
    EXPECT_EQ(pool->LoadedLists().size(), 2u);

    // `a` is still lent out, so `b` is the one idle copy and the next two requests must both get
    // it.
    b->Release();
    Engine::Transform* holder = Engine::GameObject::Create("Holder")->transform();
    PooledLabel* c = pool->GetTemplate(holder);
    EXPECT_EQ(c, b);
    EXPECT_EQ(c->transform()->parent(), holder);
    c->Release();
    PooledLabel* d = pool->GetTemplate(Engine::Vector3(1, 2, 3), Engine::IdentityRotation());
    EXPECT_EQ(d->transform()->position(), Engine::Vector3(1, 2, 3));
    // `a` was released and lent a second time by now, yet it was awakened once.
    EXPECT_EQ(a->awakes, 1) << "a copy is made once and then only switched on and off";
}

TEST_F(PreloadTemplateTest, DestroyedCopiesAreDroppedFromThePool) {
    pool->Load(parent, 2);
    PooledLabel* second = pool->LoadedLists()[1].copy.Get();
    // Destroy takes effect with the frame, so the entry is still in the list when GetTemplate runs
    // and has to be passed over.
    Engine::Destroy(pool->LoadedLists()[0].copy->gameObject());
    EXPECT_EQ(pool->GetTemplate(), second) << "a copy marked for destruction is never lent";
    rt.RunFrames(1);
    EXPECT_EQ(pool->LoadedLists().size(), 1u);
    pool->Release(nullptr);  // nothing to release
    // This copy is still lent out when it is destroyed. Its entry is therefore not dropped, and
    // the fresh copy brings the list to two.
    Engine::Destroy(second->gameObject());
    rt.RunFrames(1);
    PooledLabel* fresh = pool->GetTemplate();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(pool->LoadedLists().size(), 2u) << "the destroyed in-use entry stays until it is idle";
}

TEST_F(PreloadTemplateTest, ACopyReleasedAfterItsParentIsGoneStaysOutAndInUse) {
    pool->Load(parent, 1);
    // The cast selects the overload that takes a parent. A null parent puts the copy at the scene
    // root, so destroying the pool's parent does not take the copy with it.
    PooledLabel* copy = pool->GetTemplate(static_cast<Engine::Transform*>(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->transform()->parent(), nullptr);
    Engine::Destroy(parent->gameObject());
    rt.RunFrames(1);
    // With the pool's parent destroyed there is no place to return to, so Release leaves the copy
    // active and marked as in use.
    copy->Release();
    EXPECT_TRUE(copy->gameObject()->activeSelf());
    EXPECT_TRUE(pool->LoadedLists()[0].isUsing);
    EXPECT_EQ(pool->ParentObj(), nullptr);

    // Without a parent ever set, released copies go to the scene root.
    Engine::GameObject* other = Engine::Templates::Instantiate("Templates/Label");
    auto* loose = other->GetComponent<PooledLabel>();
    // Loading without a parent differs from losing one: here Release does work and puts the copy
    // at the scene root.
    loose->Load(2);
    PooledLabel* out = loose->GetTemplate(Engine::GameObject::Create("Somewhere")->transform());
    out->Release();
    EXPECT_FALSE(out->gameObject()->activeSelf());
    EXPECT_EQ(out->transform()->parent(), nullptr);
}

TEST_F(PreloadTemplateTest, UnloadAllDestroysEveryCopy) {
    pool->Load(parent, 2);
    PooledLabel* lent = pool->GetTemplate();
    // The lent copy is about to be destroyed, so it is watched through a handle and not through
    // the raw pointer.
    Engine::Handle<PooledLabel> lentHandle(lent);
    pool->UnloadAll();
    // The list is empty at once, but the objects themselves are gone only after the next frame.
    EXPECT_TRUE(pool->LoadedLists().empty());
    rt.RunFrames(1);
    EXPECT_FALSE(lentHandle.Alive());
    EXPECT_EQ(parent->childCount(), 0u);
    EXPECT_TRUE(pool->gameObject()) << "the template itself stays";
}

TEST_F(PreloadTemplateTest, AnObjectMadeInCodeCannotBeCopied) {
    TestSupport::LogCapture log;
    // Built with Create and AddComponent, so there is no template to copy from: GetTemplate gives
    // null and Load adds no entry.
    auto* made = Engine::GameObject::Create("Made")->AddComponent<PooledLabel>();
    EXPECT_EQ(made->GetTemplate(), nullptr);
    made->Load(parent, 2);
    EXPECT_TRUE(made->LoadedLists().empty());
    bool named = false;
    // Searches all captured errors, so the check depends neither on their order nor on their
    // number.
    for (const auto& e : log.errors) named = named || e.find("PreloadTemplate: cannot copy 'Made'") != std::string::npos;
    EXPECT_TRUE(named) << "the pool says which template it could not copy";
}

}  // namespace
