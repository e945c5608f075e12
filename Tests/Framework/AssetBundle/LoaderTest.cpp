// The bundle loader and its sources against a real HTTP server on 127.0.0.1: dependencies,
// sharing and release, the version cache, damaged downloads, failures and the retry decision,
// stalls, scenes, and the streaming-assets and built-in-resources sources.
#include <gtest/gtest.h>

#include "BundleTestSupport.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Net/WebRequest.h"
#include "Engine/Platform/Device.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/AssetLoader.h"
#include "Framework/AssetBundle/AssetLoaderSources.h"
#include "Framework/AssetBundle/BundleCache.h"

using namespace QK::AssetBundle;
using namespace BundleTest;
using Engine::BytesAsset;

namespace {

// A null asset reads as "(none)", so a load that gave nothing shows up as a text mismatch instead
// of a crash.
std::string Text(const std::shared_ptr<BytesAsset>& a) { return a ? ToText(a->bytes) : "(none)"; }

// The server, the folder and the manifest are members, so they exist before SetUp runs and are
// made anew for each test. The loader, its handlers and the configuration are static and outlive a
// test, which is why TearDown has to put them back.
class LoaderTest : public ::testing::Test {
protected:
    // The runtime is created before a test can start the loader, whose work moves on when frames
    // are run. Configure reads server.Root(), which is available because members are constructed
    // before SetUp.
    void SetUp() override {
        AssetBundleUtil::SetPersistentDataPath(data.path());
        rt = std::make_unique<Engine::Runtime>();
        Configure(LoadType::Network, 2.0f);
    }
    // The loader is released while the runtime still exists, and one more frame is run so that
    // work put off by the release can finish before the runtime goes. After that the static
    // settings are cleared, or they would leak into the next test.
    void TearDown() override {
        AssetLoader::Release();
        AssetLoader::RetryHandlingEvent().clear();
        AssetLoader::Variants().clear();
        AssetLoaderBase::ManifestLoadedEvent().clear();
        rt->RunFrame();
        rt.reset();
        AssetBundleConfig::Override(nullptr);
        AssetBundleUtil::Reset();
        AssetBundleUtil::SetPersistentDataPath({});
        Engine::Device::SetConnectivity(std::nullopt);
    }
    // Call it before Initialize. A test that needs another source or stall limit calls it again,
    // which replaces the whole configuration that SetUp made. The folder "ab" and the version "1"
    // are repeated in PathOf, so change them together.
    void Configure(LoadType type, float timeOut) {
        auto c = std::make_shared<AssetBundleConfig>();
        c->loadType = type;
        c->assetBundleFolderName = "ab";
        c->defaultServerAddress = server.Root();
        c->defaultAssetVersion = "1";
        c->timeOutSeconds = timeOut;
        AssetBundleConfig::Override(c);
        AssetBundleUtil::Reset();
    }
    // The path mirrors the values in Configure: bundle "c" is served at "/ab/1/Linux/c".
    static std::string PathOf(const std::string& bundle) { return "/ab/1/Linux/" + bundle; }
    // Serves a bundle of one text asset per entry and lists it in the manifest.
    Bytes Publish(const std::string& name, std::vector<std::string> deps,
                  std::vector<std::pair<std::string, std::string>> files) {
        // The listed hash and size come from the very bytes that are served, so the download
        // passes both checks. The server does not get the manifest here: call PublishManifest
        // after the last bundle.
        Bytes file = MakeBundle(files);
        server.Put(PathOf(name), file);
        manifest.Add(name, std::move(deps), Hash128::Compute(file), static_cast<std::int64_t>(file.size()), true);
        return file;
    }
    // The manifest is turned into bytes at this moment. An entry added later reaches the loader
    // only after another call.
    void PublishManifest() { server.Put(PathOf("CustomLinuxManifest"), manifest.ToBytes()); }
    // The standard set: a needs b and c, b needs c.
    void PublishAbc() {
        Publish("c", {}, {{"C.txt", "content of c"}});
        Publish("b", {"c"}, {{"B.txt", "content of b"}});
        Publish("a", {"b", "c"}, {{"A.txt", "content of a"}, {"Other.txt", "other"}});
        PublishManifest();
    }
    // Runs frames until the condition holds. The short sleep gives the server and sockets real
    // time, while the loader's time limits count in frames: 1500 frames of 1/30 s are 50 s of
    // loader time against the usual limit of 2 s. The condition is tested before each frame and
    // once more after the last.
    bool Pump(const std::function<bool()>& done, int maxFrames = 1500) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            rt->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Returns once the manifest has arrived or failed. An ASSERT here leaves this helper, not the
    // calling test, which carries on with the failure recorded.
    void Initialize() {
        bool ok = false, failed = false;
        AssetLoader::Initialize([&] { ok = true; }, [&](const AssetBundleException&) { failed = true; });
        ASSERT_TRUE(Pump([&] { return ok || failed; }));
        ASSERT_TRUE(ok);
    }
    // The flag is set by completion or by an error, not by the arrival of a value. On success the
    // error stays empty, so a test can tell "not finished" from "finished badly".
    struct Result {
        std::shared_ptr<BytesAsset> asset;
        std::optional<ErrorType> error;
        bool done = false;
    };
    // Starts a load and returns at once; the caller pumps until done. The callbacks share
    // ownership of the result, so a late answer still has somewhere to write after the test has
    // let go of its copy.
    std::shared_ptr<Result> Load(const std::string& bundle, const std::string& asset, bool autoUnload = false,
                                 RetryHandlingDelegate retry = {}) {
        auto r = std::make_shared<Result>();
        AssetLoader::LoadAsObservable<BytesAsset>(bundle, asset, autoUnload, retry)
            .Subscribe([r](const std::shared_ptr<BytesAsset>& a) { r->asset = a; },
                       [r](std::exception_ptr e) {
                           // An exception_ptr cannot be inspected directly, so it is thrown again
                           // to reach the typed exception. An exception of another type is not
                           // caught here and leaves the handler.
                           try {
                               std::rethrow_exception(e);
                           } catch (const AssetBundleException& ab) {
                               r->error = ab.Type();
                           }
                           r->done = true;
                       },
                       [r] { r->done = true; });
        return r;
    }
    // The comparison is exact, so pass the name as the loader stores it, in lower case in these
    // tests. The result is null both without a list and without a match. The shared pointer keeps
    // the entry readable after the loader has dropped it, which the checks after an unload rely
    // on.
    std::shared_ptr<CachedAssetBundleData> Entry(const std::string& name) {
        const auto* list = AssetLoader::GetCachedAssetList();
        if (!list) return nullptr;
        for (const auto& e : *list)
            if (e->AssetBundleName == name) return e;
        return nullptr;
    }
    // Keeps the server's order of arrival and cuts each request down to what follows the last
    // slash: "/ab/1/Linux/c" becomes "c". Requests for a manifest are left out.
    std::vector<std::string> BundleRequests() {
        std::vector<std::string> out;
        for (const auto& r : server.Requests())
            if (r.find("Manifest") == std::string::npos) out.push_back(r.substr(r.rfind('/') + 1));
        return out;
    }

