// taxi-balance: plays seeded headless runs of the game in parallel and writes a balance report
// (runs.jsonl, pictures, a text summary), or compares two reports.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "Game/Scene/GameSceneBuilder.h"
#include "Tools/Balance/Report.h"
#include "Tools/Balance/Runner.h"

namespace {
namespace fs = std::filesystem;
using namespace Mirth::Tools::Balance;

const char* kUsage =
    "usage: taxi-balance --runs N --seconds S --bot careful|reckless --out DIR [options]\n"
    "       taxi-balance compare A B [--out DIR]\n"
    "Plays N headless runs (seeds K .. K+N-1) of S seconds of game time each and writes the report\n"
    "folder DIR: runs.jsonl (one summary line per run), report.json, score.png, coins.png,\n"
    "survival.png, stage-level.png, crash-heatmap.png and index.html; the summary goes to the terminal.\n"
    "  --set A.FIELD=VALUE  change a tuning value for every run (as taxi --set; repeatable)\n"
    "  --seed-base K        the first seed (default 1)\n"
    "  --jobs J             runs played at once (default: the machine's cores)\n"
    "  --map TEMPLATE       the map drawn under the crash heat map (default Templates/Map/City)\n"
    "  --compare BASE       also compare the new report with the report BASE, into DIR/compare\n"
    "  --taxi PATH          the game binary (default: taxi beside this program)\n"
    "compare A B: both reports' medians and quartiles side by side with the change from A to B, and\n"
    "the pictures with both in each, into DIR (default B/compare-A): compare.txt, compare.html, *.png.\n"
    "Exit code 2: bad options or a --set that taxi refuses.\n";

// Gives back exit code 2, so main can report a bad option and leave with one `return Usage(...)`.
int Usage(const std::string& error) {
    std::fprintf(stderr, "taxi-balance: %s\n%s", error.c_str(), kUsage);
    return 2;
}

// True only when the whole text is one number of type T. "12x" fails because parsing stops at the
// x, an empty text fails, and so does a value too large for T. `out` may already have been changed
// when this returns false, as with "12x", so callers must not go on with it.
template <class T>
bool Number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

// Follows the Linux link to the running executable, so the working directory does not matter. If
// the link cannot be read, the bare name is used, relative to the working directory.
fs::path Beside(const char* name) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(name) : self.parent_path() / name;
}

