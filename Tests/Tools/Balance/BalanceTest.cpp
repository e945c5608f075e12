// taxi-balance through the real binaries: the report of a few seeded runs is the same whatever the
// number of runs played at once and holds the lines taxi itself writes, a higher top speed shows as
// more crashes of the reckless bot, settings taxi refuses stop the tool, and the pictures are there
// at their sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Tests/Support/ToolRun.h"
#include "Tools/Balance/Report.h"
#include "Tools/MapScript/Plan.h"

namespace {
namespace fs = std::filesystem;
using Mirth::Testing::RunTool;

// Gives a path under a folder named after the process id, so test programs running side by side
// don't share files. Whatever is at that path is deleted, so a second call with the same name
// wipes what the first one gathered. The directory itself is not created: the tool makes its own
// --out folder, and a test that writes there first has to create it.
fs::path Scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("taxi-balance-test-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    return dir;
}

// Reads one JSON value per line. A file that can't be opened gives an empty vector rather than an
// error, so callers check the size before they index; a line that isn't JSON makes parse throw,
// which fails the test.
std::vector<nlohmann::json> Lines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    std::string text;
    while (std::getline(in, text)) out.push_back(nlohmann::json::parse(text));
    return out;
}

// A summary line without what the wall clock and the process's memory decide.
nlohmann::json Steady(nlohmann::json line) {
    // These values differ between two runs of the same seed, so they go before lines are compared.
    // The line is taken by value, which leaves the caller's copy whole, and erasing a key that
    // isn't there does nothing.
    for (const char* key : {"wall_seconds", "frame_ms_median", "frame_ms_p99", "frame_ms_max", "slowest_frame", "build_frame_ms",
                            "frame_ms_max_after_build", "slowest_frame_after_build", "resources"})
        line.erase(key);
    return line;
}

// Reads the size straight from the PNG header, without decoding: 8 bytes of signature, 8 of chunk
// length and type, then the width at byte 16 and the height at byte 20. A file that is missing,
// shorter than 24 bytes or not a PNG gives {0, 0}, so the size comparison fails instead of the
// test reading junk.
std::pair<int, int> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return {0, 0};
    // PNG numbers are stored highest byte first: the bytes 0, 0, 3, 32 make 3 * 256 + 32 = 800.
    auto be = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    return {be(16), be(20)};
}

int Crashes(const fs::path& report) {
    int total = 0;
    for (const auto& line : Lines(report / "runs.jsonl")) total += line["crashes"].get<int>();
    return total;
}

