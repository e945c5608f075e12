/*
 * Reads the recorded runs of one or two reports and turns them into text tables, PNG pictures and
 * an HTML page. ReadReport parses a directory into a Report, and the text and drawing functions
 * then work out what they show from its runs, changing nothing in it. WritePictures puts its files
 * into the report's own directory, while WriteComparison draws two reports on common scales into
 * another one. Failures come back as false or nullopt with the reason in *error, which must not be
 * null; the first one ends the sequence and leaves the files written so far. A missing font only
 * prints a message.
 */
#include "Tools/Balance/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapComponents.h"
#include "Game/Scene/GameSceneBuilder.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Tools/Balance/Charts.h"
#include "Tools/Balance/Stats.h"
#include "Tools/MapScript/Plan.h"

namespace Mirth::Tools::Balance {
namespace fs = std::filesystem;
using Plot::Color;
using Plot::Point;

namespace {

// CellsOf bins with this size and HeatMap draws squares of it, so the squares match the areas that
// were counted.
constexpr double kHeatCell = 4.0;  // world units (m) per heat-map cell

// Gives at most `digits` decimals: 12.50 with two digits becomes "12.5". Zeros are stripped only
// when there is a point, so 100 printed without decimals stays "100".
std::string Fixed(double v, int digits = 1) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    std::string s = text;
    // 4.0 reads as 4
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A small negative such as -0.04 prints as "-0.0" and is stripped to "-0", which is shown as a
    // plain 0.
    return s == "-0" ? "0" : s;
}

// The plus depends on the rounded text, so 0.04 with one digit gives "0" and not "+0". Negative
// values bring their own minus.
std::string Signed(double v, int digits = 1) {
    const std::string s = Fixed(v, digits);
    return v > 0 && s != "0" ? "+" + s : s;
}

// Text that already fills the column still gets one space, so neighbouring columns cannot run
// together.
std::string Pad(std::string s, std::size_t width) {
    // Counts bytes; the table's texts are ASCII.
    s.append(s.size() < width ? width - s.size() : 1, ' ');
    return s;
}

// Returns null when the font cannot be loaded, and the callers carry on with a null font. They
// pass on the raw pointer, so they have to hold this shared_ptr until the drawing is done.
std::shared_ptr<Plot::Font> LoadFont() {
    std::string error;
    auto font = Plot::Font::Load(Engine::Assets::Root() / "Fonts" / "VL-PGothic-Regular.ttf", &error);
    if (!font) std::fprintf(stderr, "taxi-balance: %s; the pictures have no text\n", error.c_str());
    return font;
}

// One row of the text tables. The pointer to member lets a single loop read a different number of
// RunRecord for each row, which is why these fields must all be doubles.
struct Measure {
    const char* name;
    const char* unit;
    double RunRecord::*field;
};
// The order here is the row order in SummaryText and CompareText. Names should stay under the 22
// characters those tables give the first column.
constexpr Measure kMeasures[] = {
    {"score", "passengers delivered", &RunRecord::score},
    {"coins", "coins", &RunRecord::coins},
    {"survival time", "s of driving", &RunRecord::survivalSeconds},
    {"crashes", "per run", &RunRecord::crashes},
    {"crashes per minute", "of driving", &RunRecord::crashesPerMinute},
    {"stage level reached", "level", &RunRecord::maxStageLevel},
};

// Copies one number out of each run, in the order of the runs and unsorted.
std::vector<double> Values(const Report& r, double RunRecord::*field) {
    std::vector<double> out;
    for (const auto& run : r.runs) out.push_back(run.*field);
    return out;
}

bool Save(const Plot::Image& img, const fs::path& path, std::string* error) {
    std::string why;
    if (img.SavePng(path, &why)) return true;
    *error = why;
    return false;
}

// ---- survival and stage level over time ----

double LongestRun(const std::vector<const Report*>& reports) {
    // Starting at 1 keeps the time axis from having zero width when all runs lasted 0 seconds.
    double longest = 1.0;
    for (const auto* r : reports) {
        for (const auto& run : r->runs) longest = std::max(longest, run.survivalSeconds);
    }
    return longest;
}

// The share of runs still driving over time (in %), as a step line: a run that ended at its result
// steps the line down; one that reached its time limit only leaves the count of runs that could
// still end (the product-limit estimate), and is marked where it left.
struct SurvivalLine {
    // (time, share in %), with two points at each time where runs left: the share before and the
    // share after.
    std::vector<std::pair<double, double>> steps;
    std::vector<std::pair<double, double>> limited;  // (time, share) where a run reached its limit
};

// Example: runs end at 10 s (result), 20 s (limit), 30 s (result) and 30 s (limit). At 10 s one of
// four ends, so the share drops to 75. At 20 s it stays at 75 with a mark, and two runs remain. At
// 30 s one of these two ends, giving 75 * (1 - 1/2) = 37.5, and the other is marked there.
SurvivalLine SurvivalOf(const Report& r) {
    std::vector<std::pair<double, bool>> ends;  // (time, reached its limit)
    for (const auto& run : r.runs) ends.emplace_back(run.survivalSeconds, run.reachedLimit);
    std::sort(ends.begin(), ends.end());
    SurvivalLine line;
    line.steps.emplace_back(0.0, 100.0);
    double share = 100.0;
    std::size_t atRisk = ends.size();
    for (std::size_t i = 0; i < ends.size();) {
        const double t = ends[i].first;
        int ended = 0, limited = 0;
        // Takes all runs with the same time as one group, so runs that end together make one step.
        // The loop moves `i` on by at least one, which keeps the outer loop going.
        for (; i < ends.size() && ends[i].first == t; ++i) (ends[i].second ? limited : ended)++;
        // Repeating the old share at `t` makes the line run level up to here and then drop
        // straight down.
        line.steps.emplace_back(t, share);
        if (ended > 0 && atRisk > 0) share *= 1.0 - static_cast<double>(ended) / static_cast<double>(atRisk);
        line.steps.emplace_back(t, share);
        for (int k = 0; k < limited; ++k) line.limited.emplace_back(t, share);
        // Runs at their limit leave only after the share is updated, so they still count among
        // those that could have ended at this same time.
        atRisk -= static_cast<std::size_t>(ended + limited);
    }
    return line;
}

// The last entry at or before `t` wins, which relies on the entries being in time order. With (5,
// 1) and (40, 2), t = 3 gives the first level, 1, and t = 40 gives 2. A run without entries gives
// 0.
int LevelAt(const RunRecord& run, double t) {
    int level = run.stageLevels.empty() ? 0 : run.stageLevels.front().second;
    for (const auto& [at, l] : run.stageLevels) {
        if (at <= t) level = l;
    }
    return level;
}

// Quantile p of the stage level among runs still driving at t; nullopt when none is.
std::optional<double> LevelQuantileAt(const Report& r, double t, double p) {
    // Runs without recorded levels are left out, because LevelAt would report them as 0 and pull
    // the quantile down. A run that ends exactly at `t` still counts as driving.
    std::vector<double> levels;
    for (const auto& run : r.runs) {
        if (run.survivalSeconds >= t && !run.stageLevels.empty()) levels.push_back(LevelAt(run, t));
    }
    if (levels.empty()) return std::nullopt;
    std::sort(levels.begin(), levels.end());
    return Quantile(levels, p);
}

// Samples the quantile at even times and turns it into a step line. A change between two samples
// therefore shows at the later one.
std::vector<std::pair<double, double>> LevelLine(const Report& r, double longest, double p) {
    std::vector<std::pair<double, double>> line;
    // At most about 400 steps, and none shorter than a quarter of a second: 600 s gives steps of
    // 1.5 s, while 60 s would give 0.15 and uses 0.25.
    const double step = std::max(0.25, longest / 400.0);
    // The small allowance keeps the sample at `longest` when the repeated additions land a hair
    // above it.
    for (double t = 0; t <= longest + 1e-9; t += step) {
        auto q = LevelQuantileAt(r, t, p);
        // With no run left at this time there is none at a later one either, so the line ends
        // here.
        if (!q) break;
        // Steps: hold the previous value up to this time.
        if (!line.empty() && line.back().second != *q) line.emplace_back(t, line.back().second);
        line.emplace_back(t, *q);
    }
    return line;
}

// Leaves the axis ranges at their defaults. DrawSurvival and DrawStageLevels set theirs before
// they construct the Chart, which receives its options there.
ChartOptions ChartOf(const std::string& title, const std::string& subtitle, const std::string& x, const std::string& y) {
    ChartOptions s;
    s.width = ChartWidth;
    s.height = ChartHeight;
    s.title = title;
    s.subtitle = subtitle;
    s.xLabel = x;
    s.yLabel = y;
    return s;
}

// Takes one or two reports, since there are two colours to index. Each report gives a step line, a
// tick at each run that reached its limit, and a legend entry.
void DrawSurvival(const std::vector<const Report*>& reports, const std::string& subtitle, const Plot::Font* font,
                  Plot::Image& out) {
    ChartOptions options = ChartOf("Survival: runs still driving over time", subtitle, "driving time (s)", "runs still driving (%)");
    // The extra 2% keeps the end of the longest run off the right edge, as the 105 below does for
    // the 100% line at the top.
    options.xMax = LongestRun(reports) * 1.02;
    options.yMax = 105.0;
    Chart chart(options, font);
    const Color colors[] = {SeriesA, SeriesB};
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const Report& r = *reports[k];
        const SurvivalLine line = SurvivalOf(r);
        chart.Polyline(line.steps, 2.5f, colors[k]);
        for (const auto& [t, share] : line.limited) {
            const Point p = chart.Map(t, share);
            chart.image().Line({p.x, p.y - 7}, {p.x, p.y + 7}, 2.0f, colors[k]);
        }
        int limited = 0;
        for (const auto& run : r.runs) limited += run.reachedLimit;
        const Spread s = SpreadOf(Values(r, &RunRecord::survivalSeconds));
        chart.LegendLine(r.label + ": median " + Fixed(s.median) + " s, " + std::to_string(limited) + " of " +
                             std::to_string(r.runs.size()) + " runs reached the time limit",
                         colors[k], 2.5f);
    }
    // The swatch holds a reference to `chart` and may be called as late as Finish, so the chart
    // has to outlive it. One neutral entry explains the ticks of both colours.
    chart.LegendMark("where a run reached its time limit", [&chart](Point p) {
        chart.image().Line({p.x, p.y - 7}, {p.x, p.y + 7}, 2.0f, Ink);
    });
    chart.Finish();
    // Copied after Finish, so that the legend is in the picture.
    out = chart.image();
}

