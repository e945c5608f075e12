// Resource handles and loader combinators: release-once handles, reference counting, caching,
// routing by name, and the sources (built-in resources, the asset loader, a loaded bundle, bundles
// from a URL root on a local server).
#include <gtest/gtest.h>

#include "BundleTestSupport.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/ResourceSources.h"

using namespace QK::AssetBundle;
using namespace BundleTest;

namespace {

// A source that counts what it loads and releases; names starting with "missing" do not exist.
// Asynchronous loads complete when Complete() is called, so tests can overlap them.
struct CountingSource : IResourceLoader<std::string> {
    // A name is counted when a resource is really made or released; a missing name leaves both
    // maps untouched.
    std::map<std::string, int> loads, releases;
    // Holds the subscribers whose answers are held back, in the order they subscribed.
    std::vector<std::pair<std::string, Engine::Rx::ObserverPtr<ResourceHandle<std::string>>>> waiting;
    bool completeAtOnce = true;

    // The common core of both kinds of load. The release action writes to this object's counters,
    // so the source must outlive the handles it gave out.
    ResourceHandle<std::string> Make(const std::string& name) {
        if (name.rfind("missing", 0) == 0) return nullptr;
        ++loads[name];
        auto value = std::make_shared<std::string>("value of " + name);
        return DisposableResource::Create<std::string>([this, name] { ++releases[name]; }, [value] { return value; });
    }
    HandleStream<std::string> LoadAsync(const std::string& name) override {
        // The work happens on Subscribe and not on LoadAsync, so a stream nobody subscribes to
        // loads nothing and is not counted.
        return HandleStream<std::string>([this, name](Engine::Rx::ObserverPtr<ResourceHandle<std::string>> down) {
            if (completeAtOnce) {
                down->Next(Make(name));
                down->Completed();
            } else {
                waiting.emplace_back(name, down);
            }
            // Disposing the subscription does nothing: a waiting subscriber stays in the list and
            // is still answered.
            return Engine::Rx::MakeDisposable(nullptr);
        });
    }
    // Ignores completeAtOnce, so a direct load is answered at once even while asynchronous ones
    // are held back.
    ResourceHandle<std::string> Load(const std::string& name) override { return Make(name); }
    void Complete() {
        // The list is moved out first, so a load started by one of these callbacks joins a new
        // list and does not disturb the loop. The clear puts the moved-from vector into a known
        // state.
        auto w = std::move(waiting);
        waiting.clear();
        for (auto& [name, down] : w) {
            down->Next(Make(name));
            down->Completed();
        }
    }
};

template <class T>
ResourceHandle<T> First(HandleStream<T> stream) {
    // Use this for streams that answer during Subscribe. The callback writes to a local variable,
    // so an answer after the return would have nowhere to go. A stream that has not answered
    // yields null.
    ResourceHandle<T> out;
    stream.Subscribe([&](const ResourceHandle<T>& h) { out = h; });
    return out;
}
template <class T>
std::vector<ResourceHandle<T>> FirstList(HandleListStream<T> stream) {
    // The same precondition holds as for First: the list must arrive during Subscribe.
    std::vector<ResourceHandle<T>> out;
    stream.Subscribe([&](const std::vector<ResourceHandle<T>>& h) { out = h; });
    return out;
}
// Covers both a missing handle and a handle whose value is gone, so a disposed resource can be
// compared as text as well.
std::string V(const ResourceHandle<std::string>& h) { return h && h->Value() ? *h->Value() : "(none)"; }

}  // namespace

