// The analytics wrapper over the local services: every event of the game as its exact line in
// analytics.jsonl, events before start-up logged and dropped, the start-up check answering on
// another thread and continuing on the main one, the boot sequence in order (and without the
// social and attribution services in debug mode), and a killed process keeping its lines whole.
#include <gtest/gtest.h>

#include <future>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/Ads/AdsStartup.h"
#include "Common/Ads/JsonLinesFile.h"
#include "Common/Ads/LocalAnalytics.h"
#include "Tests/Common/Ads/AdsTestSupport.h"

using namespace Mirth;
using Mirth::Testing::AdsWorld;
using Json = nlohmann::ordered_json;

namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fixed clock: 2026-12-24T15:30:00.125Z.
std::chrono::system_clock::time_point FixedTime() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1798126200125LL));
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Configure(AdsMode::Instant);
        AdsWorld::SetDebugMode(true);
        file = std::make_shared<JsonLinesFile>(world.EventFile(), FixedTime);
        AdServices::SetAnalytics(std::make_shared<LocalAnalytics>(file));
    }
    // Starts the wrapper and runs frames until its start-up has come back to the main thread.
    void StartAnalytics() {
        int ready = 0;
        VesperManager::Initialize([&] { ++ready; }, {});
        ASSERT_TRUE(world.RunUntilAnswered([&] { return ready == 1; }));
        ASSERT_TRUE(VesperManager::IsInitialized());
    }
    bool FrameworkLogHas(const std::string& line) const {
        for (const std::string& l : QK::QKDebug::BasicLogObject().Logs()) {
            if (l == line) return true;
        }
        return false;
    }

    AdsWorld world;
    std::shared_ptr<JsonLinesFile> file;
};

TEST_F(AnalyticsTest, EveryEventIsOneLineWithItsParameters) {
    StartAnalytics();
    const std::string t = R"({"time":"2026-12-24T15:30:00.125Z","service":"analytics",)";
    struct Case {
        std::function<void()> send;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[] { VesperManager::SendBootEvent(); }, t + R"("name":"Boot","parameters":{"Boot":"Boot"}})"},
        {[] { VesperManager::LogEvent("TitleScene", "ClickButton", "SkinButton"); },
         t + R"("name":"TitleScene","parameters":{"ClickButton":"SkinButton"}})"},
        {[] { VesperManager::LogEventChangeSkin(7); }, t + R"("name":"TitleScene","parameters":{"ChangeSkin":"Skin07"}})"},
        {[] { VesperManager::LogEventUnlockSkin(12); }, t + R"("name":"TitleScene","parameters":{"SkinUnlock":"Skin12"}})"},
        {[] { VesperManager::LogEventUnlockSkin(123); }, t + R"("name":"TitleScene","parameters":{"SkinUnlock":"Skin123"}})"},
        {[] { AdServices::Analytics()->LogEvent("UnlockSkin", "Skin", VesperManager::SkinText(1)); },
         t + R"("name":"UnlockSkin","parameters":{"Skin":"Skin01"}})"},
        {[] { VesperManager::LogEvent("ContinueScene", "ClickButton", "YESButton"); },
         t + R"("name":"ContinueScene","parameters":{"ClickButton":"YESButton"}})"},
        {[] { VesperManager::LogEvent("ContinueScene", "ClickButton", "NOButton"); },
         t + R"("name":"ContinueScene","parameters":{"ClickButton":"NOButton"}})"},
        {[] { VesperManager::LogEvent("ResultSceneScore", "Score", 42); },
         t + R"("name":"ResultSceneScore","parameters":{"Score":42}})"},
        {[] { VesperManager::LogEvent("ResultScene", "ClickButton", "RetryButton"); },
         t + R"("name":"ResultScene","parameters":{"ClickButton":"RetryButton"}})"},
        {[] { VesperManager::LogEvent("ResultScene", "ClickButton", "TitleButton"); },
         t + R"("name":"ResultScene","parameters":{"ClickButton":"TitleButton"}})"},
        // Text that is not UTF-8 is written, replaced, instead of breaking the file.
        {[] { VesperManager::LogEvent("ResultScene", "ClickButton", std::string("a\xff")); },
         t + "\"name\":\"ResultScene\",\"parameters\":{\"ClickButton\":\"a\xEF\xBF\xBD\"}}"},
    };
    // The start-up wrote the standard app-open event.
    std::vector<std::string> lines = ReadLines(world.EventFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], t + R"("name":"app_open","parameters":{}})");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        cases[i].send();
        lines = ReadLines(world.EventFile());
        ASSERT_EQ(lines.size(), i + 2);
        EXPECT_EQ(lines.back(), cases[i].line);
    }
    EXPECT_TRUE(FrameworkLogHas("Vesperイベント ResultSceneScore Score 42"));
    EXPECT_TRUE(FrameworkLogHas("Vesperイベント TitleScene ChangeSkin Skin07"));
    EXPECT_TRUE(FrameworkLogHas("analytics " + cases[0].line)) << "each line is mirrored to the framework log";
    EXPECT_TRUE(FrameworkLogHas("●Vesper　Boot送信前"));
    EXPECT_TRUE(FrameworkLogHas("●Vesper　Boot送信後"));
}

TEST_F(AnalyticsTest, EventsBeforeStartUpAreLoggedAndDropped) {
    VesperManager::LogEvent("ContinueScene", "ClickButton", "YESButton");
    VesperManager::LogEvent("ResultSceneScore", "Score", 3);
    VesperManager::SendBootEvent();
    EXPECT_FALSE(std::filesystem::exists(world.EventFile()));
    EXPECT_TRUE(FrameworkLogHas("Vesperイベント ContinueScene ClickButton YESButton"));
    EXPECT_TRUE(FrameworkLogHas("Vesperイベント ResultSceneScore Score 3"));
    EXPECT_FALSE(FrameworkLogHas("●Vesper　Boot送信前"));
}