// Plays seeds 3 to 6 twice, with one job and with four, and uses these two reports for everything
// that follows: taxi's own line, the pictures, the compare command and a damaged copy.
TEST(BalanceReport, FourSeedsGiveTheSameRunsWhateverTheJobsAndTheLinesTaxiWrites) {
    const fs::path one = Scratch("jobs1"), four = Scratch("jobs4");
    for (const auto& [dir, jobs] : {std::pair{one, "1"}, std::pair{four, "4"}}) {
        auto run = RunTool(TAXI_BALANCE_BIN, {"--runs", "4", "--seconds", "30", "--bot", "reckless", "--jobs", jobs, "--seed-base", "3",
                                              "--out", dir.string()});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("played 4 of 4 runs"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("survival time"), std::string::npos) << "the summary table: " << run.out;
    }
    const auto a = Lines(one / "runs.jsonl"), b = Lines(four / "runs.jsonl");
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Line i belongs to seed 3 + i even if parallel runs finish in another order; this is what
        // lets the two reports be compared by index.
        EXPECT_EQ(a[i]["seed"], 3 + i) << "in seed order";
        EXPECT_EQ(Steady(a[i]), Steady(b[i])) << "seed " << 3 + i;
    }
    // Matching reports alone would not show that the seed has any effect on play, so the end
    // states of seeds 3 and 4 must differ.
    EXPECT_NE(a[0]["state_hash"], a[1]["state_hash"]) << "the seeds play different runs";
    // The same line as taxi's own for that seed and those options.
    const fs::path data = Scratch("direct-data");
    const fs::path summary = data / "summary.jsonl";
    // Scratch leaves the directory uncreated, and both the summary and taxi's data go into it.
    fs::create_directories(data);
    auto direct = RunTool(TAXI_BIN, {"--headless", "--bot", "reckless", "--seed", "4", "--seconds", "30", "--summary", summary.string(),
                                     "--data-dir", data.string()});
    ASSERT_EQ(direct.exitCode, 0) << direct.out;
    const auto own = Lines(summary);
    ASSERT_EQ(own.size(), 1u);
    // The direct run used seed 4, which is the second line of a report that starts at seed 3.
    EXPECT_EQ(Steady(own[0]), Steady(a[1]));
    // The run over its driving time: one point per crash, no more driving than game time, levels
    // from the start of driving that never fall and end at the level reached.
    for (const auto& line : a) {
        SCOPED_TRACE(line.dump());
        EXPECT_EQ(line["crash_points"].size(), line["crashes"].get<std::size_t>());
        const double survival = line["survival_seconds"].get<double>();
        EXPECT_GT(survival, 5.0);
        EXPECT_LT(survival, line["game_seconds"].get<double>());
        // A crash may fall at the very end of the run; the small slack keeps floating-point
        // rounding from failing it.
        for (const auto& c : line["crash_points"]) EXPECT_LE(c["seconds"].get<double>(), survival + 1e-9);
        const auto& levels = line["stage_levels"];
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(levels[0][0].get<double>(), 0.0);
        // Each entry is a pair of seconds and level. The comparison is strict, so an entry stands
        // for a rise: levels 1, 2, 4 pass, while 1, 2, 2 would fail.
        for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i][1].get<int>(), levels[i - 1][1].get<int>());
        EXPECT_EQ(levels.back()[1], line["max_stage_level"]);
    }

    // The pictures, at their sizes: the charts fixed, the heat map the plan's.
    for (const char* name : Mirth::Tools::Balance::ChartNames) {
        EXPECT_EQ(PngSize(one / name), (std::pair{Mirth::Tools::Balance::ChartWidth, Mirth::Tools::Balance::ChartHeight})) << name;
    }
    // The heat map takes its size from the city, so the expected size is worked out here from the
    // same template instead of being written down as numbers that a map change would outdate. The
    // components are registered before the template is instantiated.
    Engine::Runtime runtime;
    Mirth::Game::RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents();
    std::string error;
    auto* map = Engine::Templates::Instantiate("Templates/Map/City", nullptr, &error);
    ASSERT_NE(map, nullptr) << error;
    auto plan = Mirth::Tools::RenderPlan(map, Mirth::Tools::PlanOptions{}, &error);
    ASSERT_TRUE(plan) << error;
    const std::pair planSize{plan->image.Width(), plan->image.Height()};
    EXPECT_EQ(PngSize(one / "crash-heatmap.png"), planSize);
    EXPECT_TRUE(fs::exists(one / "index.html"));

    // compare: the table of both and the pictures with both, the heat maps side by side.
    const fs::path cmp = Scratch("compare");
    auto compared = RunTool(TAXI_BALANCE_BIN, {"compare", one.string(), four.string(), "--out", cmp.string()});
    ASSERT_EQ(compared.exitCode, 0) << compared.out;
    EXPECT_NE(compared.out.find("B - A median"), std::string::npos) << compared.out;
    EXPECT_NE(compared.out.find("crashes"), std::string::npos) << compared.out;
    for (const char* name : {"score.png", "coins.png", "crashes.png", "crash-rate.png", "survival.png", "stage-level.png"})
        EXPECT_EQ(PngSize(cmp / name), (std::pair{Mirth::Tools::Balance::ChartWidth, Mirth::Tools::Balance::ChartHeight})) << name;
    // Two plans next to each other double the width and keep the height: plans of 300 by 900 would
    // give 600 by 900.
    EXPECT_EQ(PngSize(cmp / "crash-heatmap.png"), (std::pair{planSize.first * 2, planSize.second}));
    EXPECT_TRUE(fs::exists(cmp / "compare.html"));
    EXPECT_TRUE(fs::exists(cmp / "compare.txt"));

    // A damaged report is named with the line that is wrong; nothing is compared.
    const fs::path damaged = Scratch("damaged");
    fs::create_directories(damaged);
    fs::copy_file(one / "runs.jsonl", damaged / "runs.jsonl");
    std::ofstream(damaged / "runs.jsonl", std::ios::app) << "{\"seed\": 9, \"score\": 1}\n";
    auto refused = RunTool(TAXI_BALANCE_BIN, {"compare", one.string(), damaged.string(), "--out", Scratch("no-compare").string()});
    // Exit code 1 means a report that can't be used; refused options and settings end with 2, as
    // the last test checks.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("runs.jsonl:5: the summary line has no number \"coins\""), std::string::npos) << refused.out;
    EXPECT_FALSE(fs::exists(Scratch("no-compare")));
    auto missing = RunTool(TAXI_BALANCE_BIN, {"compare", one.string(), (damaged / "nothing").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("is " + (damaged / "nothing").string() + " a balance report?"), std::string::npos) << missing.out;
    // The parent is the per-process folder that the Scratch paths share, so this clears the other
    // directories of the test too. A failed ASSERT returns earlier and leaves the files to look
    // at.
    fs::remove_all(one.parent_path());
}