// Like DrawSurvival, takes one or two reports. The median and quartile lines count only the runs
// still driving at each time, so they can also fall when runs at a high level end.
void DrawStageLevels(const std::vector<const Report*>& reports, const std::string& subtitle, const Plot::Font* font,
                     Plot::Image& out) {
    ChartOptions options = ChartOf("Stage level reached over driving time", subtitle, "driving time (s)", "stage level");
    const double longest = LongestRun(reports);
    int top = 1, bottom = 1000;
    for (const auto* r : reports) {
        for (const auto& run : r->runs) {
            for (const auto& [t, l] : run.stageLevels) {
                top = std::max(top, l);
                bottom = std::min(bottom, l);
            }
        }
    }
    // Without any recorded level `bottom` is still 1000 and `top` 1. Lowering it gives a usable
    // axis from 0.5 to 2.5.
    if (bottom > top) bottom = top;
    options.xMax = longest * 1.02;
    // Levels are whole numbers, so these margins keep their lines off the frame: levels 1 to 4
    // give an axis from 0.5 to 5.5.
    options.yMin = bottom - 0.5;
    options.yMax = top + 1.5;
    options.legendAtBottom = true;
    Chart chart(options, font);
    const Color colors[] = {SeriesA, SeriesB};
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const Report& r = *reports[k];
        // The lines of single runs appear only when one report is shown. They are drawn first, so
        // the median and quartiles lie on top of them.
        if (reports.size() == 1) {
            Color thin = colors[k];
            thin.a = 70;
            for (const auto& run : r.runs) {
                std::vector<std::pair<double, double>> line;
                for (const auto& [t, l] : run.stageLevels) {
                    // Repeats the previous level at the time of the change, which makes a step
                    // instead of a slope.
                    if (!line.empty()) line.emplace_back(t, line.back().second);
                    line.emplace_back(t, l);
                }
                // Carries the last level on to the end of the run; without this the line would
                // stop at the last level change.
                if (!line.empty()) line.emplace_back(run.survivalSeconds, line.back().second);
                chart.Polyline(line, 1.5f, thin);
            }
            chart.LegendLine("one run (until it ends)", thin, 1.5f);
        }
        chart.Polyline(LevelLine(r, longest, 0.5), 3.0f, colors[k]);
        Color faint = colors[k];
        faint.a = 160;
        for (double p : {0.25, 0.75}) {
            const auto line = LevelLine(r, longest, p);
            // Chart's Polyline has no dashed form, so the dashes are drawn piece by piece on the
            // image. A line of fewer than two points draws nothing.
            for (std::size_t i = 1; i < line.size(); ++i) {
                chart.image().DashedLine(chart.Map(line[i - 1].first, line[i - 1].second), chart.Map(line[i].first, line[i].second),
                                         1.5f, 6.0f, 4.0f, faint);
            }
        }
        chart.LegendLine(r.label + ": median of the runs still driving", colors[k], 3.0f);
        chart.LegendLine(r.label + ": quartiles", faint, 1.5f, true);
    }
    chart.Finish();
    out = chart.image();
}

