// Plays the seeded runs of a balance report: one `taxi --headless` child process per run, a few at
// a time, each with a fresh data folder of its own, so every run is single-threaded, deterministic
// and independent of how many play at once.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Mirth::Tools::Balance {

struct RunPlan {
    std::filesystem::path taxi;  // the game binary
    int runs = 20;
    double seconds = 180.0;      // game time per run
    std::string bot = "careful";
    std::uint64_t seedBase = 1;  // seeds seedBase .. seedBase + runs - 1
    int jobs = 1;
    std::vector<std::string> settings;  // --set values, passed on as they are
    std::filesystem::path out;
};

struct PlayResult {
    int exitCode = 0;   // 0; 2 when taxi refused its options (a bad --set); 1 for any other failure
    std::string error;  // what went wrong, with the failing run's own words
    std::vector<nlohmann::json> lines;  // in seed order
};

// Plays every run; `progress` is called after each one ends (done, total, playing).
PlayResult PlayRuns(const RunPlan& plan, const std::function<void(int, int, int)>& progress);

}  // namespace Mirth::Tools::Balance