    TempDir data;
    BundleServer server;
    std::unique_ptr<Engine::Runtime> rt;
    CustomAssetBundleManifest manifest;
};

TEST_F(LoaderTest, DependenciesAreFetchedFirstAndReleasedWithTheBundle) {
    PublishAbc();
    Initialize();
    auto r = Load("a", "A");
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(Text(r->asset), "content of a");
    // The order goes from the leaf upwards: c needs nothing, b needs c, and a needs both. Although
    // c is listed twice, it is fetched once.
    EXPECT_EQ(BundleRequests(), (std::vector<std::string>{"c", "b", "a"}));
    auto a = Entry("a"), b = Entry("b"), c = Entry("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(c->ReferenceCount, 2);  // held by a and by b
    EXPECT_FLOAT_EQ(a->TotalProgress(), 1.0f);
    // The bundles are taken before the unload, so the checks below look at the objects that were
    // really loaded, whatever the entries hold by then.
    auto bundleA = a->assetBundle, bundleC = c->assetBundle;

    // The capital letter is deliberate: names are matched without regard to case. Dropping the one
    // claim on a gives up its claims on b and c. That takes b to zero, which gives up the second
    // claim on c, so c goes from 2 to 0.
    AssetLoader::UnloadAsset("A");
    EXPECT_TRUE(AssetLoader::GetCachedAssetList()->empty());
    EXPECT_TRUE(bundleA->IsUnloaded());
    EXPECT_TRUE(bundleC->IsUnloaded());
    EXPECT_EQ(c->ReferenceCount, 0);
    // Each bundle was downloaded exactly once and went into the version cache.
    for (const char* name : {"a", "b", "c"}) {
        // The cache is asked by URL and hash together, so a copy stored under another hash would
        // not count.
        EXPECT_EQ(server.CountOf(PathOf(name)), 1) << name;
        EXPECT_TRUE(BundleCache::IsCached(*AssetBundleUtil::BundleUrl(name), manifest.GetAssetBundleHash(name))) << name;
    }
}

TEST_F(LoaderTest, TwoRequestsShareOneEntryAndTheLastReleaseUnloads) {
    PublishAbc();
    Initialize();
    // Both requests are made before a frame is run, so the second one meets an entry that is still
    // waiting to be fetched.
    auto first = Load("c", "C"), second = Load("c", "C");
    ASSERT_TRUE(Pump([&] { return first->done && second->done; }));
    EXPECT_EQ(Text(first->asset), "content of c");
    // This compares pointers, not text: both callers hold the same asset object.
    EXPECT_EQ(first->asset, second->asset);
    auto c = Entry("c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ReferenceCount, 2);
    EXPECT_EQ(server.CountOf(PathOf("c")), 1);
    // The first release takes the count from 2 to 1, so the bundle and its entry must stay. The
    // second takes it to 0 and removes both.
    AssetLoader::UnloadAsset("c");
    EXPECT_FALSE(c->assetBundle->IsUnloaded());
    EXPECT_EQ(Entry("c"), c);
    AssetLoader::UnloadAsset("c");
    EXPECT_TRUE(c->assetBundle->IsUnloaded());
    EXPECT_EQ(Entry("c"), nullptr);
}

TEST_F(LoaderTest, ALoadedBundleCallsBackInTheSameFrame) {
    PublishAbc();
    Initialize();
    auto first = Load("c", "C");
    ASSERT_TRUE(Pump([&] { return first->done; }));
    // Requests made inside the loader's deferral run on its next frame; the bundle is already there.
    auto* loader = AssetLoader::Loader();
    const auto frame = Engine::Time::frameCount();
    // An optional tells a callback that never ran from one that ran in frame 0.
    std::optional<std::int64_t> calledAt;
    loader->Request("c", [&](const std::shared_ptr<Bundle>&) { calledAt = Engine::Time::frameCount(); }, {}, {});
    // No frame is run between the request and this check, so the callback must have come from
    // inside Request itself.
    EXPECT_EQ(calledAt, frame);
    // A request answered at once still takes its own reference, on top of the one held by the
    // first load.
    EXPECT_EQ(Entry("c")->ReferenceCount, 2);
}

TEST_F(LoaderTest, ABundleReleasedWhileFetchingIsUnloadedOnArrival) {
    PublishAbc();
    Initialize();
    bool called = false;
    auto* loader = AssetLoader::Loader();
    auto entry = loader->Request("c", [&](const std::shared_ptr<Bundle>&) { called = true; }, {}, {});
    // Waiting for the start puts the release in the middle of the fetch. Released earlier, the
    // entry would still be in the queue, which is a different case.
    ASSERT_TRUE(Pump([&] { return entry->IsStartLoading; }));
    AssetLoader::UnloadAsset("c");
    EXPECT_TRUE(entry->IsReleased());
    // An empty loading slot means the fetch has ended. Checked any sooner, the missing callback
    // below would prove nothing.
    ASSERT_TRUE(Pump([&] { return loader->loadingAsset() == nullptr; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(entry->IsLoadCompleted());
    EXPECT_EQ(Entry("c"), nullptr);

    // One that fails after its release needs no retry decision: the queue goes on.
    server.FailNext(PathOf("b"), 404, 1);
    int decisions = 0;
    // The handler is there to be counted. It still answers with ignore, so that an unexpected call
    // shows up as a wrong count and not as a queue waiting for a decision.
    AssetLoader::RetryHandlingEvent().push_back([&](const AssetBundleException&, auto, auto, auto ignore) {
        ++decisions;
        ignore();
    });
    auto dropped = loader->Request("b", {}, {}, {});
    ASSERT_TRUE(Pump([&] { return dropped->IsStartLoading; }));
    AssetLoader::UnloadAsset("b");
    // Loading a needs b again, so its success shows that the dropped entry neither blocked the
    // queue nor left a failed b behind.
    auto next = Load("a", "A");
    ASSERT_TRUE(Pump([&] { return next->done; }));
    EXPECT_EQ(Text(next->asset), "content of a");
    EXPECT_EQ(decisions, 0);
    EXPECT_TRUE(AssetLoader::Exists());
}

TEST_F(LoaderTest, ProgressIsZeroBeforeFetchingAndOneWhenLoaded) {
    PublishAbc();
    Initialize();
    auto* loader = AssetLoader::Loader();
    auto entry = loader->Request("b", {}, {}, {});
    // No frame has been run since the request, so nothing can have been fetched yet.
    EXPECT_FLOAT_EQ(entry->TotalProgress(), 0.0f);
    EXPECT_FLOAT_EQ(AssetLoader::DownloadProgress("b"), 0.0f);
    // A name without an entry reports zero progress instead of failing.
    EXPECT_FLOAT_EQ(AssetLoader::DownloadProgress("nothing"), 0.0f);
    ASSERT_TRUE(Pump([&] { return entry->IsLoadCompleted(); }));
    EXPECT_FLOAT_EQ(entry->TotalProgress(), 1.0f);
    // The entry is stored as "b"; asking for "B" finds it too.
    EXPECT_FLOAT_EQ(AssetLoader::DownloadProgress("B"), 1.0f);
}

TEST_F(LoaderTest, ACachedBundleIsNotFetchedAgainUntilItsHashChanges) {
    PublishAbc();
    Initialize();
    // With auto-unload the bundle leaves memory once the asset is delivered. What remains is the
    // copy on disk, and that is what this test is about.
    auto r = Load("c", "C", true);
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_TRUE(AssetLoader::IsAlreadyDownloaded("c"));
    EXPECT_FALSE(AssetLoader::IsAlreadyDownloaded("a"));
    AssetLoader::Release();

    // A fresh loader (as after a restart) takes c from the cache.
    Initialize();
    r = Load("c", "C", true);
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(Text(r->asset), "content of c");
    // The count is still 1 after the second loader's load, so the server was not asked for c
    // again.
    EXPECT_EQ(server.CountOf(PathOf("c")), 1);
    AssetLoader::Release();

    // New content for c: the manifest's hash changes and the old copy no longer counts.
    CustomAssetBundleManifest updated;
    const Bytes newC = MakeBundle({{"C.txt", "new content of c"}});
    updated.Add("c", {}, Hash128::Compute(newC), static_cast<std::int64_t>(newC.size()), true);
    server.Put(PathOf("c"), newC);
    server.Put(PathOf("CustomLinuxManifest"), updated.ToBytes());
    Initialize();
    EXPECT_FALSE(AssetLoader::IsAlreadyDownloaded("c"));
    r = Load("c", "C", true);
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(Text(r->asset), "new content of c");
    EXPECT_EQ(server.CountOf(PathOf("c")), 2);
    AssetLoader::Release();

    // A cached copy damaged on disk is fetched again.
    WriteFile(BundleCache::FileFor(*AssetBundleUtil::BundleUrl("c"), Hash128::Compute(newC)), ToBytes("rubbish"));
    LogCapture log;
    Initialize();
    r = Load("c", "C", true);
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(Text(r->asset), "new content of c");
    EXPECT_EQ(server.CountOf(PathOf("c")), 3);
    EXPECT_TRUE(log.EngineHas("damaged"));
}

TEST_F(LoaderTest, DamagedDownloadsFailWithNullAndAreNotCached) {
    LogCapture log;
    const Bytes good = MakeBundle({{"X.txt", "xxxxxxxxxxxxxxxxxxxx"}});
    // Five bytes are missing at the end, so something in the bundle points past the end of the
    // file.
    const Bytes truncated(good.begin(), good.end() - 5);
    // "cut": the manifest lists the truncated file's own hash, so only the reader can tell.
    manifest.Add("cut", {}, Hash128::Compute(truncated), static_cast<std::int64_t>(truncated.size()), true);
    server.Put(PathOf("cut"), truncated);
    // "swapped": the bytes do not hash to the manifest's value.
    manifest.Add("swapped", {}, Hash128::Compute(good), static_cast<std::int64_t>(good.size()), true);
    server.Put(PathOf("swapped"), MakeBundle({{"X.txt", "something else"}}));
    // "long": an answer longer than the manifest's size is not read at all.
    manifest.Add("long", {}, Hash128::Compute(good), 10, true);
    server.Put(PathOf("long"), good);
    PublishManifest();
    // Without a handler the first failure would release the loader, and the other two loads would
    // get no callback.
    AssetLoader::RetryHandlingEvent().push_back([](const AssetBundleException&, auto, auto, auto ignore) { ignore(); });
    Initialize();
    auto cut = Load("cut", "X"), swapped = Load("swapped", "X"), tooLong = Load("long", "X");
    ASSERT_TRUE(Pump([&] { return cut->done && swapped->done && tooLong->done; }));
    // Null stands for data that arrived but could not be used. The overlong answer was refused
    // before its data was read, so it counts as NotFound.
    EXPECT_EQ(cut->error, ErrorType::Null);
    EXPECT_EQ(swapped->error, ErrorType::Null);
    EXPECT_EQ(tooLong->error, ErrorType::NotFound);
    EXPECT_TRUE(log.EngineHas("outside the file"));
    EXPECT_TRUE(log.EngineHas("do not match the manifest"));
    EXPECT_FALSE(BundleCache::IsCached(*AssetBundleUtil::BundleUrl("cut"), Hash128::Compute(truncated)));
    // Failed bundles leave no entry behind, so a later request starts afresh.
    EXPECT_TRUE(AssetLoader::GetCachedAssetList()->empty());
}

TEST_F(LoaderTest, ManifestFailures) {
    LogCapture log;
    struct Case {
        const char* what;
        std::function<void()> serve;
        ErrorType expected;
    };
    // The lambda runs at once, so the set is published a single time and the intact manifest bytes
    // are kept as raw material for the cases.
    const Bytes good = [&] {
        PublishAbc();
        return manifest.ToBytes();
    }();
    // Each step changes what the server holds at the manifest's path. The order is free, because
    // Put brings back the file that the first case removes.
    const std::vector<Case> cases = {
        {"missing", [&] { server.Remove(PathOf("CustomLinuxManifest")); }, ErrorType::NotFound},
        {"truncated", [&] { server.Put(PathOf("CustomLinuxManifest"), Bytes(good.begin(), good.end() - 9)); }, ErrorType::Null},
        {"not a manifest", [&] { server.Put(PathOf("CustomLinuxManifest"), ToBytes("<html>")); }, ErrorType::Null},
    };
    for (const auto& c : cases) {
        c.serve();
        std::optional<ErrorType> error;
        bool ok = false;
        // There is no Release between the cases, so this also shows that a failed start can be
        // followed by another one.
        AssetLoader::Initialize([&] { ok = true; }, [&](const AssetBundleException& e) { error = e.Type(); });
        ASSERT_TRUE(Pump([&] { return ok || error; })) << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
        // The loader itself survives the failure; what it lacks is a manifest.
        EXPECT_EQ(AssetLoader::Loader()->assetBundleManifest(), nullptr) << c.what;
    }
    EXPECT_TRUE(log.EngineHas("not a readable bundle manifest"));
}

TEST_F(LoaderTest, MissingBundleIsNotFoundOnlineAndNotConnectedOffline) {
    PublishAbc();
    // The bundle is listed but never put on the server. The failure therefore comes from the fetch
    // and not from a name the manifest does not know.
    manifest.Add("gone", {}, Hash128{}, 0, true);
    PublishManifest();
    for (bool online : {true, false}) {
        // The server behaves the same in both rounds. The connectivity setting alone decides
        // whether the failed fetch is reported as NotFound or NotConnected.
        Engine::Device::SetConnectivity(online);
        // The first round ends with the loader released, so the second needs a fresh start.
        Initialize();
        // No handler registered: the failure is a critical error, which releases the loader.
        auto r = Load("gone", "X");
        auto other = Load("c", "C");
        ASSERT_TRUE(Pump([&] { return r->done; }));
        EXPECT_EQ(r->error, online ? ErrorType::NotFound : ErrorType::NotConnected);
        EXPECT_FALSE(AssetLoader::Exists());
        // One more frame gives a late callback the chance to show itself before its absence is
        // checked.
        rt->RunFrame();
        EXPECT_FALSE(other->done) << "requesters of other bundles get no callback";
    }
}

TEST_F(LoaderTest, ADependencyNameThatClimbsOutOfTheFolderIsNotFetched) {
    LogCapture log;
    Publish("c", {}, {{"C.txt", "content of c"}});
    // The name is put in the manifest as well, so that the refusal comes from its location and not
    // from a missing entry. It reaches the loader as a dependency of a, which no caller typed.
    manifest.Add("../../secret", {}, Hash128{}, 0, true);
    Publish("a", {"../../secret", "c"}, {{"A.txt", "content of a"}});
    PublishManifest();
    AssetLoader::RetryHandlingEvent().push_back([](const AssetBundleException&, auto, auto, auto ignore) { ignore(); });
    Initialize();
    auto r = Load("a", "A");
    ASSERT_TRUE(Pump([&] { return r->done; }));
    // The load of a fails because its dependency failed, although the file of a is on the server.
    EXPECT_EQ(r->error, ErrorType::NotFound);
    EXPECT_TRUE(log.EngineHas("has no location"));
    for (const auto& request : server.Requests()) EXPECT_EQ(request.find("secret"), std::string::npos) << request;
}

TEST_F(LoaderTest, RetryFetchesAgainAndIgnoreDropsTheBundle) {
    PublishAbc();
    server.FailNext(PathOf("b"), 500, 1);
    int decisions = 0;
    // The three callbacks after the exception are the possible decisions. Here the first is taken;
    // the tests that drop a bundle take the last.
    AssetLoader::RetryHandlingEvent().push_back([&](const AssetBundleException& e, auto retry, auto, auto) {
        EXPECT_EQ(e.Type(), ErrorType::NotFound);
        ++decisions;
        retry();
    });
    Initialize();
    auto r = Load("b", "B");
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(Text(r->asset), "content of b");
    EXPECT_EQ(decisions, 1);
    // One request got the error and one was the retry. A single failure led to a single decision.
    EXPECT_EQ(server.CountOf(PathOf("b")), 2);

    // The request's own handler takes precedence: ignore drops the bundle and the queue goes on.
    server.FailNext(PathOf("a"), 404, 1);
    auto failed = Load("a", "A", false, [](const AssetBundleException&, auto, auto, auto ignore) { ignore(); });
    auto next = Load("c", "C");
    ASSERT_TRUE(Pump([&] { return failed->done && next->done; }));
    EXPECT_EQ(failed->error, ErrorType::NotFound);
    EXPECT_EQ(Text(next->asset), "content of c");
    EXPECT_EQ(Entry("a"), nullptr);
    // Still 1: the handler passed with the request was asked, and the registered one was not.
    EXPECT_EQ(decisions, 1);
    EXPECT_TRUE(AssetLoader::Exists());
}

TEST_F(LoaderTest, AStalledDownloadTimesOutAndTheQueueGoesOn) {
    // Half a second is 15 frames. It must be set before Initialize, since SetUp configured 2 s.
    Configure(LoadType::Network, 0.5f);
    PublishAbc();
    // The server gives no answer for b, so the stall limit is what ends the fetch.
    server.Stall(PathOf("b"));
    AssetLoader::RetryHandlingEvent().push_back([](const AssetBundleException&, auto, auto, auto ignore) { ignore(); });
    Initialize();
    auto stalled = Load("b", "B");
    ASSERT_TRUE(Pump([&] { return stalled->done; }, 3000));
    EXPECT_EQ(stalled->error, ErrorType::Timeout);
    auto fine = Load("c", "C");
    ASSERT_TRUE(Pump([&] { return fine->done; }, 3000));
    EXPECT_EQ(Text(fine->asset), "content of c");
}

// Timing is in frames (1/30 s each): a chunk every 5 frames is progress well inside the 0.5 s
// (15 frames) stall limit, however many frames the whole download takes.
TEST_F(LoaderTest, ADownloadThatKeepsProgressingNeverTimesOut) {
    Configure(LoadType::Network, 0.5f);
    std::string big(4000, 'p');
    Publish("slow", {}, {{"P.txt", big}});
    PublishManifest();
    const std::size_t size = static_cast<std::size_t>(manifest.GetAssetBundleFileSize("slow"));
    const std::size_t chunk = 200;
    // Rounds up so that a partial last chunk is counted: 4050 bytes give (4050 + 199) / 200 = 21
    // chunks, the last one of 50 bytes.
    const int chunks = static_cast<int>((size + chunk - 1) / chunk);
    server.Drip(PathOf("slow"), chunk);
    Initialize();
    auto r = Load("slow", "P");
    std::vector<float> progress;
    for (int k = 0; k < chunks && !r->done; ++k) {
        // The number is a running total, not an addition: in round k the server may have sent k +
        // 1 chunks in all.
        server.AllowChunks(k + 1);
        // Let the chunk travel before the frames that watch for it.
        for (int i = 0; i < 200 && server.SentChunks() <= k; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The network is polled without running frames, so the bytes come in while the stall clock
        // stands still. A slow machine therefore cannot use up the 15 frames.
        for (int i = 0; i < 10; ++i) Engine::Net::Poll(std::chrono::milliseconds(2));
        for (int f = 0; f < 5; ++f) rt->RunFrame();
        if (auto e = Entry("slow")) progress.push_back(e->Progress);
    }
    ASSERT_TRUE(Pump([&] { return r->done; }, 100));
    // The message is evaluated only when the check fails, so the optional is not read while it is
    // empty.
    EXPECT_FALSE(r->error.has_value()) << ToString(*r->error);
    EXPECT_EQ(Text(r->asset), big);
    EXPECT_GT(chunks * 5, 15);  // longer than the stall limit in all
    ASSERT_GE(progress.size(), 3u);
    // The samples compared are two chunks apart, so progress need not rise visibly with each
    // single chunk.
    EXPECT_GT(progress[2], progress[0]);
}

TEST_F(LoaderTest, ALoadBeforeTheManifestRunsOnceItArrives) {
    PublishAbc();
    // No manifest has been asked for yet, so the loader cannot know that a needs b and c. The load
    // has to wait and work that out later.
    auto r = Load("a", "A");
    bool initialized = false;
    AssetLoader::Initialize([&] { initialized = true; }, {});
    EXPECT_TRUE(AssetLoader::IsLoading());
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_TRUE(initialized);
    EXPECT_EQ(Text(r->asset), "content of a");
}

TEST_F(LoaderTest, AMissingAssetFailsWithNullAndReleasesTheBundle) {
    PublishAbc();
    Initialize();
    // The bundle arrives intact and the asset is what is missing. Auto-unload is off, yet the
    // failed load gives back its reference, since the caller has nothing to release.
    auto r = Load("c", "NoSuchAsset");
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(r->error, ErrorType::Null);
    EXPECT_EQ(Entry("c"), nullptr);
}

TEST_F(LoaderTest, SeveralAssetsAndDownloadOnly) {
    PublishAbc();
    Initialize();
    std::vector<std::shared_ptr<BytesAsset>> got;
    bool done = false;
    // A missing asset leaves a null in its own place and does not fail the whole list, so results
    // can be matched to names by position.
    AssetLoader::LoadAsObservable<BytesAsset>("a", std::vector<std::string>{"Other", "Missing", "A"})
        .Subscribe([&](const std::vector<std::shared_ptr<BytesAsset>>& list) { got = list; }, [&] { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Text(got[0]), "other");
    EXPECT_EQ(got[1], nullptr);
    EXPECT_EQ(Text(got[2]), "content of a");
    EXPECT_EQ(Entry("a"), nullptr);  // auto-unloaded

    std::vector<float> progress;
    bool downloaded = false;
    AssetLoader::DownloadAsObservable("b").Subscribe([&](const float& p) { progress.push_back(p); }, [&] { downloaded = true; });
    ASSERT_TRUE(Pump([&] { return downloaded; }));
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(Entry("b"), nullptr);
    EXPECT_TRUE(AssetLoader::IsAlreadyDownloaded("b"));
    // Already cached: 1 at once.
    progress.clear();
    // No frame is run after this, so the value must arrive during Subscribe.
    AssetLoader::DownloadAsObservable("b").Subscribe([&](const float& p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<float>{1.0f}));
}

TEST_F(LoaderTest, ASceneFromABundleIsInstantiatedAndUnloaded) {
    // The scene has two roots. Lamp is a child of Street, so it does not count among them.
    Publish("scenes/town", {}, {{"Scenes/town.json", R"({"objects":[{"name":"Square"},{"name":"Street","children":[{"name":"Lamp"}]}]})"}});
    PublishManifest();
    Initialize();
    std::shared_ptr<BundleScene> scene;
    AssetLoader::LoadSceneAsObservable("scenes/town").Subscribe([&](const std::shared_ptr<BundleScene>& s) { scene = s; });
    ASSERT_TRUE(Pump([&] { return scene != nullptr; }));
    ASSERT_EQ(scene->roots.size(), 2u);
    EXPECT_EQ(scene->roots[0]->name(), "Square");
    // The handle does not depend on the scene's list, so it can still tell whether the object
    // lives once that list has been emptied.
    Engine::Handle<Engine::GameObject> square(scene->roots[0].Get());
    bool unloaded = false;
    // The name is given in different case from the published one and must still find the scene.
    // Afterwards the objects, the root list and the bundle's entry are gone.
    AssetLoader::UnloadScene("Scenes/Town", true, [&] { unloaded = true; });
    ASSERT_TRUE(Pump([&] { return unloaded; }));
    EXPECT_FALSE(scene->roots.size());
    EXPECT_FALSE(square.Alive());
    EXPECT_EQ(Entry("scenes/town"), nullptr);
}

TEST_F(LoaderTest, StreamingAssetsSourceReadsBundleFilesFromTheFolder) {
    TempDir assets;
    Engine::Assets::SetRoot(assets.path());
    Configure(LoadType::StreamingAssets, 2.0f);
    // The folder repeats the server's layout of folder, version and platform, so the same manifest
    // and names work for both sources.
    const fs::path folder = assets.path() / "StreamingAssets" / "ab" / "1" / "Linux";
    const Bytes c = MakeBundle({{"C.txt", "streamed c"}});
    WriteFile(folder / "c", c);
    manifest.Add("c", {}, Hash128::Compute(c), static_cast<std::int64_t>(c.size()), true);
    WriteFile(folder / "CustomLinuxManifest", manifest.ToBytes());
    Initialize();
    EXPECT_NE(dynamic_cast<AssetLoaderFromStreamingAssets*>(AssetLoader::Loader()), nullptr);
    auto r = Load("c", "C");
    ASSERT_TRUE(Pump([&] { return r->done; }));
    EXPECT_EQ(Text(r->asset), "streamed c");
    // The server is running and configured, so an empty request list proves that the files came
    // from disk.
    EXPECT_TRUE(server.Requests().empty());
    // The root is a global setting that points into a temporary folder of this test, so it is
    // cleared before that folder goes away.
    Engine::Assets::SetRoot({});
}

TEST_F(LoaderTest, ResourcesSourceLoadsBuiltInResourcesWithoutAManifest) {
    TempDir assets;
    Engine::Assets::SetRoot(assets.path());
    Configure(LoadType::ResourcesLoad, 0.0f);
    // The variant is a suffix on the folder name: a request for "ui/title" finds this file only
    // when "hd" is among the variants.
    WriteFile(assets.path() / "Resources" / "ui" / "title.hd" / "logo.json", ToBytes("\"hd logo\""));
    WriteFile(assets.path() / "Resources" / "ui" / "plain.json", ToBytes("\"plain\""));
    Initialize();
    EXPECT_NE(dynamic_cast<AssetLoaderFromResources*>(AssetLoader::Loader()), nullptr);
    EXPECT_FALSE(AssetLoader::IsAlreadyDownloaded("ui"));

    auto plain = Load("ui", "plain");
    ASSERT_TRUE(Pump([&] { return plain->done; }));
    EXPECT_EQ(Text(plain->asset), "\"plain\"");

    // No variants: a missing resource fails after one attempt.
    auto missing = Load("ui/title", "logo");
    ASSERT_TRUE(Pump([&] { return missing->done; }));
    EXPECT_EQ(missing->error, ErrorType::Null);
    // "sd" comes first and has no file, so the search must go past a miss before it reaches the
    // "hd" folder.
    AssetLoader::Variants() = {"sd", "hd"};
    auto variant = Load("ui/title", "logo");
    ASSERT_TRUE(Pump([&] { return variant->done; }));
    EXPECT_EQ(Text(variant->asset), "\"hd logo\"");
    EXPECT_EQ(AssetLoaderFromResources::PendingLoads(), 0);
    EXPECT_FALSE(AssetLoader::IsLoading());
    Engine::Assets::SetRoot({});
}

TEST_F(LoaderTest, TheOlderFetchSourceAndThePlatformManifestBundle) {
    PublishAbc();
    server.Put(PathOf("AssetBundleManifest"), MakeBundle({{"AssetBundleManifest.json", "{}"}}));
    // The source is created directly and not chosen by load type. A second call returns the same
    // instance.
    auto* www = AssetLoaderFromWWW::CreateInstance();
    ASSERT_EQ(AssetLoaderFromWWW::CreateInstance(), www);
    bool ok = false;
    www->Initialize([&] { ok = true; }, {});
    ASSERT_TRUE(Pump([&] { return ok; }));
    std::shared_ptr<Bundle> c;
    www->Request("c", [&](const std::shared_ptr<Bundle>& b) { c = b; }, {}, {});
    ASSERT_TRUE(Pump([&] { return c != nullptr; }));
    EXPECT_TRUE(c->Contains("C"));

    // The platform's own manifest is asked for with the time, so that no cached copy answers.
    const std::string url = AssetLoaderFromUnityWebRequest::ManifestRequestUrl("http://x/m");
    // The prefix has 13 characters and is followed by 14 digits, 27 in all. That is why the digit
    // check below starts at position 13.
    ASSERT_EQ(url.size(), std::string("http://x/m?t=").size() + 14) << url;
    EXPECT_EQ(url.rfind("http://x/m?t=", 0), 0u);
    EXPECT_EQ(url.find_first_not_of("0123456789", 13), std::string::npos) << url;
    std::shared_ptr<Bundle> own;
    www->LoadManifest(server.Root() + "ab/1/Linux/AssetBundleManifest", [&](const std::shared_ptr<Bundle>& b) { own = b; }, {});
    ASSERT_TRUE(Pump([&] { return own != nullptr; }));
    EXPECT_EQ(own->name(), AssetLoaderBase::ManifestBundleName);
    // The test started this loader itself, without AssetLoader::Initialize, so it also releases
    // it.
    www->Release();
}

TEST(VariantSearch, TriesEachVariantOnEachFolderLevel) {
    const std::vector<std::string> variants = {"hd", "sd"};
    std::vector<std::string> tried = {"a/b"};
    std::string path = "a/b";
    std::size_t index = 0;
    // The search keeps no state of its own: the returned path and index must both be passed back
    // in. Each step builds on the path before it, not on the original one.
    while (auto next = AssetLoaderFromResources::NextVariantPath(path, variants, index)) {
        path = next->first;
        index = next->second;
        tried.push_back(path);
        // Stops the loop if the search never ends; the expected list has 7 entries.
        ASSERT_LT(tried.size(), 20u);
    }
    // The start is followed by three steps per variant: the suffix on the first folder, then on
    // the second, then the plain path again. With two variants that makes 1 + 2 * 3 = 7 entries.
    EXPECT_EQ(tried, (std::vector<std::string>{"a/b", "a.hd/b", "a/b.hd", "a/b", "a.sd/b", "a/b.sd", "a/b"}));
    EXPECT_FALSE(AssetLoaderFromResources::NextVariantPath("a/b", {}, 0));
}

}  // namespace