// ---- the crash heat map over the map's plan ----

struct HeatPlan {
    // The projection belongs to this very image: HeatMap uses it to turn crash positions into
    // pixels on the plan.
    Plot::Image image;
    PlanProjection projection;
};

// Builds the map from its template and draws it from above. The components are registered before
// the template is instantiated, and the runtime lives until the plan is drawn. Only the image and
// its projection are handed on.
std::optional<HeatPlan> RenderMapPlan(const std::string& map, std::string* error) {
    Engine::Runtime runtime;
    Game::RegisterMapComponents();
    Game::RegisterTrafficComponents();
    Engine::GameObject* root = Engine::Templates::Instantiate(map, nullptr, error);
    if (!root) return std::nullopt;
    PlanOptions options;
    options.map = map;
    auto plan = RenderPlan(root, options, error);
    if (!plan) return std::nullopt;
    return HeatPlan{plan->image, plan->projection};
}

// Mixes each channel linearly, opacity included: 0 gives (255, 220, 60, 150), 1 gives (190, 0, 20,
// 230), and 0.5 gives (223, 110, 40, 190). The clamp keeps the results within a byte.
Color HeatColor(double share) {
    // Pale yellow for one crash to deep red for the busiest cell.
    const double s = std::clamp(share, 0.0, 1.0);
    auto mix = [s](double a, double b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * s)); };
    return {mix(255, 190), mix(220, 0), mix(60, 20), mix(150, 230)};
}

