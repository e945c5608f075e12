// The player programs over whole headless runs with the real cross traffic: careful play beats
// reckless play over a handful of seeds, idle play in auto-start mode still reaches the first
// stop, a batch retries through the result panel, and a run's summary agrees with what the run
// state showed while it played.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Save/SaveDataManager.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Input/Input.h"
#include "Engine/Storage/Prefs.h"
#include "Game/Run/GameSceneCommonInfo.h"
#include "Game/Scene/HeadlessRun.h"

using namespace Mirth::Game;
using Phase = GameSceneEnums::Phase;

namespace {

// A fresh save folder and run state for each run.
class BotRun {
public:
    explicit BotRun(uint64_t seed) : rt_(Engine::RuntimeSettings{.seed = seed}) {}
    ~BotRun() {
        GameSceneCommonInfo::ResetInstanceForTests();
        std::filesystem::remove_all(dir_);
    }
    Engine::Runtime& runtime() { return rt_; }

private:
    // Made before the runtime, so the record and the run state are fresh when it starts.
    struct Fresh {
        explicit Fresh(const std::filesystem::path& dir) {
            std::filesystem::remove_all(dir);
            Engine::Prefs::Instance().Open(dir);
            Mirth::Common::Save::SaveDataManager::Reset();
            GameSceneCommonInfo::ResetInstanceForTests();
        }
    };
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                                 ("taxi-bot-test-" + std::to_string(::getpid()));
    Fresh fresh_{dir_};
    Engine::Runtime rt_;
};

nlohmann::ordered_json Play(uint64_t seed, BotKind bot, double seconds) {
    BotRun run(seed);
    HeadlessRunOptions options;
    options.bot = bot;
    options.seconds = seconds;
    return RunGameHeadless(run.runtime(), options).summary;
}

TEST(Bot, CarefulDeliversMoreAndCrashesLessThanReckless) {
    int carefulDeliveries = 0, recklessDeliveries = 0, carefulCrashes = 0, recklessCrashes = 0;
    for (uint64_t seed : {1u, 3u, 4u, 6u}) {
        auto careful = Play(seed, BotKind::Careful, 240.0);
        auto reckless = Play(seed, BotKind::Reckless, 240.0);
        EXPECT_EQ(careful["bot"], "careful");
        EXPECT_EQ(reckless["bot"], "reckless");
        carefulDeliveries += careful["deliveries"].get<int>();
        recklessDeliveries += reckless["deliveries"].get<int>();
        carefulCrashes += careful["crashes"].get<int>();
        recklessCrashes += reckless["crashes"].get<int>();
    }
    EXPECT_GT(carefulDeliveries, recklessDeliveries);
    EXPECT_LT(carefulCrashes, recklessCrashes);
}

// Nobody touches: the taxi drives itself to the boarding stop, everyone boards, and it waits there
// for the tap that never comes.
TEST(Bot, IdleInAutoStartModeDrivesToTheFirstStopAndWaits) {
    BotRun run(2);
    HeadlessRunOptions options;
    options.bot = BotKind::Idle;
    options.seconds = 40.0;
    int touchedFrames = 0;
    auto& input = run.runtime().GetService<Engine::InputSystem>();
    options.onRunEnd = [&](const HeadlessRunResult&) {
        GameSceneObjects o = FindGameScene();
        ASSERT_NE(o.taxi, nullptr);
        EXPECT_TRUE(o.taxi->IsStopGetOnArea());
    };
    auto hook = run.runtime().AddHook(Engine::Phase::FrameStreams, 0, [&] {
        if (!input.Touches().empty()) ++touchedFrames;
    });
    auto s = RunGameHeadless(run.runtime(), options).summary;
    run.runtime().RemoveHook(hook);
    EXPECT_EQ(touchedFrames, 0);
    EXPECT_EQ(s["bot"], "idle");
    EXPECT_GT(s["check_points_passed"].get<int>(), 0);
    EXPECT_GT(s["boardings"].get<int>(), 0);
    EXPECT_EQ(s["deliveries"], 0);
    EXPECT_EQ(s["crashes"], 0);
    EXPECT_EQ(s["final_phase"], "Game");
}

// What the run state showed while the run played, counted by a watcher of its observable values,
// against the summary written at its end.
struct Watcher {
    int crashes = 0, continues = 0, spans = 0, maxLevel = 0, boarded = 0, riding = 0;
    std::vector<Engine::Rx::Disposable> subs;
    void Watch() {
        auto& info = *GameSceneCommonInfo::Instance();
        Phase last = info.Phase().Value();
        subs.push_back(info.Phase().Changes().Subscribe([this, last](const Phase& p) mutable {
            if (last == Phase::Game && (p == Phase::Continue || p == Phase::GameEnd)) ++crashes;
            if (p == Phase::ReturnFromContinue) ++continues;
            last = p;
        }));
        subs.push_back(info.SpanOfTime().Changes().Subscribe([this](const GameSceneEnums::SpanOfTime&) { ++spans; }));
        subs.push_back(info.StageLevelID().AsObservable().Subscribe([this](const int& l) { maxLevel = std::max(maxLevel, l); }));
        riding = info.CurrentPassengerCount().Value();
        subs.push_back(info.CurrentPassengerCount().Changes().Subscribe([this](const int& n) {
            if (n > riding) boarded += n - riding;
            riding = n;
        }));
    }
    void Stop() {
        for (auto& s : subs) s->Dispose();
        subs.clear();
    }
};

TEST(Bot, ABatchRetriesFromTheResultAndEachSummaryAgreesWithTheRunState) {
    BotRun run(5);
    HeadlessRunOptions options;
    options.bot = BotKind::Reckless;
    options.runs = 2;
    std::vector<nlohmann::ordered_json> summaries;
    std::vector<Watcher> watched;
    Watcher watcher;
    bool watching = false;
    auto hook = run.runtime().AddHook(Engine::Phase::FrameStreams, 0, [&] {
        // A new run's scene: watch it from its first frame.
        if (!watching && FindGameScene().scene) {
            watcher = Watcher{};
            watcher.Watch();
            watching = true;
        }
    });
    options.onRunEnd = [&](const HeadlessRunResult& r) {
        watcher.Stop();
        watched.push_back(watcher);
        watching = false;
        summaries.push_back(r.summary);
        auto& info = *GameSceneCommonInfo::Instance();
        EXPECT_EQ(r.summary["score"], info.PassengerCount().Value());
        EXPECT_EQ(r.summary["coins"], info.GetCoin().Value());
        EXPECT_EQ(r.summary["stage_level"], info.StageLevelID().Value());
    };
    RunGameHeadless(run.runtime(), options);
    run.runtime().RemoveHook(hook);
    ASSERT_EQ(summaries.size(), 2u) << "the second run never started";
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& s = summaries[i];
        const Watcher& w = watched[i];
        EXPECT_EQ(s["run"], static_cast<int>(i) + 1);
        EXPECT_EQ(s["runs"], 2);
        EXPECT_EQ(s["result_shown"], true);
        EXPECT_EQ(s["final_phase"], "GameEnd");
        EXPECT_EQ(s["scene"], "Game");
        EXPECT_EQ(s["crashes"], w.crashes);
        EXPECT_EQ(s["crashes"], 2);
        EXPECT_EQ(s["continues_used"], w.continues);
        EXPECT_EQ(s["continues_used"], 1);
        EXPECT_EQ(s["spans_changed"], w.spans);
        EXPECT_EQ(s["spans_changed"], s["spans_of_time_passed"]);
        EXPECT_EQ(s["max_stage_level"], w.maxLevel);
        EXPECT_EQ(s["boardings"], w.boarded);
        EXPECT_EQ(s["deliveries"], s["score"]);
        EXPECT_EQ(s["deliveries"], s["passengers"]["delivered"]);
        EXPECT_EQ(s["falls"], s["passengers"]["fallen"]);
        EXPECT_EQ(s["max_tower_layers"], s["passengers"]["largest_tower"]);
        EXPECT_GE(s["penalties"].get<int>(), 0);
    }
    // The second run started afresh: its score is its own.
    EXPECT_LE(summaries[1]["score"].get<int>(), summaries[1]["boardings"].get<int>());
}

}  // namespace
