// Two runtimes side by side in one process keep their own services (Engine/Core/Services.h):
// audio backend and voices, component types and asset loaders and cache, storage, device
// records, debug windows and web transfers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Engine/Audio/AudioBackend.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Runtime.h"
#include "Engine/DebugGui/DebugGui.h"
#include "Engine/Net/WebRequest.h"
#include "Engine/Platform/Device.h"
#include "Engine/Storage/Prefs.h"
#include "Engine/Templates/Templates.h"
#include "Tests/Engine/Assets/TempAssets.h"

namespace {

using Engine::Runtime;

// Sets up state in one runtime and checks that another neither sees nor disturbs it. The engine's
// static calls act on the current runtime, so the tests wrap them in a CurrentScope to choose
// whose services they reach; the scope puts the earlier choice back when it ends. Later tests
// cover which runtime is current as runtimes come and go, and what registrations and storage do
// while there is none. Those need every earlier runtime to be gone, which they assert first.
struct Marker : Engine::Component {
    void ReadFields(Engine::TemplateFieldReader&) {}
};
// A second type, so that one name can stand for different types in two runtimes and the lookup can
// be told apart by its type_index.
struct Other : Engine::Component {
    void ReadFields(Engine::TemplateFieldReader&) {}
};

// b is built last and is therefore current wherever a test opens no scope. Holding both by pointer
// lets a test end one of them early.
class TwoRuntimes : public ::testing::Test {
protected:
    std::unique_ptr<Runtime> a = std::make_unique<Runtime>();
    std::unique_ptr<Runtime> b = std::make_unique<Runtime>();
};

TEST_F(TwoRuntimes, EachHasItsOwnAudioBackendAndVoices) {
    auto clip = Engine::AudioClip::LoadFile(Engine::Assets::DefaultRoot() / "Sound/SE/GetOn.wav", nullptr);
    ASSERT_TRUE(clip);
    // The scope makes the new object belong to rt. The returned pointer is used after the scope
    // has closed, but only while that runtime lives.
    auto speaker = [&clip](Runtime& rt) {
        Runtime::CurrentScope in(rt);
        auto* source = Engine::GameObject::Create("Speaker")->AddComponent<Engine::AudioSource>();
        source->SetClip(clip);
        // A looping source cannot run out, so the final check that A still plays does not depend
        // on how long the test takes.
        source->SetLoop(true);
        return source;
    };
    Engine::AudioSource* sourceA = speaker(*a);
    Engine::AudioSource* sourceB = speaker(*b);
    {
        Runtime::CurrentScope in(*a);
        ASSERT_TRUE(Engine::Audio::UseSdlBackend(/*dummyFirst=*/true));
        EXPECT_EQ(Engine::Audio::BackendName(), "sdl-dummy");
    }
    // Fetched through A itself, so the later checks read A's backend whichever runtime is current.
    Engine::AudioBackend& backendA = a->GetService<Engine::AudioOutput>().Backend();
    {
        Runtime::CurrentScope in(*b);
        Engine::Audio::UseNullBackend();
        EXPECT_NE(&Engine::Audio::Backend(), &backendA);
    }
    // Each source plays on its own runtime's backend, whichever runtime is current.
    sourceA->Play();
    sourceB->Play();
    sourceB->PlayOneShot(clip);
    // B's looping voice and its one-shot would make this 3 if the backend were shared.
    EXPECT_EQ(backendA.TrackedVoices(), 1u);
    EXPECT_EQ(b->GetService<Engine::AudioOutput>().Backend().Name(), "null");
    // The mixer serves one runtime: a third one asking for it plays silently instead of sharing
    // A's channels, and its end halts nothing of A's.
    {
        // Being the newest, c is current without a scope, so the calls below reach its services.
        Runtime c;
        EXPECT_FALSE(Engine::Audio::UseSdlBackend(true));
        EXPECT_EQ(Engine::Audio::BackendName(), "null");
    }
    b.reset();
    // Ending B must leave A's voice alone, just as ending c did.
    EXPECT_EQ(backendA.TrackedVoices(), 1u);
    EXPECT_TRUE(sourceA->isPlaying());
}

TEST_F(TwoRuntimes, EachHasItsOwnComponentTypesLoadersAndCache) {
    TestSupport::TempAssets assets;
    assets.Write("Data/Value.json", R"({"v": 1})");
    {
        Runtime::CurrentScope in(*a);
        Engine::TemplateRegistry::Register<Marker>("Test.Marker");
        ASSERT_TRUE(Engine::Assets::LoadJson("Data/Value"));
        EXPECT_EQ(Engine::Assets::CacheSize(), 1u);
        Engine::Audio::RegisterAssetLoader();
        EXPECT_TRUE(Engine::Assets::HasLoader(typeid(Engine::AudioClip)));
    }
    // Stays open to the end of the test; the scope for A further down nests inside it.
    Runtime::CurrentScope in(*b);
    EXPECT_EQ(Engine::TemplateRegistry::Find("Test.Marker"), nullptr);
    EXPECT_EQ(Engine::Assets::CacheSize(), 0u);
    EXPECT_FALSE(Engine::Assets::HasLoader(typeid(Engine::AudioClip)));
    // The same name registered for another type in B leaves A's type alone.
    Engine::TemplateRegistry::Register<Other>("Test.Marker");
    // Clears B's cache while A's still holds its one entry, which the last check counts again.
    Engine::Assets::ClearCache();
    Runtime::CurrentScope inA(*a);
    ASSERT_NE(Engine::TemplateRegistry::Find("Test.Marker"), nullptr);
    EXPECT_EQ(Engine::TemplateRegistry::Find("Test.Marker")->type, std::type_index(typeid(Marker)));
    EXPECT_EQ(Engine::Assets::CacheSize(), 1u);
}

TEST_F(TwoRuntimes, EachHasItsOwnStorageDeviceRecordsDebugWindowsAndTransfers) {
    // The process id keeps test processes running side by side out of each other's folder;
    // removing it first clears what an earlier process with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("taxi-services-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        Runtime::CurrentScope in(*a);
        ASSERT_TRUE(Engine::Prefs::Instance().Open(dir / "a"));
        Engine::Prefs::Instance().SetInt("coins", 7);
        Engine::Device::OpenURL("https://example.com/a");
        Engine::DebugGui::AddWindow("A", [] {});
        // Refused at once on the discard port; it only completes inside A's Poll.
        Engine::Net::Send(Engine::Net::Request{Engine::Net::Method::Get, "http://127.0.0.1:9/"}, [](const auto&) {});
        // Even a refused request counts as pending until it is polled, so B's count of 0 below
        // shows separate queues and not a transfer that has already finished.
        EXPECT_EQ(Engine::Net::PendingCount(), 1u);
    }
    {
        Runtime::CurrentScope in(*b);
        ASSERT_TRUE(Engine::Prefs::Instance().Open(dir / "b"));
        EXPECT_FALSE(Engine::Prefs::Instance().HasKey("coins"));
        EXPECT_TRUE(Engine::Device::openedURLs().empty());
        EXPECT_EQ(Engine::DebugGui::Count(), 0u);
        EXPECT_EQ(Engine::Net::PendingCount(), 0u);
        // Returns idle although A's request is still waiting, and must not complete it on A's
        // behalf.
        EXPECT_TRUE(Engine::Net::PollUntilIdle(std::chrono::milliseconds(100)));
    }
    Runtime::CurrentScope in(*a);
    EXPECT_EQ(Engine::Prefs::Instance().GetInt("coins"), 7);
    EXPECT_EQ(Engine::Device::openedURLs().size(), 1u);
    EXPECT_EQ(Engine::DebugGui::Count(), 1u);
    // Drains A's request before the test ends, with five seconds as the upper limit.
    EXPECT_TRUE(Engine::Net::PollUntilIdle(std::chrono::seconds(5)));
    std::filesystem::remove_all(dir);
}