using Cells = std::map<std::pair<long, long>, int>;

// Only cells with a crash have an entry, so each count is at least 1. With 4 m cells x = 5.9 gives
// 1.475, which rounds to cell 1, covering x from 2 to 6.
Cells CellsOf(const Report& r) {
    Cells cells;
    for (const auto& run : r.runs) {
        // Cells centred on multiples of the cell size, so a road on the grid sits in the middle of one.
        for (const auto& c : run.crashPoints) ++cells[{std::lround(c.x / kHeatCell), std::lround(c.z / kHeatCell)}];
    }
    return cells;
}

// The plan with the report's crashes over it, scaled so that `most` crashes in a cell is the reddest.
Plot::Image HeatMap(const HeatPlan& plan, const Report& r, int most, const Plot::Font* font) {
    // Works on a copy, so WriteComparison can use one plan for both reports.
    Plot::Image img = plan.image;
    const int w = img.Width(), h = img.Height();
    const float legendWidth = 250.0f;
    // Fade the plan so the heat reads first; the title goes over the plan's own.
    img.FillRect(0, 44, w - legendWidth, h - 62, {255, 255, 255, 120});
    img.FillRect(0, 0, w, 44, {246, 246, 242, 255});
    int total = 0;
    for (const auto& run : r.runs) total += static_cast<int>(run.crashPoints.size());
    img.Text(font, "Crash positions: " + r.label + " (" + std::to_string(total) + " crashes in " + std::to_string(r.runs.size()) + " runs)",
             40.0f, 34.0f, 20.0f, Ink);
    const float cell = static_cast<float>(kHeatCell * plan.projection.scale);
    for (const auto& [key, count] : CellsOf(r)) {
        // Half a cell off the centre in both directions gives the corner the square is drawn from,
        // to the right and down. Cell (1, 2) starts from x = 2, z = 10.
        const Point a = plan.projection.ToPixel(static_cast<float>((key.first - 0.5) * kHeatCell), static_cast<float>((key.second + 0.5) * kHeatCell));
        // One crash maps to 0 and `most` to 1, so with most = 5 a cell of 3 gets 0.5. When `most`
        // is 1 the division would be by zero, and each cell takes the full red instead.
        img.FillRect(a.x, a.y, a.x + cell, a.y + cell, HeatColor(most > 1 ? (count - 1.0) / (most - 1.0) : 1.0));
        img.StrokeRect(a.x, a.y, a.x + cell, a.y + cell, 1.0f, {150, 0, 0, 160});
    }
    // A second pass after all the squares, so that no square covers the dot of a crash in a
    // neighbouring cell.
    for (const auto& run : r.runs) {
        for (const auto& c : run.crashPoints) {
            img.FillCircle(plan.projection.ToPixel(static_cast<float>(c.x), static_cast<float>(c.z)), 2.5f, {20, 20, 20, 220});
        }
    }
    // The colour scale, below the plan's legend.
    const float lx = w - legendWidth + 10.0f;
    // A fixed 442 pixels from the top, not read from the plan, so it has to be adjusted by hand if
    // the legend above grows.
    float ly = 56.0f + 10.0f + 16 * 22.0f + 24.0f;
    img.FillRect(lx - 10, ly - 6, w - 10.0f, ly + 150.0f, {255, 255, 255, 235});
    img.Text(font, "Crashes", lx, ly + 16, 16.0f, Ink);
    ly += 36.0f;
    // A hundred strips of 1.8 pixels make a bar 180 wide, from lx + 10 to lx + 190, where the two
    // end labels are centred.
    for (int i = 0; i < 100; ++i) {
        const float x = lx + 10 + i * 1.8f;
        img.FillRect(x, ly, x + 1.8f, ly + 16, HeatColor(i / 99.0));
    }
    img.Text(font, "1", lx + 10, ly + 34, 13.0f, Ink, Plot::Align::Center);
    img.Text(font, std::to_string(std::max(most, 1)), lx + 190, ly + 34, 13.0f, Ink, Plot::Align::Center);
    img.Text(font, "crashes in a " + Fixed(kHeatCell) + " m x " + Fixed(kHeatCell) + " m cell", lx, ly + 56, 13.0f, Ink);
    img.FillCircle({lx + 12, ly + 77}, 2.5f, {20, 20, 20, 220});
    img.Text(font, "one crash (the taxi's position)", lx + 24, ly + 82, 13.0f, Ink);
    return img;
}