TEST(DisposableResourceTest, EachKindReleasesOnceOnItsFirstDisposal) {
    int actions = 0;
    auto withAction = DisposableResource::Create<int>([&] { ++actions; }, [] { return std::make_shared<int>(7); });
    EXPECT_EQ(*withAction->Value(), 7);
    withAction->Dispose();
    withAction->Dispose();
    EXPECT_EQ(actions, 1);
    // After disposal the handle no longer gives out its value, so a stale handle cannot be used by
    // mistake.
    EXPECT_EQ(withAction->Value(), nullptr);

    int disposed = 0;
    // This kind wraps a ready value and a disposable instead of two functions, but keeps the same
    // release-once rule.
    auto overValue = DisposableResource::Create<int>(Engine::Rx::MakeDisposable([&] { ++disposed; }), std::make_shared<int>(3));
    overValue->Dispose();
    overValue->Dispose();
    EXPECT_EQ(disposed, 1);

    std::vector<std::string> order;
    auto inner = DisposableResource::Create<int>([&] { order.push_back("src"); }, [] { return std::make_shared<int>(1); });
    auto plus = DisposableResource::DoOnDispose<int>(inner, [&] { order.push_back("act"); });
    EXPECT_EQ(*plus->Value(), 1);
    plus->Dispose();
    plus->Dispose();
    // The wrapped resource is released before the added action runs. The second Dispose adds
    // nothing, so the list holds two entries and not four.
    EXPECT_EQ(order, (std::vector<std::string>{"src", "act"}));

    // The cases below create and destroy a game object, which needs a running engine.
    Engine::Runtime rt;
    EXPECT_EQ(DisposableResource::CreateDestructionUponDisposal(nullptr), nullptr);
    auto* object = Engine::GameObject::Create("Spawned");
    Engine::Handle<Engine::GameObject> alive(object);
    auto destroying = DisposableResource::CreateDestructionUponDisposal(object);
    EXPECT_EQ(destroying->Value().get(), object);
    destroying->Dispose();
    // The object is checked after a frame has run, so destruction that is put off to the frame
    // counts as well.
    rt.RunFrame();
    EXPECT_FALSE(alive.Alive());
}

TEST(DisposableResourceTest, RefCountReleasesWhenThePrimaryClaimAndEveryDependentAreGone) {
    int released = 0;
    auto rc = DisposableResource::RefCount<int>(
        DisposableResource::Create<int>([&] { ++released; }, [] { return std::make_shared<int>(5); }));
    // There are now three claims: the primary one and two dependents. The resource goes when the
    // last of them is given up, in whatever order.
    auto h1 = rc->GetDisposableResource(), h2 = rc->GetDisposableResource();
    EXPECT_EQ(*h1->Value(), 5);
    rc->Dispose();  // primary claim given up; two dependents remain
    h1->Dispose();
    h1->Dispose();  // a second disposal of the same handle does not count twice
    EXPECT_EQ(released, 0);
    EXPECT_FALSE(rc->IsDisposed());
    h2->Dispose();
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(rc->IsDisposed());
    // A released resource gives out no further handles; callers must be ready for null.
    EXPECT_EQ(rc->GetDisposableResource(), nullptr);

    released = 0;
    auto once = DisposableResource::RefCount<int>(
        DisposableResource::Create<int>([&] { ++released; }, [] { return std::make_shared<int>(1); }));
    // Swaps the primary claim for a single dependent, so the caller holds one handle and nothing
    // else has to be disposed. The resource survives the swap.
    auto only = once->DisposeAndGetDisposableResouce();
    EXPECT_EQ(released, 0);
    only->Dispose();
    EXPECT_EQ(released, 1);

    released = 0;
    auto forced = DisposableResource::RefCount<int>(
        DisposableResource::Create<int>([&] { ++released; }, [] { return std::make_shared<int>(1); }));
    auto kept = forced->GetDisposableResource();
    // Releases at once although a dependent is still out. That handle then has no value, and
    // disposing it later must not release a second time.
    forced->DisposeForce();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(kept->Value(), nullptr);
    kept->Dispose();
    EXPECT_EQ(released, 1);
}