TEST(BalanceReport, AHigherTopSpeedCrashesTheRecklessBotMore) {
    // Over 36 s (about 25 s of driving) the reckless bot crosses the lanes more often the faster it
    // drives; the shipped top speed is 30.
    const fs::path slow = Scratch("slow"), fast = Scratch("fast");
    // The two calls differ only in the top speed and the output folder. The speeds lie well to
    // either side of the shipped one, so the effect stands out in just eight runs.
    for (const auto& [dir, speed] : {std::pair{slow, "PlayerSettings.maxSpeed=14"}, std::pair{fast, "PlayerSettings.maxSpeed=60"}}) {
        auto run = RunTool(TAXI_BALANCE_BIN, {"--runs", "8", "--seconds", "36", "--bot", "reckless", "--jobs", "4", "--set", speed,
                                              "--out", dir.string()});
        ASSERT_EQ(run.exitCode, 0) << run.out;
    }
    // Totals over all eight runs are compared, and one extra crash is not enough: with 6 crashes
    // at the slow speed, 7 fails and 8 passes.
    EXPECT_GT(Crashes(fast), Crashes(slow) + 1);
    std::ifstream meta(fast / "report.json");
    // The report keeps the override as it was typed, so a reader can tell which settings produced
    // its numbers.
    EXPECT_EQ(nlohmann::json::parse(meta)["set"], nlohmann::json::array({"PlayerSettings.maxSpeed=60"}));
    fs::remove_all(slow.parent_path());
}

// Checks the refusals on taxi first, then that taxi-balance passes on taxi's reason and exit code
// instead of reporting failed runs of its own.
TEST(BalanceReport, SettingsTaxiRefusesStopTheToolWithTaxisReason) {
    struct Case {
        const char* set;
        const char* says;
    } cases[] = {
        {"PlayerSettings.maxSped=28", "PlayerSettings has no field 'maxSped'"},
        {"NoSuchSettings.maxSpeed=28", "no settings asset is called 'NoSuchSettings'"},
        {"PlayerSettings.maxSpeed=fast", "expected number, got string"},
        {"PlayerSettings.maxSpeed=5", "must be at least minSpeed"},
        {"StageLevelMaster.param[0].spawnRate=1.5", "must lie in 0 .. 1"},
    };
    const fs::path data = Scratch("refused-data");
    for (const auto& c : cases) {
        auto run = RunTool(TAXI_BIN, {"--headless", "--bot", "reckless", "--seconds", "5", "--set", c.set, "--data-dir", data.string()});
        EXPECT_EQ(run.exitCode, 2) << c.set << ": " << run.out;
        // The message has to repeat the whole option as given, so that with several --set options
        // it is clear which one was refused.
        EXPECT_NE(run.out.find(std::string("taxi: --set ") + c.set + ": "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // A finished run prints a summary line holding this key, so its absence shows that the
        // setting was refused before play began.
        EXPECT_EQ(run.out.find("\"state_hash\""), std::string::npos) << "no run played: " << run.out;
    }
    const fs::path out = Scratch("refused");
    auto run = RunTool(TAXI_BALANCE_BIN, {"--runs", "6", "--seconds", "5", "--bot", "careful", "--jobs", "2", "--set",
                                          "PlayerSettings.maxSped=28", "--out", out.string()});
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("PlayerSettings has no field 'maxSped'"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out / "runs.jsonl"));
    // The tool's own options.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--runs", "0", "--seconds", "5", "--bot", "careful", "--out", out.string()},
             {"--runs", "2", "--seconds", "5", "--bot", "idle", "--out", out.string()},
             {"--runs", "2", "--seconds", "5", "--bot", "careful"},
             {"--runs", "2", "--seconds", "5", "--bot", "careful", "--out", out.string(), "--jobs", "0"},
             {"compare", out.string()}}) {
        // Each list has one thing wrong: zero runs, a bot the tool does not take, no --out, zero
        // jobs, and a compare with a single report.
        EXPECT_EQ(RunTool(TAXI_BALANCE_BIN, bad).exitCode, 2) << bad[1];
    }
    fs::remove_all(out.parent_path());
}

}  // namespace