// The busiest cell over all the given reports. It is at least 1, also when there were no crashes.
int MostInACell(const std::vector<const Report*>& reports) {
    int most = 1;
    for (const auto* r : reports) {
        for (const auto& [key, count] : CellsOf(*r)) most = std::max(most, count);
    }
    return most;
}

// Reports whose metadata names no map, including those without a report.json, are drawn on the
// game's default map.
std::string MapOf(const Report& r) {
    if (r.meta.contains("map") && r.meta["map"].is_string()) return r.meta["map"].get<std::string>();
    return Game::GameSceneOptions::DefaultMapTemplate;
}

// Replaces an existing file. The single check after writing also catches a failed open, because
// the stream then stays in its failed state.
bool WriteText(const fs::path& path, const std::string& text, std::string* error) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (out) return true;
    *error = "cannot write " + path.string();
    return false;
}

// Goes character by character, so the ampersands it adds are not escaped again. Quotes stay as
// they are: use the result between tags, not inside an attribute.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace

// The seed and the five numbers are required, and a missing one rejects the run. The result flag,
// stage levels and crash points are optional.
std::optional<RunRecord> ReadRunRecord(const nlohmann::json& line, std::string* error) {
    RunRecord r;
    auto number = [&](const char* key, double& out) {
        if (!line.contains(key) || !line[key].is_number()) {
            *error = std::string("the summary line has no number \"") + key + "\"";
            return false;
        }
        out = line[key].get<double>();
        return true;
    };
    double seed = 0;
    if (!line.is_object()) {
        *error = "a summary line is not a JSON object";
        return std::nullopt;
    }
    // Stops at the first key that fails, so the error names that one.
    if (!number("seed", seed) || !number("score", r.score) || !number("coins", r.coins) ||
        !number("survival_seconds", r.survivalSeconds) || !number("crashes", r.crashes) ||
        !number("max_stage_level", r.maxStageLevel))
        return std::nullopt;
    r.seed = static_cast<std::uint64_t>(seed);
    // 3 crashes in 90 s give 2 per minute. A run without driving time gets 0 instead of a division
    // by zero.
    r.crashesPerMinute = r.survivalSeconds > 0 ? r.crashes * 60.0 / r.survivalSeconds : 0.0;
    // Only an explicit true for "result_shown" means the run ended at its result. A missing flag
    // counts as having reached the limit.
    r.reachedLimit = !(line.contains("result_shown") && line["result_shown"].is_boolean() && line["result_shown"].get<bool>());
    if (line.contains("stage_levels") && line["stage_levels"].is_array()) {
        for (const auto& e : line["stage_levels"]) {
            // Entries of another shape are skipped without an error: [12.5, 3] is kept, [12.5,
            // "3"] is not.
            if (e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number_integer())
                r.stageLevels.emplace_back(e[0].get<double>(), e[1].get<int>());
        }
    }
    if (line.contains("crash_points") && line["crash_points"].is_array()) {
        for (const auto& e : line["crash_points"]) {
            // A missing coordinate reads as null, which is not a number, so the point is skipped.
            // A missing "seconds" becomes 0.
            if (e.is_object() && e.value("x", nlohmann::json()).is_number() && e.value("z", nlohmann::json()).is_number())
                r.crashPoints.push_back({e.value("seconds", 0.0), e["x"].get<double>(), e["z"].get<double>()});
        }
    }
    return r;
}