TEST(RuntimeCurrent, FollowsTheLiveRuntimesWhateverOrderTheyEndIn) {
    auto a = std::make_unique<Runtime>();
    auto b = std::make_unique<Runtime>();
    EXPECT_EQ(Runtime::Current(), b.get());
    {
        Runtime::CurrentScope in(*a);
        EXPECT_EQ(Runtime::Current(), a.get());
    }
    EXPECT_EQ(Runtime::Current(), b.get());
    // Ending a runtime that is not current leaves the current one in place.
    a.reset();
    EXPECT_EQ(Runtime::Current(), b.get());
    b.reset();
    EXPECT_EQ(Runtime::Current(), nullptr);
    {
        auto c = std::make_unique<Runtime>();
        // c was current already, so the runtime this scope would put back is c itself. The reset
        // below ends it first, and the scope must then leave no runtime current.
        Runtime::CurrentScope in(*c);
        c.reset();  // the scope outlives its runtime: nothing dangles afterwards
    }
    EXPECT_EQ(Runtime::Current(), nullptr);
}

TEST(DetachedServices, RegistrationsWithoutARuntimeAreEveryNewRuntimesDefaults) {
    // With a runtime alive the registration below would go to that runtime and not into the
    // defaults.
    ASSERT_EQ(Runtime::Current(), nullptr);
    Engine::TemplateRegistry::Register<Marker>("Test.Default");
    Runtime rt;
    EXPECT_NE(Engine::TemplateRegistry::Find("Test.Default"), nullptr);
    Engine::TemplateRegistry::Register<Other>("Test.RuntimeOnly");
    // Now the current runtime: it starts from the defaults and does not inherit what rt registered
    // for itself.
    Runtime second;
    EXPECT_NE(Engine::TemplateRegistry::Find("Test.Default"), nullptr);
    EXPECT_EQ(Engine::TemplateRegistry::Find("Test.RuntimeOnly"), nullptr);
}

TEST(DetachedServices, ARuntimesStorageOpensTheFolderChosenBeforeIt) {
    ASSERT_EQ(Runtime::Current(), nullptr);
    const auto dir = std::filesystem::temp_directory_path() / ("taxi-services-folder-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(Engine::Prefs::Instance().Open(dir));
    Engine::Prefs::Instance().SetInt("saved", 3);
    ASSERT_TRUE(Engine::Prefs::Instance().Save());
    // Changed in memory only. The runtime below reads the folder from disk, so it finds the saved
    // 3 and no such key.
    Engine::Prefs::Instance().SetInt("unsaved", 4);
    {
        Runtime rt;
        EXPECT_EQ(Engine::Prefs::Instance().Folder(), dir);
        EXPECT_EQ(Engine::Prefs::Instance().GetInt("saved"), 3);
        EXPECT_FALSE(Engine::Prefs::Instance().HasKey("unsaved"));
        Engine::Prefs::Instance().SetInt("saved", 5);
        ASSERT_TRUE(Engine::Prefs::Instance().Save());
    }
    // Opening again replaces the values held here since before the runtime, where "saved" was
    // still 3, with those on disk.
    ASSERT_TRUE(Engine::Prefs::Instance().Open(dir));  // what the runtime left on disk
    EXPECT_EQ(Engine::Prefs::Instance().GetInt("saved"), 5);
    std::filesystem::remove_all(dir);
}

}  // namespace
