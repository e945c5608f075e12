/*
 * Draws charts into an image in layers: the constructor paints titles, grid and axes, the caller
 * adds data through Map, and Finish lays the legend on top. Legend entries are only collected
 * until then, so Finish must come last. DrawHistogram runs that whole sequence for one or more
 * series, with a bin width that BinWidthFor can supply.
 */
#include "Tools/Balance/Charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Tools/Balance/Stats.h"

namespace Mirth::Tools::Balance {
namespace {

using Plot::Color;
using Plot::Point;

constexpr Color kBackground{255, 255, 255, 255};
constexpr Color kGrid{225, 225, 228, 255};
constexpr Color kAxis{90, 90, 96, 255};

std::string TickText(double v, double step) {
    char text[32];
    // Ticks reached by repeated addition can miss zero by a rounding error, which would otherwise
    // print as "-0.0".
    if (std::fabs(v) < step * 1e-6) return "0";
    if (step >= 1.0)
        std::snprintf(text, sizeof text, "%.0f", v);
    else if (step >= 0.1)
        std::snprintf(text, sizeof text, "%.1f", v);
    else
        std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The next of ..., 1, 2, 5, 10, 20, ... below w (w one of them).
double SmallerNice(double w) {
    // The small term keeps an exact power of ten from falling a decade through rounding. From 50
    // the result is 20, from 20 it is 10 and from 10 it is 5.
    const double power = std::pow(10.0, std::floor(std::log10(w) + 1e-9));
    const double m = std::round(w / power);
    return m >= 5.0 ? 2.0 * power : m >= 2.0 ? power : 0.5 * power;
}

}  // namespace

// Rounds range / count up to 1, 2, 5 or 10 times a power of ten, so the range holds at most about
// count steps. Range 90 with count 6 gives 15, hence 20.
double NiceStep(double range, int count) {
    // Written as a negation so that NaN also falls back to 1.
    if (!(range > 0.0) || count < 1) return 1.0;
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10.0 * power;
}

Chart::Chart(const ChartOptions& options, const Plot::Font* font)
    : options_(options), font_(font), image_(options.width, options.height, kBackground) {
    left_ = 86.0f;
    right_ = options.width - 30.0f;
    top_ = options.subtitle.empty() ? 76.0f : 96.0f;
    bottom_ = options.height - 72.0f;
    // An empty or reversed range is widened to 1, since Map divides by it; this must precede the
    // first Map call.
    if (!(options_.xMax > options_.xMin)) options_.xMax = options_.xMin + 1.0;
    if (!(options_.yMax > options_.yMin)) options_.yMax = options_.yMin + 1.0;

    image_.Text(font_, options.title, 24.0f, 36.0f, 22.0f, Ink);
    if (!options.subtitle.empty()) image_.Text(font_, options.subtitle, 24.0f, 62.0f, 14.0f, {90, 90, 96, 255});

    // Grid, ticks and their numbers.
    const double xRange = options_.xMax - options_.xMin;
    // The minimum step is used as it is while it makes at most 16 intervals. With a minimum of 10,
    // a range of 50 gets ticks every 10, but a range of 200 gets NiceStep's 50.
    const double xStep = options_.xStepMin > 0 && xRange / options_.xStepMin <= 16.0 ? options_.xStepMin
                                                                              : std::max(NiceStep(xRange, 8), options_.xStepMin);
    // Starts at the first multiple of the step inside the range: xMin 95 with step 10 starts at
    // 100. The small terms keep ticks that rounding puts just outside either end.
    for (double x = std::ceil(options_.xMin / xStep - 1e-9) * xStep; x <= options_.xMax + 1e-9; x += xStep) {
        const Point p = Map(x, options_.yMin);
        image_.Line({p.x, top_}, {p.x, bottom_}, 1.0f, kGrid);
        image_.Line({p.x, bottom_}, {p.x, bottom_ + 6.0f}, 1.5f, kAxis);
        image_.Text(font_, TickText(x, xStep), p.x, bottom_ + 24.0f, 14.0f, Ink, Plot::Align::Center);
    }
    const double yStep = NiceStep(options_.yMax - options_.yMin, 6);
    for (double y = std::ceil(options_.yMin / yStep - 1e-9) * yStep; y <= options_.yMax + 1e-9; y += yStep) {
        const Point p = Map(options_.xMin, y);
        image_.Line({left_, p.y}, {right_, p.y}, 1.0f, kGrid);
        image_.Line({left_ - 6.0f, p.y}, {left_, p.y}, 1.5f, kAxis);
        image_.Text(font_, TickText(y, yStep), left_ - 10.0f, p.y + 5.0f, 14.0f, Ink, Plot::Align::Right);
    }
    image_.Line({left_, top_}, {left_, bottom_}, 1.5f, kAxis);
    image_.Line({left_, bottom_}, {right_, bottom_}, 1.5f, kAxis);
    image_.Text(font_, options.xLabel, (left_ + right_) * 0.5f, bottom_ + 52.0f, 15.0f, Ink, Plot::Align::Center);
    image_.Text(font_, options.yLabel, left_ - 70.0f, top_ - 14.0f, 15.0f, Ink);
}

// Pixel y grows downwards, so yMin lands on bottom_ and yMax on top_. Nothing is clamped: values
// outside the ranges map outside the plot area.
Point Chart::Map(double x, double y) const {
    const double fx = (x - options_.xMin) / (options_.xMax - options_.xMin);
    const double fy = (y - options_.yMin) / (options_.yMax - options_.yMin);
    return {static_cast<float>(left_ + fx * (right_ - left_)), static_cast<float>(bottom_ - fy * (bottom_ - top_))};
}

void Chart::LegendSwatch(const std::string& text, const std::function<void(Point)>& swatch) {
    legend_.push_back({text, swatch});
}

void Chart::LegendBox(const std::string& text, Color c) {
    // The stored swatch keeps this pointer, so Finish must be called on the same Chart object, not
    // on a copy or after a move.
    LegendSwatch(text, [this, c](Point p) { image_.FillRect(p.x - 9, p.y - 6, p.x + 9, p.y + 6, c); });
}

void Chart::LegendLine(const std::string& text, Color c, float width, bool dashed) {
    LegendSwatch(text, [this, c, width, dashed](Point p) {
        if (dashed)
            image_.DashedLine({p.x - 11, p.y}, {p.x + 11, p.y}, width, 6.0f, 3.0f, c);
        else
            image_.Line({p.x - 11, p.y}, {p.x + 11, p.y}, width, c);
    });
}

void Chart::VerticalMarker(double x, Color c, const std::string& label, bool dashed) {
    const Point p = Map(x, options_.yMax);
    if (dashed)
        image_.DashedLine({p.x, top_}, {p.x, bottom_}, 2.0f, 8.0f, 5.0f, c);
    else
        image_.Line({p.x, top_}, {p.x, bottom_}, 2.0f, c);
    if (!label.empty()) image_.Text(font_, label, p.x + 4.0f, top_ + 14.0f, 13.0f, c);
}

void Chart::Polyline(const std::vector<std::pair<double, double>>& points, float width, Color c) {
    // Starts at the second point, so an empty list or a single point draws nothing.
    for (std::size_t i = 1; i < points.size(); ++i) {
        image_.Line(Map(points[i - 1].first, points[i - 1].second), Map(points[i].first, points[i].second), width, c);
    }
}

void Chart::Finish() {
    if (legend_.empty()) return;
    float textWidth = 0;
    for (const auto& e : legend_) textWidth = std::max(textWidth, image_.TextWidth(font_, e.text, 14.0f));
    const float boxRight = right_ - 8.0f, boxLeft = boxRight - textWidth - 50.0f;
    // Each row takes 22 pixels and 12 more remain below the last baseline: three entries make a
    // box 78 high.
    const float boxHeight = 12.0f + 22.0f * legend_.size();
    const float boxTop = options_.legendAtBottom ? bottom_ - 8.0f - boxHeight : top_ + 8.0f, boxBottom = boxTop + boxHeight;
    image_.FillRect(boxLeft, boxTop, boxRight, boxBottom, {255, 255, 255, 235});
    image_.StrokeRect(boxLeft, boxTop, boxRight, boxBottom, 1.0f, kGrid);
    float y = boxTop + 22.0f;
    for (const auto& e : legend_) {
        e.swatch({boxLeft + 20.0f, y - 5.0f});
        image_.Text(font_, e.text, boxLeft + 40.0f, y, 14.0f, Ink);
        y += 22.0f;
    }
}

// Finds a bin width that suits the data's own step, then widens it until about 24 bins suffice.
// Values 120, 250 and 300 narrow the width to 20 at 120 and to 10 at 250; their span of 180 makes
// 18 bins, so 10 is returned.
double BinWidthFor(const std::vector<std::vector<double>>& values) {
    double lo = 0, hi = 0;
    bool any = false;
    // The largest of 1, 2, 5, 10, 20, ... that divides every value (coins come in tens).
    double width = 1000000.0;
    for (const auto& vs : values) {
        for (double v : vs) {
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
            while (width > 1.0 && std::fabs(std::remainder(v, width)) > 1e-9) width = SmallerNice(width);
        }
    }
    if (!any) return 1.0;
    // One or two values tell nothing of a common step: bins of 1.
    if (hi - lo < width * 2.0) width = 1.0;
    for (const auto& vs : values) {
        for (double v : vs) {
            // The search above stops at 1, so fractional values are caught here and get a width
            // from their span alone: a span of 3 gives 0.5.
            if (std::fabs(std::remainder(v, 1.0)) > 1e-9) return NiceStep(std::max(hi - lo, 1e-6), 12);
        }
    }
    while ((hi - lo) / width > 24.0) {
        // Asking for 1.5 times the width moves to the next nice one, 10 to 20, 20 to 50, 50 to
        // 100. A span of 900 at width 10 thus ends at 50.
        const double next = NiceStep(width * 1.5, 1);
        width = next > width ? next : width * 2.0;
    }
    return width;
}

// Needs a positive binWidth. All series share the same bins, so their bars can be compared side by
// side.
void DrawHistogram(const ChartOptions& optionsIn, const std::vector<Series>& series, double binWidth, const Plot::Font* font,
                   Plot::Image& out) {
    double lo = 0, hi = 0;
    bool any = false;
    for (const auto& s : series) {
        for (double v : s.values) {
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    // Bins start on a multiple of the width, and the extra one holds a maximum lying on an edge:
    // 20 to 60 in tens makes 5 bins.
    double first = std::floor(lo / binWidth) * binWidth;
    int bins = std::max(1, static_cast<int>(std::floor((hi - first) / binWidth)) + 1);
    // A few bins at least, so that one value alone still reads as a distribution; none below 0
    // for data that has none.
    while (bins < 5) {
        // Grows both ways where it can. A lone 3 at width 1 ends with bins 1 to 5, while a lone 0
        // grows only to the right, giving 0 to 4.
        if (lo < 0 || first - binWidth >= 0) {
            first -= binWidth;
            ++bins;
        }
        ++bins;
    }
    std::vector<std::vector<int>> counts(series.size(), std::vector<int>(bins, 0));
    // Starts at 1 so the y axis keeps a sensible height without data.
    int most = 1;
    for (std::size_t k = 0; k < series.size(); ++k) {
        for (double v : series[k].values) {
            const int b = std::clamp(static_cast<int>(std::floor((v - first) / binWidth)), 0, bins - 1);
            most = std::max(most, ++counts[k][b]);
        }
    }
    ChartOptions options = optionsIn;
    // When every value is a multiple of the bin width, each bin holds one value and is centred on it;
    // otherwise bins span [start, start + width).
    bool centred = true;
    for (const auto& s : series) {
        for (double v : s.values) centred = centred && std::fabs(std::remainder(v, binWidth)) < 1e-9;
    }
    // Only the drawing shifts by half a bin; the counts still use first. At width 10 the bin for
    // 20 is drawn from 15 to 25, with its tick in the middle.
    options.xMin = centred ? first - binWidth * 0.5 : first;
    if (centred) options.xStepMin = binWidth;
    options.xMax = options.xMin + bins * binWidth;
    options.yMin = 0.0;
    // Headroom above the tallest bar for the legend.
    options.yMax = most * (series.size() > 1 ? 1.5 : 1.3) + 0.5;
    Chart chart(options, font);
    const double barShare = 0.8 / static_cast<double>(std::max<std::size_t>(1, series.size()));
    for (std::size_t k = 0; k < series.size(); ++k) {
        Color fill = series[k].color;
        fill.a = 200;
        for (int b = 0; b < bins; ++b) {
            if (counts[k][b] == 0) continue;
            // The bars share the middle 80% of a bin. With two series, the first covers 0.1 to 0.5
            // of it and the second 0.5 to 0.9.
            const double start = options.xMin + b * binWidth + binWidth * (0.1 + barShare * k);
            const Point a = chart.Map(start, counts[k][b]);
            const Point z = chart.Map(start + binWidth * barShare, 0.0);
            chart.image().FillRect(a.x, a.y, z.x, z.y, fill);
        }
        const Spread spread = SpreadOf(series[k].values);
        chart.LegendBox(series[k].name + " (" + std::to_string(series[k].values.size()) + " runs)", fill);
        char median[64];
        std::snprintf(median, sizeof median, "median %g", std::round(spread.median * 10.0) / 10.0);
        // With several series the median text moves to the legend, because labels at the markers
        // share one height and could overlap.
        chart.VerticalMarker(spread.median, series[k].color, series.size() == 1 ? median : "", true);
        if (series.size() > 1) chart.LegendLine(std::string(median) + " (" + series[k].name + ")", series[k].color, 2.0f, true);
    }
    if (series.size() == 1) chart.LegendLine("median", series[0].color, 2.0f, true);
    chart.Finish();
    // Taken after Finish, so the copy includes the legend.
    out = chart.image();
}

}  // namespace Mirth::Tools::Balance