// report.json may be absent, which leaves the metadata an empty object, but runs.jsonl must exist.
// One bad line rejects the whole report, so statistics are not quietly based on part of the runs.
std::optional<Report> ReadReport(const fs::path& dir, std::string* error) {
    Report report;
    report.dir = dir;
    report.label = fs::path(dir).lexically_normal().filename().string();
    // A path with a trailing slash, such as "out/base/", has an empty file name; its parent path
    // is the same directory without the slash, which gives "base".
    if (report.label.empty()) report.label = fs::absolute(dir).lexically_normal().parent_path().filename().string();
    std::ifstream meta(dir / "report.json");
    if (meta) {
        // The last argument turns exceptions off, so broken JSON comes back as a discarded value
        // that is tested afterwards.
        report.meta = nlohmann::json::parse(meta, nullptr, false);
        if (report.meta.is_discarded() || !report.meta.is_object()) {
            *error = (dir / "report.json").string() + " is not a JSON object";
            return std::nullopt;
        }
    } else {
        report.meta = nlohmann::json::object();
    }
    std::ifstream runs(dir / "runs.jsonl");
    if (!runs) {
        *error = "no " + (dir / "runs.jsonl").string() + " (is " + dir.string() + " a balance report?)";
        return std::nullopt;
    }
    std::string text;
    int lineNumber = 0;
    while (std::getline(runs, text)) {
        // Counted before blank lines are skipped, so the number in an error matches the line in
        // the file.
        ++lineNumber;
        if (text.empty()) continue;
        auto line = nlohmann::json::parse(text, nullptr, false);
        std::string why = "not JSON";
        // `why` keeps its first text when the line does not parse; otherwise ReadRunRecord
        // replaces it with the actual reason.
        auto run = line.is_discarded() ? std::nullopt : ReadRunRecord(line, &why);
        if (!run) {
            *error = (dir / "runs.jsonl").string() + ":" + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        }
        report.runs.push_back(std::move(*run));
    }
    // A report that is returned therefore has at least one run.
    if (report.runs.empty()) {
        *error = (dir / "runs.jsonl").string() + " holds no runs";
        return std::nullopt;
    }
    return report;
}

std::string Describe(const Report& r) {
    // Reading a key that is missing from a const JSON object is undefined, so each lookup below
    // asks contains() first. Parts that are absent or of another type are left out of the
    // sentence.
    const nlohmann::json& m = r.meta;
    std::ostringstream out;
    out << r.runs.size() << " runs";
    if (m.contains("seconds") && m["seconds"].is_number()) out << " of " << Fixed(m["seconds"].get<double>()) << " s";
    if (m.contains("bot") && m["bot"].is_string()) out << ", bot " << m["bot"].get<std::string>();
    if (!r.runs.empty()) {
        // Shows only the lowest and highest seed; the seeds in between need not all have been run.
        std::uint64_t lo = r.runs.front().seed, hi = lo;
        for (const auto& run : r.runs) {
            lo = std::min(lo, run.seed);
            hi = std::max(hi, run.seed);
        }
        out << ", seeds " << lo << ".." << hi;
    }
    std::string sets;
    if (m.contains("set") && m["set"].is_array()) {
        for (const auto& s : m["set"]) {
            if (s.is_string()) sets += (sets.empty() ? "" : " ") + s.get<std::string>();
        }
    }
    out << (sets.empty() ? ", shipped settings" : ", set " + sets);
    return out.str();
}

