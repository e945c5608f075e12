/*
 * Turns an argument list into an Options value or an error message, and holds the help text.
 * ParseOptions walks the list once from left to right; an option with a value moves the index past
 * it, and numbers go through ParseNumber. The first bad argument ends the walk and leaves the
 * options partly filled, so the caller must look at error before using them. Conflicts between
 * options are tested after the walk, so their order does not matter. ApplyRecording in main.cpp
 * sends recorded values through the same parser, so stricter rules here also refuse recordings.
 */
#include "App/taxi/Options.h"

#include <charconv>
#include <cmath>

namespace App {
namespace {
// The whole text must be the number: "12" passes, while "12x" stops at the x and fails. A leading
// space or plus sign fails too, and a number too large for T is reported as an error instead of
// wrapping.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}
}  // namespace

std::string UsageText() {
    // This text is not derived from the parser, so a new option or a changed default has to be
    // edited here as well.
    return "usage: taxi [options]\n"
           "  --headless          run without a window (fixed 1/30 s frames)\n"
           "  --bot [KIND]        a player program plays headless: careful (the default),\n"
           "                      reckless (never brakes) or idle (never touches)\n"
           "  --runs K            play K runs, retrying from each result (headless)\n"
           "  --summary FILE|-    write one JSON line per run to FILE (- : standard output)\n"
           "  --tap-mode          hold to accelerate, release to brake (default: hold to brake)\n"
           "  --debug             debug mode for this run (as isDebugMode in QK.Basic.Config):\n"
           "                      the debug menu in the run, F1 for the debug options panel\n"
           "  --frames N          stop after N frames\n"
           "  --seconds S         stop after S seconds of game time\n"
           "  --seed N            seed of the gameplay random stream (default 1)\n"
           "  --data-dir DIR      folder of the saved preferences\n"
           "  --screenshot FILE   render offscreen and write the last frame as PNG (--bot plays up to it)\n"
           "  --record FILE       record the seed, the version, the options and every touch\n"
           "  --replay FILE       replay a recording (its seed, bot, runs, limits and mode);\n"
           "                      one made by another version is refused (exit code 2)\n"
           "  --ads MODE          advertisements: normal (panels that play out), instant (ready and\n"
           "                      done at once), fail (every show fails), none (nothing loads);\n"
           "                      default instant headless, normal in the window\n"
           "  --set A.FIELD=VALUE change a tuning value of the settings asset A for this process\n"
           "                      (e.g. PlayerSettings.maxSpeed=28, StageLevelMaster.param[0].spawnRate=0.4;\n"
           "                      repeatable; the files stay as they are; recordings keep them)\n"
           "  --help              show this text\n"
           "Modes: windowed (the default), --headless (no window, no audio device, 1/30 s\n"
           "frames as fast as the machine allows; --bot, --runs and --summary imply it) and\n"
           "--screenshot. Headless runs print one JSON line per run. Exit code 2: bad options.\n";
}

// When an option is repeated the later value replaces the earlier one, except for --set, whose
// values add up.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like: in "--seed --debug" the text "--debug"
        // becomes the seed's value and is refused there, not read as an option.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) {
                r.error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--bot") {
            // The kind is optional, so the next argument is looked at before it is taken. In
            // "--bot --runs 3" the leading dashes leave --runs for the next turn of the loop and
            // the bot stays careful.
            o.bot = "careful";
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                v = args[++i];
                if (v != "careful" && v != "reckless" && v != "idle") {
                    r.error = "--bot wants careful, reckless or idle, got '" + v + "'";
                    return r;
                }
                o.bot = v;
            }
        } else if (a == "--runs") {
            if (!value(v)) return r;
            if (!ParseNumber(v, o.runs) || o.runs < 1) {
                r.error = "--runs wants a whole number >= 1, got '" + v + "'";
                return r;
            }
        } else if (a == "--summary") {
            if (!value(o.summary)) return r;
            // An empty name is refused because an empty summary field means that the option was
            // not given.
            if (o.summary.empty()) {
                r.error = "--summary wants a file name or -";
                return r;
            }
        } else if (a == "--tap-mode") {
            o.tapMode = true;
        } else if (a == "--debug") {
            o.debugMode = true;
        } else if (a == "--frames") {
            if (!value(v)) return r;
            // Parsed into a local so that the optional is set only by a good value; a limit of 0
            // stays distinct from no limit.
            int n = 0;
            if (!ParseNumber(v, n) || n < 0) {
                r.error = "--frames wants a whole number >= 0, got '" + v + "'";
                return r;
            }
            o.frames = n;
        } else if (a == "--seconds") {
            if (!value(v)) return r;
            double s = 0;
            // from_chars also reads "nan" and "inf". The negated comparison refuses nan, for which
            // s >= 0 is false, and isfinite refuses infinity.
            if (!ParseNumber(v, s) || !(s >= 0) || !std::isfinite(s)) {
                r.error = "--seconds wants a number >= 0, got '" + v + "'";
                return r;
            }
            o.seconds = s;
        } else if (a == "--seed") {
            if (!value(v)) return r;
            // The seed is unsigned, and from_chars accepts no minus sign for such a type, so "-1"
            // fails without a range test.
            if (!ParseNumber(v, o.seed)) {
                r.error = "--seed wants a whole number >= 0, got '" + v + "'";
                return r;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return r;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return r;
        } else if (a == "--record") {
            if (!value(o.record)) return r;
        } else if (a == "--replay") {
            if (!value(o.replay)) return r;
        } else if (a == "--ads") {
            if (!value(v)) return r;
            if (v != "normal" && v != "instant" && v != "fail" && v != "none") {
                r.error = "--ads wants normal, instant, fail or none, got '" + v + "'";
                return r;
            }
            o.ads = v;
        } else if (a == "--set") {
            if (!value(v)) return r;
            // Only the presence of = is tested here; StartServices parses the text later and stops
            // the program when it is bad.
            if (v.find('=') == std::string::npos) {
                r.error = "--set wants Asset.field=value, got '" + v + "'";
                return r;
            }
            o.settings.push_back(v);
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    // Neither conflict test returns, so when both apply the second message replaces the first.
    if (!o.record.empty() && !o.replay.empty()) r.error = "--record and --replay cannot be used together";
    if (!o.replay.empty() && !o.settings.empty()) r.error = "--set cannot be used with --replay: the recording names its settings";
    // A player program, a batch or a summary file is a headless matter (a screenshot keeps its own mode).
    if (o.screenshot.empty() && (!o.bot.empty() || o.runs > 1 || !o.summary.empty())) o.headless = true;
    return r;
}

}  // namespace App