TEST(RefCountLoaderTest, TwoLoadsShareOneResourceReleasedWithTheLastHandle) {
    auto source = std::make_shared<CountingSource>();
    auto loader = ResourceLoader::ToRefCountLoader<std::string>(source);
    auto h1 = First(loader->LoadAsync("x"));
    auto h2 = First(loader->LoadAsync("x"));
    auto h3 = loader->Load("x");
    EXPECT_EQ(V(h1), "value of x");
    EXPECT_EQ(h1->Value(), h2->Value());
    EXPECT_EQ(h1->Value(), h3->Value());
    // Three handles came from one load, and the direct load joined the two asynchronous ones. The
    // handles are separate claims on the same value.
    EXPECT_EQ(source->loads["x"], 1);
    h1->Dispose();
    h3->Dispose();
    EXPECT_EQ(source->releases["x"], 0);
    // Two of the three claims are gone, so the name stays cached until h2 follows.
    EXPECT_TRUE(loader->IsCached("x"));
    h2->Dispose();
    EXPECT_EQ(source->releases["x"], 1);
    EXPECT_FALSE(loader->IsCached("x"));
    // Loaded again afresh.
    auto again = First(loader->LoadAsync("x"));
    EXPECT_EQ(source->loads["x"], 2);
    again->Dispose();
}

TEST(RefCountLoaderTest, OverlappingLoadsOfOneNameKeepOneResource) {
    auto source = std::make_shared<CountingSource>();
    // Holding back the answers lets both loads start before either has a result, so neither can
    // find the name in the cache yet.
    source->completeAtOnce = false;
    auto loader = ResourceLoader::ToRefCountLoader<std::string>(source);
    ResourceHandle<std::string> h1, h2;
    loader->LoadAsync("x").Subscribe([&](const ResourceHandle<std::string>& h) { h1 = h; });
    loader->LoadAsync("x").Subscribe([&](const ResourceHandle<std::string>& h) { h2 = h; });
    source->Complete();
    // The second arrival found the name cached: its own load was released at once.
    EXPECT_EQ(source->loads["x"], 2);
    EXPECT_EQ(source->releases["x"], 1);
    EXPECT_EQ(h1->Value(), h2->Value());
    h1->Dispose();
    h2->Dispose();
    // The total is 2: the surplus load released on arrival, and the shared resource released with
    // the last of the two handles.
    EXPECT_EQ(source->releases["x"], 2);
}

TEST(RefCountLoaderTest, UnloadAllReleasesEverythingAndOldHandlesHoldNothing) {
    auto source = std::make_shared<CountingSource>();
    auto loader = ResourceLoader::ToRefCountLoader<std::string>(source);
    auto x = First(loader->LoadAsync("x"));
    auto y = loader->Load("y");
    // Works like a forced release: it does not wait for x and y to be disposed. Both handles lose
    // their values, and disposing them later leaves the counts at 1.
    loader->UnloadAll();
    EXPECT_EQ(source->releases["x"], 1);
    EXPECT_EQ(source->releases["y"], 1);
    EXPECT_EQ(x->Value(), nullptr);
    x->Dispose();
    y->Dispose();
    EXPECT_EQ(source->releases["x"], 1);
    EXPECT_FALSE(loader->IsCached("x"));
    // Unload forgets a name without touching the resource.
    auto z = loader->Load("z");
    loader->Unload("z");
    EXPECT_FALSE(loader->IsCached("z"));
    EXPECT_EQ(source->releases["z"], 0);
    // The handle still owns its claim after the name was forgotten, so the resource is released
    // here and not leaked.
    z->Dispose();
    EXPECT_EQ(source->releases["z"], 1);
}