// Columns are lined up with spaces, so the text needs a fixed-width font; WritePictures puts it
// inside a pre element.
std::string SummaryText(const Report& r) {
    std::ostringstream out;
    out << r.label << ": " << Describe(r) << "\n";
    out << Pad("", 22) << Pad("min", 8) << Pad("q1", 8) << Pad("median", 8) << Pad("q3", 8) << Pad("max", 8) << "mean\n";
    for (const Measure& m : kMeasures) {
        const Spread s = SpreadOf(Values(r, m.field));
        out << Pad(m.name, 22) << Pad(Fixed(s.min), 8) << Pad(Fixed(s.q1), 8) << Pad(Fixed(s.median), 8) << Pad(Fixed(s.q3), 8)
            << Pad(Fixed(s.max), 8) << Pad(Fixed(s.mean, 2), 8) << "   (" << m.unit << ")\n";
    }
    int limited = 0;
    for (const auto& run : r.runs) limited += run.reachedLimit;
    out << limited << " of " << r.runs.size() << " runs reached the time limit (the rest ended at their result)\n";
    return out.str();
}

// Differences are B minus A throughout, so a plus means that B is higher.
std::string CompareText(const Report& a, const Report& b) {
    std::ostringstream out;
    out << "A = " << a.label << ": " << Describe(a) << "\n";
    out << "B = " << b.label << ": " << Describe(b) << "\n";
    for (const char* key : {"bot", "seconds", "runs", "seed_base"}) {
        // A key missing from both reports compares null with null and gives no note; one missing
        // from a single report does.
        if (a.meta.value(key, nlohmann::json()) != b.meta.value(key, nlohmann::json()))
            out << "note: the reports differ in " << key << ", not only in their settings\n";
    }
    out << "values: median [q1 .. q3]\n";
    out << Pad("", 22) << Pad("A", 26) << Pad("B", 26) << Pad("B - A median", 20) << "B - A mean\n";
    for (const Measure& m : kMeasures) {
        const Spread sa = SpreadOf(Values(a, m.field)), sb = SpreadOf(Values(b, m.field));
        auto cell = [](const Spread& s) { return Fixed(s.median) + " [" + Fixed(s.q1) + " .. " + Fixed(s.q3) + "]"; };
        std::string change = Signed(sb.median - sa.median);
        // Medians of 20 and 25 give "+5 (+25%)". Dividing by the absolute value keeps the sign of
        // the change, and with a median of 0 in A there is no percentage to give.
        if (sa.median != 0) change += " (" + Signed(100.0 * (sb.median - sa.median) / std::fabs(sa.median), 0) + "%)";
        out << Pad(m.name, 22) << Pad(cell(sa), 26) << Pad(cell(sb), 26) << Pad(change, 20) << Signed(sb.mean - sa.mean, 2)
            << "\n";
    }
    return out.str();
}

// The page is written last, after all six pictures have been saved.
bool WritePictures(const Report& r, std::string* error) {
    auto font = LoadFont();
    const Plot::Font* f = font.get();
    const std::string sub = Describe(r);
    // Only a start value: DrawSurvival and DrawStageLevels assign a whole new picture to it, so
    // each one must be saved before the next is drawn.
    Plot::Image img(1, 1);
    DrawHistogram(ChartOf("Score per run", sub, "score (passengers delivered)", "runs"),
                  {{r.label, Values(r, &RunRecord::score), SeriesA}}, BinWidthFor({Values(r, &RunRecord::score)}), f, img);
    if (!Save(img, r.dir / "score.png", error)) return false;
    DrawHistogram(ChartOf("Coins per run", sub, "coins earned in the run", "runs"), {{r.label, Values(r, &RunRecord::coins), SeriesA}},
                  BinWidthFor({Values(r, &RunRecord::coins)}), f, img);
    if (!Save(img, r.dir / "coins.png", error)) return false;
    DrawHistogram(ChartOf("Crashes per minute of driving", sub, "crashes per minute of driving (1/min)", "runs"),
                  {{r.label, Values(r, &RunRecord::crashesPerMinute), SeriesA}}, BinWidthFor({Values(r, &RunRecord::crashesPerMinute)}), f, img);
    if (!Save(img, r.dir / "crash-rate.png", error)) return false;
    DrawSurvival({&r}, sub, f, img);
    if (!Save(img, r.dir / "survival.png", error)) return false;
    DrawStageLevels({&r}, sub, f, img);
    if (!Save(img, r.dir / "stage-level.png", error)) return false;
    // This is the one picture that needs the game's map. If the map cannot be loaded, the five
    // charts are already on disk but index.html is not written.
    auto plan = RenderMapPlan(MapOf(r), error);
    if (!plan) return false;
    if (!Save(HeatMap(*plan, r, MostInACell({&r}), f), r.dir / "crash-heatmap.png", error)) return false;
    std::string html = "<!doctype html><meta charset=\"utf-8\"><title>" + Html(r.label) + "</title>\n<h1>Balance report " +
                       Html(r.label) + "</h1>\n<pre>" + Html(SummaryText(r)) + "</pre>\n";
    // These names must match the files saved above.
    for (const char* name : {"score.png", "coins.png", "crash-rate.png", "survival.png", "stage-level.png", "crash-heatmap.png"})
        html += std::string("<p><img src=\"") + name + "\" alt=\"" + name + "\"></p>\n";
    return WriteText(r.dir / "index.html", html, error);
}

