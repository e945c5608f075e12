/*
 * Runs the asset functions end to end against real files. All but the last test start from a
 * TempAssets, write the files they need into it, load them back by address and check the value,
 * the error text, the captured log lines or the status of a handle. The log sink, the asset cache
 * and the registered loaders outlive a single call, so helpers restore what they change. The async
 * tests also need a Runtime, because a request finishes while frames run, not inside LoadAsync.
 */
#include "Engine/Assets/Assets.h"

#include <gtest/gtest.h>

#include "Engine/Core/Component.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Tests/Engine/Assets/TempAssets.h"

namespace Assets = Engine::Assets;
using Engine::AssetStatus;
using TestSupport::TempAssets;

namespace {

struct PlayerSettings : Engine::DataAsset {
    float minSpeed = 0;
    Engine::Curve brakingDistanceCurve;
};
// Nothing here calls this directly. Assets::Load<PlayerSettings> reaches it through
// argument-dependent lookup, so it must stay in the same namespace as PlayerSettings and keep this
// signature.
void ReadJson(Engine::JsonReader& r, PlayerSettings& s) {
    r.Field("minSpeed", s.minSpeed);
    r.Field("brakingDistanceCurve", s.brakingDistanceCurve);
}

// Captures error lines while alive.
struct LogCapture {
    std::vector<std::string> errors;
    // The sink that was active before, put back by the destructor. Captures that overlap must
    // therefore end in reverse order of creation.
    Engine::Log::Sink previous;
    LogCapture() {
        // The lambda holds this, so the object has to stay where it was built: a copy would leave
        // the sink writing to the first object and would restore the sink a second time.
        previous = Engine::Log::SetSink([this](const Engine::LogLine& l) {
            if (l.level == Engine::LogLevel::Error) errors.push_back(l.text);
        });
    }
    ~LogCapture() { Engine::Log::SetSink(previous); }
};

TEST(Assets, LoadsByAddressWithSpacesAndKnownExtensions) {
    TempAssets tmp;
    tmp.Write("DataAsset/Common/Initialize Object Data.json", R"({"objects": ["a"]})");
    tmp.Write("Sound/SE/Crash.wav", "RIFF....");
    // The content need not be a real image, since the test loads it as a BytesAsset.
    tmp.Write("Textures/Road.png", "PNG");
    std::string error;
    auto json = Assets::LoadJson("DataAsset/Common/Initialize Object Data", &error);
    ASSERT_TRUE(json) << error;
    EXPECT_EQ((*json)["objects"][0], "a");
    // No extension is given, yet the .wav file is found, because LoadBytes tries the extensions it
    // knows.
    auto bytes = Assets::LoadBytes("Sound/SE/Crash", &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "RIFF....");
    // An address may carry its extension; the name is the stem either way.
    auto tex = Assets::Load<Engine::BytesAsset>("Textures/Road.png", &error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->name, "Road");
    EXPECT_EQ(Assets::AssetName("DataAsset/Common/Initialize Object Data"), "Initialize Object Data");
}

TEST(Assets, MissingAssetNamesItsAddress) {
    TempAssets tmp;
    LogCapture log;
    std::string error;
    EXPECT_FALSE(Assets::LoadJson("DataAsset/Game/Nope", &error));
    EXPECT_NE(error.find("DataAsset/Game/Nope: asset not found"), std::string::npos) << error;
    // One failure gives exactly one log line, with the same text the caller receives in error.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], error);
}

TEST(Assets, MalformedJsonNamesAddressAndLine) {
    TempAssets tmp;
    tmp.Write("DataAsset/Game/Broken.json", "{\n  \"a\": 1,\n  \"b\": 2,,\n}\n");
    LogCapture log;
    std::string error;
    EXPECT_FALSE(Assets::LoadJson("DataAsset/Game/Broken", &error));
    // The second comma after "b": 2 is the first thing that cannot be parsed, and it stands on the
    // third line of the text.
    EXPECT_NE(error.find("DataAsset/Game/Broken: line 3"), std::string::npos) << error;
    // Fixing the file makes the next load succeed: failures are not cached.
    tmp.Write("DataAsset/Game/Broken.json", R"({"a": 1})");
    EXPECT_TRUE(Assets::LoadJson("DataAsset/Game/Broken", &error)) << error;
}

TEST(Assets, AddressesThatLeaveTheRootAreRejected) {
    TempAssets tmp;
    // A file beside the root that an escaping address would reach.
    std::ofstream(tmp.dir() / "secret.json") << R"({"secret": true})";
    LogCapture log;
    // The list covers a leading and an inner parent step, an absolute path, backslashes as
    // separators, an empty address, a "." segment, an empty segment and a drive prefix.
    const char* bad[] = {"../secret", "DataAsset/../../secret", "/etc/hostname", "DataAsset\\..\\..\\secret",
                         "", "./secret", "DataAsset//x", "C:/secret"};
    for (const char* address : bad) {
        std::string error;
        EXPECT_FALSE(Assets::LoadJson(address, &error)) << address;
        // The message is checked as well as the failure, because an address that was accepted but
        // matched no file would also fail to load.
        EXPECT_NE(error.find("invalid asset address"), std::string::npos) << address << ": " << error;
    }
    // A symbolic link inside the root that points out of it is refused too.
    std::filesystem::create_directories(tmp.root() / "DataAsset");
    // The address DataAsset/Link is well formed, so the refusal has to come from where the link
    // leads. That is why the expected message differs from the one in the loop above.
    std::filesystem::create_symlink(tmp.dir() / "secret.json", tmp.root() / "DataAsset" / "Link.json");
    std::string error;
    EXPECT_FALSE(Assets::LoadJson("DataAsset/Link", &error));
    EXPECT_NE(error.find("outside the assets root"), std::string::npos) << error;
}

TEST(Assets, CacheReturnsTheSameObjectUntilCleared) {
    TempAssets tmp;
    tmp.Write("DataAsset/Game/PlayerSettings.json",
              R"({"minSpeed": 3, "brakingDistanceCurve": {"keys": [{"time": 0, "value": 1}]}})");
    auto a = Assets::Load<PlayerSettings>("DataAsset/Game/PlayerSettings");
    auto b = Assets::Load<PlayerSettings>("DataAsset/Game/PlayerSettings");
    ASSERT_TRUE(a);
    // Equal pointers show that the second load was served from the cache and not parsed again.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->AssetName(), "PlayerSettings");
    EXPECT_FLOAT_EQ(a->minSpeed, 3.0f);
    // The same address as another type is a separate entry.
    auto raw = Assets::LoadJson("DataAsset/Game/PlayerSettings");
    EXPECT_EQ(raw, Assets::LoadJson("DataAsset/Game/PlayerSettings"));
    Assets::ClearCache();
    // Because a still holds the first object, its memory cannot be reused, so a different pointer
    // proves that a new object was built.
    EXPECT_NE(Assets::Load<PlayerSettings>("DataAsset/Game/PlayerSettings").get(), a.get());
}

TEST(Assets, TypedLoadReportsTheJsonPath) {
    TempAssets tmp;
    tmp.Write("DataAsset/Game/PlayerSettings.json",
              R"({"minSpeed": 3, "brakingDistanceCurve": {"keys": [{"time": 0, "value": 1}, {"time": "x", "value": 2}]}})");
    LogCapture log;
    std::string error;
    EXPECT_FALSE(Assets::Load<PlayerSettings>("DataAsset/Game/PlayerSettings", &error));
    // The first key is good, so the index in the path is 1, the position of the key whose time is
    // a string.
    EXPECT_EQ(error, "DataAsset/Game/PlayerSettings: $.brakingDistanceCurve.keys[1].time: expected number, got string");
}

TEST(Assets, RegisteredLoaderReadsItsOwnExtension) {
    // A type local to this test keeps the loader registered below out of reach of the other tests.
    struct Note {
        std::string text;
    };
    TempAssets tmp;
    tmp.Write("Notes/Hello.txt", "hi there");
    tmp.Write("Notes/Hello.json", "{}");  // must not be picked for Note
    Assets::RegisterLoader<Note>({".txt"}, [](const Engine::AssetFile& f, std::string* error) -> std::shared_ptr<Note> {
        auto n = std::make_shared<Note>();
        // A loader reports failure by returning null, with the reason already written to error by
        // ReadText.
        if (!f.ReadText(n->text, error)) return nullptr;
        return n;
    });
    std::string error;
    auto note = Assets::Load<Note>("Notes/Hello", &error);
    ASSERT_TRUE(note) << error;
    EXPECT_EQ(note->text, "hi there");
}

// Records the status of a handle in Update and LateUpdate of each frame.
struct StatusProbe : Engine::Component {
    Engine::AssetHandle<Engine::JsonAsset> handle;
    std::vector<std::pair<int64_t, AssetStatus>> inUpdate, inLate;
    bool requestInUpdate = false;
    // Frame in which Update issues the request, compared with Time::frameCount().
    int64_t requestFrame = -1;
    void Update() override {
        // The !handle check makes this a single request. It runs before the status is recorded, so
        // the requesting frame gets an entry too.
        if (requestInUpdate && !handle && Engine::Time::frameCount() == requestFrame)
            handle = Assets::LoadAsync<Engine::JsonAsset>("DataAsset/A");
        if (handle) inUpdate.push_back({Engine::Time::frameCount(), handle->status()});
    }
    void LateUpdate() override {
        if (handle) inLate.push_back({Engine::Time::frameCount(), handle->status()});
    }
};

TEST(Assets, AsyncLoadCompletesAtFrameStreamsOfTheNextFrame) {
    TempAssets tmp;
    tmp.Write("DataAsset/A.json", R"({"v": 1})");
    Engine::Runtime rt;
    auto* probe = Engine::GameObject::Create("Probe")->AddComponent<StatusProbe>();
    probe->requestInUpdate = true;
    probe->requestFrame = 2;
    rt.RunFrames(3);
    ASSERT_TRUE(probe->handle);
    using P = std::pair<int64_t, AssetStatus>;
    // Frame 1 leaves no entry because no handle exists yet. The request is made in frame 2, and
    // the Update of frame 3 still sees it loading.
    EXPECT_EQ(probe->inUpdate, (std::vector<P>{{2, AssetStatus::Loading}, {3, AssetStatus::Loading}}));
    // In frame 3 the status changes between Update and LateUpdate, which places the completion
    // between those two phases.
    EXPECT_EQ(probe->inLate, (std::vector<P>{{2, AssetStatus::Loading}, {3, AssetStatus::Succeeded}}));
    EXPECT_EQ(probe->handle->result()->json["v"], 1);
    // Already cached: still the same latency.
    auto again = Assets::LoadAsync<Engine::JsonAsset>("DataAsset/A");
    EXPECT_EQ(again->status(), AssetStatus::Loading);
    // This request was made between frames, so a single frame is enough to complete it.
    rt.RunFrame();
    EXPECT_EQ(again->status(), AssetStatus::Succeeded);
    EXPECT_EQ(again->result().get(), probe->handle->result().get());
}

TEST(Assets, AsyncFailureReportsErrorAndCallsBackOnce) {
    TempAssets tmp;
    // Takes the error line that the failed load logs, so it does not reach the previous sink.
    LogCapture log;
    Engine::Runtime rt;
    auto h = Assets::LoadAsync<Engine::JsonAsset>("Sound/SE/Missing");
    int calls = 0;
    h->OnCompleted([&](const Engine::AssetRequest<Engine::JsonAsset>& r) {
        ++calls;
        EXPECT_EQ(r.status(), AssetStatus::Failed);
    });
    EXPECT_EQ(h->status(), AssetStatus::Loading);
    // Running several frames gives a repeated callback the chance to show up in calls.
    rt.RunFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(h->status(), AssetStatus::Failed);
    EXPECT_FALSE(h->result());
    EXPECT_NE(h->error().find("Sound/SE/Missing"), std::string::npos) << h->error();
    int late = 0;
    h->OnCompleted([&](const auto&) { ++late; });
    EXPECT_EQ(late, 1) << "a callback added after completion runs at once";
}

TEST(Assets, BuiltinResources) {
    TempAssets tmp;
    // The dots belong to the name: the lookup must add .json and not take .Config for an
    // extension.
    tmp.Write("Resources/QK.Basic.Config.json", R"({"x": 5})");
    tmp.Write("Resources/QK.Bad.Config.json", "{oops");
    auto cfg = Assets::LoadBuiltin("QK.Basic.Config");
    ASSERT_TRUE(cfg);
    EXPECT_EQ((*cfg)["x"], 5);
    {
        // The inner scope ends this capture before the next one begins, so each sees the lines of
        // its own load.
        LogCapture log;
        EXPECT_FALSE(Assets::LoadBuiltin("QK.Network.Config"));
        EXPECT_TRUE(log.errors.empty()) << "a missing built-in yields nothing, quietly";
    }
    LogCapture log;
    EXPECT_FALSE(Assets::LoadBuiltin("QK.Bad.Config"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Resources/QK.Bad.Config: line 1"), std::string::npos) << log.errors[0];
}

TEST(Assets, RootFromEnvironmentAndDefault) {
    // Clears a root set explicitly, so that the environment variable decides.
    Assets::SetRoot({});
    ::setenv("TAXI_ASSETS_DIR", "/tmp/elsewhere", 1);
    EXPECT_EQ(Assets::Root(), std::filesystem::path("/tmp/elsewhere"));
    ::unsetenv("TAXI_ASSETS_DIR");
    // Without either, the content is found from the program's own place, not the working folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder is shared by the whole process. It is moved away so that a root derived
    // from it would be wrong, and moved back before any expectation runs.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    const std::filesystem::path found = Assets::Root();
    std::filesystem::current_path(before);
    // The checkout's own content: this test's source sits beside it.
    EXPECT_TRUE(std::filesystem::is_regular_file(found / ".." / "Tests/Engine/Assets/AssetsTest.cpp")) << found;
    EXPECT_TRUE(found.is_absolute()) << found;
    // Asked again from the original working folder, the default root is still the same.
    EXPECT_EQ(Assets::DefaultRoot(), found);
    // The repository's own built-in resource loads from the default root.
    EXPECT_TRUE(Assets::LoadBuiltin("QK.Basic.Config"));
}

}  // namespace