// Reads both reports before anything is written, prints the table, then writes the pictures.
// Returns main's exit code: 0, or 1 with the reason on stderr. An empty `out` means a folder
// inside b, named after a's label.
int Compare(const fs::path& a, const fs::path& b, fs::path out) {
    std::string error;
    auto ra = ReadReport(a, &error);
    // The comma operator drops fprintf's character count and makes 1 the returned value.
    if (!ra) return std::fprintf(stderr, "taxi-balance: %s\n", error.c_str()), 1;
    auto rb = ReadReport(b, &error);
    if (!rb) return std::fprintf(stderr, "taxi-balance: %s\n", error.c_str()), 1;
    if (out.empty()) out = b / ("compare-" + ra->label);
    std::cout << CompareText(*ra, *rb);
    if (!WriteComparison(*ra, *rb, out, &error)) return std::fprintf(stderr, "taxi-balance: %s\n", error.c_str()), 1;
    std::cout << "pictures and the table: " << (out / "compare.html").string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (!args.empty() && args[0] == "compare") {
        std::vector<std::string> folders;
        fs::path out;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--out") {
                if (i + 1 >= args.size()) return Usage("--out needs a folder");
                out = args[++i];
            } else if (args[i].rfind("--", 0) == 0) {
                return Usage("unknown option '" + args[i] + "' for compare");
            } else {
                // Anything without a leading "--" is a report folder, so the two folders may stand
                // before or after --out.
                folders.push_back(args[i]);
            }
        }
        if (folders.size() != 2) return Usage("compare wants two report folders");
        return Compare(folders[0], folders[1], out);
    }

    RunPlan plan;
    plan.taxi = Beside("taxi");
    // hardware_concurrency gives 0 when the number is unknown; one job is used then.
    const unsigned cores = std::thread::hardware_concurrency();
    plan.jobs = cores > 0 ? static_cast<int>(cores) : 1;
    bool haveRuns = false, haveSeconds = false, haveBot = false;
    std::string map = Mirth::Game::GameSceneOptions::DefaultMapTemplate;
    fs::path baseline;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // From here on each option takes exactly one value, so a last argument with nothing after
        // it is an error: "--runs" alone needs a value, "foo" alone is unexpected.
        if (i + 1 >= args.size()) return Usage(a.rfind("--", 0) == 0 ? "option " + a + " needs a value" : "unexpected '" + a + "'");
        const std::string v = args[++i];
        if (a == "--runs") {
            if (!Number(v, plan.runs) || plan.runs < 1) return Usage("--runs wants a whole number >= 1, got '" + v + "'");
            haveRuns = true;
        } else if (a == "--seconds") {
            // from_chars also reads "inf" and "nan", and infinity would pass a plain test for
            // being above 0.
            if (!Number(v, plan.seconds) || !std::isfinite(plan.seconds) || plan.seconds <= 0)
                return Usage("--seconds wants a number above 0, got '" + v + "'");
            haveSeconds = true;
        } else if (a == "--bot") {
            if (v != "careful" && v != "reckless") return Usage("--bot wants careful or reckless, got '" + v + "'");
            plan.bot = v;
            haveBot = true;
        } else if (a == "--set") {
            // Only the '=' is checked here. Whether the field exists is for taxi to decide, and
            // its exit code 2 comes back through PlayResult.
            if (v.find('=') == std::string::npos) return Usage("--set wants Asset.field=value, got '" + v + "'");
            plan.settings.push_back(v);
        } else if (a == "--seed-base") {
            // seedBase is unsigned, so Number already refuses a minus sign.
            if (!Number(v, plan.seedBase)) return Usage("--seed-base wants a whole number >= 0, got '" + v + "'");
        } else if (a == "--jobs") {
            if (!Number(v, plan.jobs) || plan.jobs < 1) return Usage("--jobs wants a whole number >= 1, got '" + v + "'");
        } else if (a == "--out") {
            plan.out = v;
        } else if (a == "--map") {
            map = v;
        } else if (a == "--compare") {
            baseline = v;
        } else if (a == "--taxi") {
            plan.taxi = v;
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    // RunPlan has defaults for runs, seconds and bot, so the values alone cannot show whether the
    // options were given; the flags can.
    if (!haveRuns || !haveSeconds || !haveBot || plan.out.empty()) return Usage("--runs, --seconds, --bot and --out are needed");
    if (::access(plan.taxi.c_str(), X_OK) != 0) return Usage("no game binary at " + plan.taxi.string() + " (see --taxi)");
    std::error_code ec;
    fs::create_directories(plan.out, ec);
    if (ec) return std::fprintf(stderr, "taxi-balance: cannot make %s: %s\n", plan.out.c_str(), ec.message().c_str()), 1;

    const bool terminal = ::isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    // Starts below every real tenth, so the first finished run is reported even when it is 1 of
    // 200, which is tenth 0.
    int lastTenth = -1;
    auto progress = [&](int done, int total, int playing) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A terminal gets one line rewritten through "\r". Other output gets a line whenever the
        // tenth changes: of 25 runs, the third gives 30 / 25 = 1 and prints.
        if (terminal) {
            std::fprintf(stderr, "\rplayed %d of %d runs (%d playing, %d at once), %.1f s", done, total, playing, plan.jobs, seconds);
            if (done == total) std::fprintf(stderr, "\n");
        } else if (done * 10 / total != lastTenth) {
            lastTenth = done * 10 / total;
            std::fprintf(stderr, "played %d of %d runs, %.1f s\n", done, total, seconds);
        }
    };
    PlayResult played = PlayRuns(plan, progress);
    if (played.exitCode != 0) {
        // Ends the rewritten progress line, so the error starts on a line of its own.
        if (terminal) std::fprintf(stderr, "\n");
        std::fprintf(stderr, "taxi-balance: %s", played.error.c_str());
        return played.exitCode;
    }

    nlohmann::json meta = {{"runs", plan.runs}, {"seconds", plan.seconds}, {"bot", plan.bot}, {"seed_base", plan.seedBase},
                           {"set", plan.settings}, {"map", map}};
    std::ofstream metaFile(plan.out / "report.json", std::ios::trunc);
    metaFile << meta.dump(2) << "\n";
    std::ofstream runs(plan.out / "runs.jsonl", std::ios::trunc);
    for (const auto& line : played.lines) runs << line.dump() << "\n";
    // Closing flushes the buffers, so a full disk shows up in the stream states tested below. Both
    // files must also be complete before ReadReport opens them.
    runs.close();
    metaFile.close();
    if (!runs || !metaFile) return std::fprintf(stderr, "taxi-balance: cannot write the report into %s\n", plan.out.c_str()), 1;

    std::string error;
    // The report is read back from disk, so a new report and a compared one go through the same
    // reader.
    auto report = ReadReport(plan.out, &error);
    if (!report) return std::fprintf(stderr, "taxi-balance: %s\n", error.c_str()), 1;
    std::cout << SummaryText(*report);
    if (!WritePictures(*report, &error)) return std::fprintf(stderr, "taxi-balance: %s\n", error.c_str()), 1;
    std::cout << "report: " << (plan.out / "index.html").string() << "\n";
    if (!baseline.empty()) {
        std::cout << "\n";
        // The baseline is passed as A and the new report as B, so the changes read from old to
        // new.
        return Compare(baseline, plan.out, plan.out / "compare");
    }
    return 0;
}