bool WriteComparison(const Report& a, const Report& b, const fs::path& out, std::string* error) {
    std::error_code ec;
    // Makes missing parent directories too, and a directory that already exists is no error.
    fs::create_directories(out, ec);
    if (ec) {
        *error = "cannot make " + out.string() + ": " + ec.message();
        return false;
    }
    auto font = LoadFont();
    const Plot::Font* f = font.get();
    const std::string sub = "A = " + a.label + " (blue), B = " + b.label + " (orange)";
    Plot::Image img(1, 1);
    // The bin width comes from the values of both reports together, so their bars share the same
    // bins and can be compared side by side.
    auto histogram = [&](const char* file, const char* title, const char* x, double RunRecord::*field) {
        DrawHistogram(ChartOf(title, sub, x, "runs"), {{a.label, Values(a, field), SeriesA}, {b.label, Values(b, field), SeriesB}},
                      BinWidthFor({Values(a, field), Values(b, field)}), f, img);
        return Save(img, out / file, error);
    };
    if (!histogram("score.png", "Score per run", "score (passengers delivered)", &RunRecord::score)) return false;
    if (!histogram("coins.png", "Coins per run", "coins earned in the run", &RunRecord::coins)) return false;
    if (!histogram("crashes.png", "Crashes per run", "crashes in the run", &RunRecord::crashes)) return false;
    if (!histogram("crash-rate.png", "Crashes per minute of driving", "crashes per minute of driving (1/min)", &RunRecord::crashesPerMinute))
        return false;
    DrawSurvival({&a, &b}, sub, f, img);
    if (!Save(img, out / "survival.png", error)) return false;
    DrawStageLevels({&a, &b}, sub, f, img);
    if (!Save(img, out / "stage-level.png", error)) return false;
    auto plan = RenderMapPlan(MapOf(a), error);
    if (!plan) return false;
    // One maximum for both reports, so a colour stands for the same number of crashes in either
    // half.
    const int most = MostInACell({&a, &b});
    const Plot::Image ha = HeatMap(*plan, a, most, f), hb = HeatMap(*plan, b, most, f);
    Plot::Image both(ha.Width() + hb.Width(), std::max(ha.Height(), hb.Height()));
    both.Paste(ha, 0, 0);
    both.Paste(hb, ha.Width(), 0);
    // A line two pixels wide over the seam, drawn after both halves so that neither covers it.
    both.FillRect(ha.Width() - 1.0f, 0, ha.Width() + 1.0f, both.Height(), {120, 120, 126, 255});
    if (!Save(both, out / "crash-heatmap.png", error)) return false;
    // Built once, so compare.txt and the page show the same table.
    const std::string table = CompareText(a, b);
    if (!WriteText(out / "compare.txt", table, error)) return false;
    std::string html = "<!doctype html><meta charset=\"utf-8\"><title>" + Html(a.label + " vs " + b.label) +
                       "</title>\n<h1>" + Html(a.label) + " (A) vs " + Html(b.label) + " (B)</h1>\n<pre>" + Html(table) + "</pre>\n";
    for (const char* name : {"score.png", "coins.png", "crashes.png", "crash-rate.png", "survival.png", "stage-level.png", "crash-heatmap.png"})
        html += std::string("<p><img src=\"") + name + "\" alt=\"" + name + "\"></p>\n";
    return WriteText(out / "compare.html", html, error);
}

}  // namespace Mirth::Tools::Balance
