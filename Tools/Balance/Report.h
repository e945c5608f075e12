// A balance report folder: runs.jsonl (one summary line per run, as `taxi --summary` writes it),
// report.json (how the runs were played), the text summary and the pictures; and the comparison of
// two reports.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Mirth::Tools::Balance {

struct CrashPoint {
    double seconds = 0;
    double x = 0, z = 0;
};

// One run's values as the report uses them.
struct RunRecord {
    std::uint64_t seed = 0;
    double score = 0, coins = 0, survivalSeconds = 0, crashes = 0, maxStageLevel = 0;
    // Crashes per minute of driving: a run ends at its last continue's crash, so the count alone
    // hardly moves; the rate shows how soon they come.
    double crashesPerMinute = 0;
    bool reachedLimit = false;  // the run ended at its time limit, not at its result
    std::vector<std::pair<double, int>> stageLevels;
    std::vector<CrashPoint> crashPoints;
};

struct Report {
    std::filesystem::path dir;
    std::string label;  // the folder's name
    // runs, seconds, bot, seed_base, set (the overrides), map
    nlohmann::json meta;
    std::vector<RunRecord> runs;
};

// Reads a summary line; nullopt with *error when a field the report needs is missing.
std::optional<RunRecord> ReadRunRecord(const nlohmann::json& line, std::string* error);
// Reads DIR/report.json and DIR/runs.jsonl.
std::optional<Report> ReadReport(const std::filesystem::path& dir, std::string* error);

// "100 runs of 180 s, bot reckless, seeds 1..100, set PlayerSettings.maxSpeed=28".
std::string Describe(const Report& report);
// Median and quartiles of score, coins, survival time, crashes (and per minute) and the stage level reached.
std::string SummaryText(const Report& report);
// Both reports' medians and quartiles side by side with the change from A to B.
std::string CompareText(const Report& a, const Report& b);

// The pictures of one report, into its folder: score.png, coins.png, crash-rate.png, survival.png,
// stage-level.png, crash-heatmap.png, and index.html showing them with the summary.
bool WritePictures(const Report& report, std::string* error);
// The same pictures with both reports in each (the heat maps side by side), crashes.png (per run),
// compare.txt and
// compare.html, into `out`.
bool WriteComparison(const Report& a, const Report& b, const std::filesystem::path& out, std::string* error);

// The names of the pictures WritePictures makes, and their size in pixels (the heat map's depends
// on the map).
inline constexpr const char* ChartNames[] = {"score.png", "coins.png", "crash-rate.png", "survival.png", "stage-level.png"};
inline constexpr int ChartWidth = 960, ChartHeight = 600;

}  // namespace Mirth::Tools::Balance