TEST_F(AnalyticsTest, TheStartUpCheckAnswersOnAWorkerAndContinuesOnTheMainThread) {
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    int ready = 0;
    VesperManager::Initialize(
        [&] {
            ++ready;
            ranOn = std::this_thread::get_id();
        },
        {});
    // Give the worker time to answer; its answer waits for the next frame.
    for (int i = 0; i < 40 && !VesperManager::IsInitialized(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ready) break;
    }
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(VesperManager::IsInitialized()) << "nothing changes off the main thread";
    ASSERT_TRUE(world.RunUntilAnswered([&] { return ready == 1; }));
    EXPECT_EQ(ranOn, main);
    EXPECT_TRUE(VesperManager::IsInitialized());
    EXPECT_TRUE(FrameworkLogHas("Vesper Initialized."));
}

TEST_F(AnalyticsTest, AStartUpThatFindsNoWritableFolderReportsTheError) {
    // A plain file where the folder should be.
    std::filesystem::path blocked = world.folder / "blocked";
    std::ofstream(blocked) << "x";
    AdServices::SetAnalytics(std::make_shared<LocalAnalytics>(std::make_shared<JsonLinesFile>(blocked / "analytics.jsonl")));
    int ready = 0, errors = 0;
    VesperManager::Initialize([&] { ++ready; }, [&] { ++errors; });
    ASSERT_TRUE(world.RunUntilAnswered([&] { return errors == 1; }));
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(VesperManager::IsInitialized());
    bool logged = false;
    for (const std::string& l : QK::QKDebug::BasicLogObject().Logs()) {
        logged |= l.find("Vesper Initialization Error.") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(AnalyticsTest, TheBootStartsTheServicesInOrder) {
    struct Case {
        bool debug;
        std::vector<std::string> names;  // service/name, in file order
    };
    const std::vector<Case> cases = {
        {false,
         {"attribution/Connect", "social/Initialize", "analytics/Boot", "social/ActivateApp", "analytics/app_open",
          "analytics/Boot"}},
        // Debug mode: neither the attribution nor the social service starts.
        {true, {"analytics/Boot", "analytics/app_open", "analytics/Boot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debug ? "debug" : "release");
        AdsWorld::Reset();
        std::filesystem::remove(world.EventFile());
        world.Configure(AdsMode::Instant);
        AdsWorld::SetDebugMode(c.debug);
        StartAdvertisingAndAnalytics();
        EXPECT_TRUE(AdNetworkManager::Instance()->IsInitialized());
        ASSERT_TRUE(world.RunUntilAnswered([] { return VesperManager::IsInitialized(); }));
        world.rt->RunFrames(2);
        std::vector<std::string> names;
        for (const std::string& line : ReadLines(world.EventFile())) {
            Json j = Json::parse(line);
            names.push_back(j["service"].get<std::string>() + "/" + j["name"].get<std::string>());
            EXPECT_EQ(j.begin().key(), "time");
        }
        // The social service's activation was queued before the analytics check began, so it
        // comes first even when the check answers within the same frame.
        EXPECT_EQ(names, c.names);
        for (const std::string& line : ReadLines(world.EventFile())) {
            EXPECT_EQ(line.find("TQWNEJDL"), std::string::npos) << "the API key is never written";
        }
    }
}

TEST_F(AnalyticsTest, AKilledProcessKeepsEveryLineItReportedWritten) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JsonLinesFile f(world.EventFile(), FixedTime);
        Json p;
        p["Score"] = 7;
        bool ok = f.Append("analytics", "ResultSceneScore", p).ok;
        // Killed right after the event, with no chance to flush or close anything.
        if (ok) ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child could not write its event";
    EXPECT_EQ(Text(world.EventFile()),
              R"({"time":"2026-12-24T15:30:00.125Z","service":"analytics","name":"ResultSceneScore","parameters":{"Score":7}})"
              "\n");
}

TEST_F(AnalyticsTest, ALineCutShortEarlierIsClosedBeforeTheNextOne) {
    std::ofstream(world.EventFile(), std::ios::binary) << R"({"time":"x","name":"Bo)";
    ASSERT_TRUE(file->Append("analytics", "Boot", Json{{"Boot", "Boot"}}).ok);
    std::vector<std::string> lines = ReadLines(world.EventFile());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"time":"x","name":"Bo)");
    EXPECT_NO_THROW(Json::parse(lines[1]));
}

// The start-up check's callback may let go of the last owner of the service, which then ends on the
// check's own thread; under load this used to join that thread from itself and abort the process.
TEST_F(AnalyticsTest, AServiceReleasedByItsOwnCheckEndsCleanly) {
    for (int round = 0; round < 20; ++round) {
        auto owner = std::make_shared<std::shared_ptr<LocalAnalytics>>(std::make_shared<LocalAnalytics>(file));
        std::promise<void> finished;
        LocalAnalytics* service = owner->get();
        service->CheckAndFixDependenciesAsync([owner, &finished](DependencyStatus) {
            owner->reset();
            finished.set_value();
        });
        owner.reset();
        ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
}

TEST(VesperSkinText, HasAtLeastTwoDigits) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Skin00"}, {1, "Skin01"}, {7, "Skin07"}, {12, "Skin12"}, {123, "Skin123"}, {-3, "Skin-03"}};
    for (const auto& [id, text] : cases) EXPECT_EQ(VesperManager::SkinText(id), text) << id;
}

}  // namespace