TEST(RefCountLoaderTest, AMissingNameYieldsNoHandleAndAWarning) {
    LogCapture log;
    auto loader = ResourceLoader::ToRefCountLoader<std::string>(std::make_shared<CountingSource>());
    bool completed = false;
    // Starts out as a real handle, so the null checked below can only have been delivered by the
    // callback.
    ResourceHandle<std::string> got = std::make_shared<detail::ValueResource<std::string>>(nullptr, nullptr);
    loader->LoadAsync("missing-one").Subscribe([&](const ResourceHandle<std::string>& h) { got = h; }, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(LogCapture::FrameworkHas("resource is not found!:missing-one"));
    EXPECT_EQ(ResourceLoader::ToRefCountLoader<std::string>(nullptr), nullptr);
}

TEST(RefCountLoaderTest, SeveralNamesComeInTheOrderAsked) {
    auto source = std::make_shared<CountingSource>();
    auto loader = ResourceLoader::ToRefCountLoader<std::string>(source);
    // This handle is kept so that y is already cached when the list is asked for. The load count
    // of 1 at the end shows that the list used it.
    auto y = loader->Load("y");
    auto list = FirstList(loader->LoadAsync(std::vector<std::string>{"x", "y", "missing", "z"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(V(list[0]), "value of x");
    EXPECT_EQ(V(list[1]), "value of y");
    // The missing name keeps its place as a null, so results still line up with the names.
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(V(list[3]), "value of z");
    EXPECT_EQ(source->loads["y"], 1);
}

TEST(IfThenElseLoaderTest, RoutesByNameAndKeepsTheOrderOfSeveralNames) {
    auto left = std::make_shared<CountingSource>(), right = std::make_shared<CountingSource>();
    auto loader = ResourceLoader::If<std::string>([](const std::string& n) { return n != "y"; }, left, right);
    auto list = FirstList(ResourceLoader::LoadAsync<std::string>(loader, {"x", "y", "z"}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(V(list[0]), "value of x");
    EXPECT_EQ(V(list[1]), "value of y");
    EXPECT_EQ(V(list[2]), "value of z");
    // Comparing whole maps also shows what was not asked: y never reached the left source, nor x
    // and z the right one.
    EXPECT_EQ(left->loads, (std::map<std::string, int>{{"x", 1}, {"z", 1}}));
    EXPECT_EQ(right->loads, (std::map<std::string, int>{{"y", 1}}));
    EXPECT_EQ(V(loader->Load("y")), "value of y");
    // The router caches nothing, so asking for the same name again loads it again.
    EXPECT_EQ(right->loads["y"], 2);
    EXPECT_EQ(V(First(loader->LoadAsync("x"))), "value of x");
    EXPECT_EQ(left->loads["x"], 2);
    // A plain loader's several names are loaded one by one and kept in order too.
    auto plain = ResourceLoader::Create<std::string>([](const std::string& n) {
        return DisposableResource::Create<std::string>(Engine::Rx::EmptyDisposable(), std::make_shared<std::string>(n));
    });
    auto names = FirstList(ResourceLoader::LoadAsync<std::string>(plain, {"c", "a", "b"}));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(V(names[0]) + V(names[1]) + V(names[2]), "cab");
    // Asking for no names gives an empty list and is not an error.
    EXPECT_TRUE(FirstList(ResourceLoader::LoadAsync<std::string>(plain, {})).empty());
}

TEST(CachedResourceLoaderTest, OneLoadPerNameSharedByConcurrentCallers) {
    auto source = std::make_shared<CountingSource>();
    source->completeAtOnce = false;
    auto loader = ResourceLoader::ToCacheLoader<std::string>(source);
    ResourceHandle<std::string> h1, h2;
    loader->LoadAsync("x").Subscribe([&](const ResourceHandle<std::string>& h) { h1 = h; });
    loader->LoadAsync("x").Subscribe([&](const ResourceHandle<std::string>& h) { h2 = h; });
    // The second caller joined the load already under way. Without that, two subscribers would be
    // waiting at the source.
    ASSERT_EQ(source->waiting.size(), 1u);
    source->Complete();
    ASSERT_TRUE(h1);
    // Unlike the reference-counting loader, both callers get the very same handle, so one disposal
    // counts for both.
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(loader->CachedCount(), 1u);
    // Later loads get the cached handle, which releases nothing.
    auto cached = First(loader->LoadAsync("x"));
    EXPECT_EQ(V(cached), "value of x");
    // A handle served from the cache is a mere view. Its holder may dispose it without taking the
    // resource from the others.
    cached->Dispose();
    EXPECT_EQ(source->releases["x"], 0);
    // The loader's caller's handle releases the resource and forgets the name.
    h1->Dispose();
    EXPECT_EQ(source->releases["x"], 1);
    EXPECT_EQ(loader->CachedCount(), 0u);
    // Nothing is stored and the answer is null. The handle passed in is disposed on the way, so y
    // is released here and does not leak.
    EXPECT_EQ(loader->Cache("", source->Make("y")), nullptr);
    EXPECT_EQ(source->releases["y"], 1);
}

TEST(CachedResourceLoaderTest, UnloadAllForgetsButReleasesNothingItself) {
    auto source = std::make_shared<CountingSource>();
    auto loader = ResourceLoader::ToCacheLoader<std::string>(source);
    auto x = loader->Load("x");
    // Repeated loads return one and the same cached handle, not a new wrapper each time.
    EXPECT_EQ(loader->Load("x"), loader->Load("x"));
    loader->UnloadAll();
    EXPECT_EQ(loader->CachedCount(), 0u);
    // The handle from the first load is the owner. Forgetting the name leaves the resource alive
    // until x is disposed.
    EXPECT_EQ(source->releases["x"], 0);
    x->Dispose();
    EXPECT_EQ(source->releases["x"], 1);
}

class ResourceSourcesTest : public ::testing::Test {
protected:
    // The two folders are set before the runtime starts. They are members, so they exist by now
    // and are removed after TearDown has cleared the settings that point to them.
    void SetUp() override {
        Engine::Assets::SetRoot(assets.path());
        AssetBundleUtil::SetPersistentDataPath(data.path());
        rt = std::make_unique<Engine::Runtime>();
    }
    // The loader goes first, while the runtime can still run a frame for work that the release put
    // off. The global paths and the configuration follow, so the next test starts clean.
    void TearDown() override {
        AssetLoader::Release();
        rt->RunFrame();
        rt.reset();
        Engine::Assets::SetRoot({});
        AssetBundleConfig::Override(nullptr);
        AssetBundleUtil::Reset();
        AssetBundleUtil::SetPersistentDataPath({});
    }
    // Waits for up to 1500 frames. The sleep lets sockets and the local server move on in real
    // time between frames.
    bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < 1500 && !done(); ++i) {
            rt->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    TempDir assets, data;
    std::unique_ptr<Engine::Runtime> rt;
};

TEST_F(ResourceSourcesTest, BuiltInResourcesUnderARootFolder) {
    WriteFile(assets.path() / "Resources" / "Texts" / "hello.json", ToBytes("\"hi\""));
    WriteFile(assets.path() / "Resources" / "Texts" / "broken.json", ToBytes("{ not json"));
    LogCapture log;
    // The folder is put in front of the names: "hello" is read from Resources/Texts/hello.json.
    auto loader = std::make_shared<ResourcesDirLoader<Engine::JsonAsset>>("Texts");
    auto sync = loader->Load("hello");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->Value()->json, "hi");
    sync->Dispose();
    EXPECT_EQ(sync->Value(), nullptr);

    ResourceHandle<Engine::JsonAsset> async;
    bool done = false, failed = false;
    loader->LoadAsync("hello").Subscribe([&](const ResourceHandle<Engine::JsonAsset>& h) { async = h; }, [&] { done = true; });
    EXPECT_FALSE(done);  // completes on the next frame
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(async->Value()->json, "hi");

    done = false;
    // Starts out non-null, so the check below proves that an absent file delivers a null handle
    // and then completes.
    ResourceHandle<Engine::JsonAsset> none = async;
    loader->LoadAsync("absent").Subscribe([&](const ResourceHandle<Engine::JsonAsset>& h) { none = h; }, [&] { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(none, nullptr);

    // A file that exists but cannot be parsed ends in an error, unlike an absent one. The log
    // names the resource so that it can be found.
    loader->LoadAsync("broken").Subscribe([](const ResourceHandle<Engine::JsonAsset>&) {}, [&](std::exception_ptr) { failed = true; },
                                          [] {});
    ASSERT_TRUE(Pump([&] { return failed; }));
    EXPECT_TRUE(LogCapture::FrameworkHas("broken"));
}

TEST_F(ResourceSourcesTest, BundleBackedSourcesRefuseSynchronousLoads) {
    LogCapture log;
    auto fromLoader = ResourceLoader::CreateFromAssetLoader<Engine::BytesAsset>("ui/title");
    auto single = ResourceLoader::CreateFromAssetLoader<Engine::BytesAsset>(true);
    ResourceLoaderAssetBundle bundles("http://127.0.0.1:1/ab");
    // The refusal is a null handle and a log line, not an exception. A caller that needs such a
    // resource has to use LoadAsync.
    EXPECT_EQ(fromLoader->Load("logo"), nullptr);
    EXPECT_TRUE(LogCapture::FrameworkHas("not support assetbundle sync load"));
    EXPECT_EQ(single->Load("ui/logo"), nullptr);
    EXPECT_TRUE(LogCapture::FrameworkHas("ResourceLoaderFromSingleAsset: not support assetbundle sync load"));
    EXPECT_EQ(bundles.Load("ui"), nullptr);
    EXPECT_TRUE(LogCapture::FrameworkHas("ResourceLoaderAssetBundle: not support"));
    ResourceLoaderFromSingleAsset<Engine::BytesAsset> rooted("root/", true);
    // The slash at the end of the root and the one at the start of the name become one: "root/"
    // and "/ui/logo" give "root/ui/logo". Without a root the name is passed on unchanged.
    EXPECT_EQ(rooted.BundleName("/ui/logo"), "root/ui/logo");
    EXPECT_EQ(single->BundleName("ui/logo"), "ui/logo");
}

TEST_F(ResourceSourcesTest, AssetsThroughTheAssetLoaderHoldOneBundleReferenceEach) {
    BundleServer server;
    auto c = std::make_shared<AssetBundleConfig>();
    c->loadType = LoadType::Network;
    c->assetBundleFolderName = "ab";
    c->defaultServerAddress = server.Root();
    c->defaultAssetVersion = "1";
    c->timeOutSeconds = 2;
    AssetBundleConfig::Override(c);
    // As in the loader's own tests, the reset follows the new configuration and comes before
    // Initialize.
    AssetBundleUtil::Reset();
    CustomAssetBundleManifest manifest;
    const Bytes ui = MakeBundle({{"UI/logo.txt", "logo bytes"}, {"UI/icon.txt", "icon bytes"}});
    manifest.Add("ui", {}, Hash128::Compute(ui), static_cast<std::int64_t>(ui.size()), true);
    server.Put("/ab/1/Linux/ui", ui);
    server.Put("/ab/1/Linux/CustomLinuxManifest", manifest.ToBytes());
    bool initialized = false;
    AssetLoader::Initialize([&] { initialized = true; }, {});
    ASSERT_TRUE(Pump([&] { return initialized; }));

    // Two layers of counting work together: the wrapper counts handles per asset name, and the
    // asset loader counts references per bundle. Both assets live in the bundle "ui".
    auto loader = ResourceLoader::ToRefCountLoader<Engine::BytesAsset>(ResourceLoader::CreateFromAssetLoader<Engine::BytesAsset>("ui"));
    ResourceHandle<Engine::BytesAsset> logo, icon, missing = std::make_shared<detail::ValueResource<Engine::BytesAsset>>(nullptr, nullptr);
    bool missingDone = false;
    loader->LoadAsync("logo").Subscribe([&](const ResourceHandle<Engine::BytesAsset>& h) { logo = h; });
    loader->LoadAsync("icon").Subscribe([&](const ResourceHandle<Engine::BytesAsset>& h) { icon = h; });
    ASSERT_TRUE(Pump([&] { return logo && icon; }));
    EXPECT_EQ(ToText(logo->Value()->bytes), "logo bytes");
    const auto* list = AssetLoader::GetCachedAssetList();
    ASSERT_EQ(list->size(), 1u);
    // The entry is kept here so that its count can still be read after the loader has removed it
    // from its list.
    auto entry = list->front();
    // Two different assets hold one reference each on the same bundle. The bundle is therefore let
    // go with the second of them and not with the first.
    EXPECT_EQ(entry->ReferenceCount, 2);
    LogCapture log;
    loader->LoadAsync("nothing").Subscribe([&](const ResourceHandle<Engine::BytesAsset>& h) { missing = h; },
                                           [&] { missingDone = true; });
    ASSERT_TRUE(Pump([&] { return missingDone; }));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(entry->ReferenceCount, 2);  // the failed load gave its reference back
    logo->Dispose();
    EXPECT_EQ(entry->ReferenceCount, 1);
    icon->Dispose();
    EXPECT_TRUE(entry->IsReleased());
    EXPECT_TRUE(AssetLoader::GetCachedAssetList()->empty());
}

TEST_F(ResourceSourcesTest, BundlesFromAUrlRootShareOneDownloadAndUseTheCache) {
    BundleServer server;
    // This source uses no manifest: the bundle lies directly under the root and is asked for by
    // its name alone.
    server.Put("/ab/ui", MakeBundle({{"UI/logo.txt", "logo"}}));
    ResourceLoaderAssetBundle loader(server.Root() + "ab");
    ResourceHandle<Bundle> h1, h2;
    // Both loads are started before a frame runs, so the second must share the download of the
    // first; the server's count of 1 confirms it.
    loader.LoadAsync("ui").Subscribe([&](const ResourceHandle<Bundle>& h) { h1 = h; });
    loader.LoadAsync("ui").Subscribe([&](const ResourceHandle<Bundle>& h) { h2 = h; });
    ASSERT_TRUE(Pump([&] { return h1 && h2; }));
    EXPECT_EQ(server.CountOf("/ab/ui"), 1);
    auto bundle = h1->Value();
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->Contains("logo"));
    // This source reads from a bundle that is already loaded, so its synchronous Load works where
    // the bundle-fetching sources refuse.
    auto fromBundle = std::make_shared<ResourceLoaderFromAssetBundle<Engine::BytesAsset>>(bundle);
    auto logo = fromBundle->Load("logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(ToText(logo->Value()->bytes), "logo");
    logo->Dispose();
    EXPECT_FALSE(bundle->IsUnloaded());  // the loaded-bundle source owns nothing
    // One disposal is enough although h2 is still held: the two callers do not count separately,
    // so whoever disposes first unloads the bundle for both.
    h1->Dispose();
    EXPECT_TRUE(bundle->IsUnloaded());
    // Later loads come from the version cache.
    ResourceHandle<Bundle> again;
    loader.LoadAsync("ui").Subscribe([&](const ResourceHandle<Bundle>& h) { again = h; });
    ASSERT_TRUE(Pump([&] { return again != nullptr; }));
    EXPECT_EQ(server.CountOf("/ab/ui"), 1);
    // A missing bundle is none.
    LogCapture log;
    bool done = false;
    // Starts out as a valid handle, so the final null must have come from the failed load, which
    // completes normally instead of ending in an error.
    ResourceHandle<Bundle> none = again;
    loader.LoadAsync("nothing").Subscribe([&](const ResourceHandle<Bundle>& h) { none = h; }, [&] { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(none, nullptr);
}
