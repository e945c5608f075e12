// Command-line options of the game binary.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace App {

struct Options {
    bool headless = false;
    // "careful", "reckless" or "idle"; empty: nobody plays.
    std::string bot;
    int runs = 1;
    // Where the per-run summary lines go: a file, or "-" (and empty) for standard output.
    std::string summary;
    bool tapMode = false;
    bool debugMode = false;
    std::optional<int> frames;
    std::optional<double> seconds;
    uint64_t seed = 1;
    std::string dataDir;
    std::string screenshot;
    std::string record;
    std::string replay;
    // The local ad service's behaviour: "normal", "instant", "fail" or "none"; empty picks
    // instant for headless runs and screenshots, normal for the window.
    std::string ads;
    // Tuning values changed for this process, "Asset.field=value" each (--set), in order.
    std::vector<std::string> settings;
    bool help = false;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the arguments were good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace App
