// Charts for the balance report, drawn with Tools/Plot: a frame with a title, axes with ticks and
// units, grid lines and a legend; histograms of one or two series, and step lines.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Tools/Plot/Plot.h"

namespace Mirth::Tools::Balance {

// Colours of the first and second report in pictures that show two.
inline constexpr Plot::Color SeriesA{40, 100, 200, 255};
inline constexpr Plot::Color SeriesB{230, 120, 20, 255};
inline constexpr Plot::Color Ink{30, 30, 34, 255};

struct ChartOptions {
    int width = 960, height = 600;
    std::string title;
    std::string subtitle;
    std::string xLabel;  // with its unit, e.g. "driving time (s)"
    std::string yLabel;
    double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
    bool legendAtBottom = false;  // bottom right instead of top right (for rising lines)
    double xStepMin = 0.0;        // the x ticks are at least this far apart (whole-number data: 1)
};

// A chart frame: the plot area maps data to pixels; legend entries stack in the top right.
class Chart {
public:
    Chart(const ChartOptions& options, const Plot::Font* font);
    Plot::Image& image() { return image_; }
    Plot::Point Map(double x, double y) const;
    // Plot area in pixels.
    float left() const { return left_; }
    float right() const { return right_; }
    float top() const { return top_; }
    float bottom() const { return bottom_; }
    // A swatch (filled box or line) and its text, in the legend box.
    void LegendBox(const std::string& text, Plot::Color c);
    void LegendLine(const std::string& text, Plot::Color c, float width, bool dashed = false);
    // Any swatch drawn around the given centre.
    void LegendMark(const std::string& text, const std::function<void(Plot::Point)>& swatch) { LegendSwatch(text, swatch); }
    // A vertical marker line across the plot area with a label at its top.
    void VerticalMarker(double x, Plot::Color c, const std::string& label, bool dashed);
    // A polyline of data points, clipped to nothing (the caller keeps points in range).
    void Polyline(const std::vector<std::pair<double, double>>& points, float width, Plot::Color c);
    // Draws the legend box; call last.
    void Finish();

private:
    void LegendSwatch(const std::string& text, const std::function<void(Plot::Point)>& swatch);

    ChartOptions options_;
    const Plot::Font* font_;
    Plot::Image image_;
    float left_, right_, top_, bottom_;
    struct Entry {
        std::string text;
        std::function<void(Plot::Point)> swatch;
    };
    std::vector<Entry> legend_;
};

// A tick step of 1, 2 or 5 times a power of ten that gives about `count` ticks over `range`.
double NiceStep(double range, int count);

struct Series {
    std::string name;
    std::vector<double> values;
    Plot::Color color;
};

// Bars of runs per bin (bins of `binWidth` from the lowest value's bin), one bar per series side by
// side in each bin; each series' median as a dashed line.
void DrawHistogram(const ChartOptions& options, const std::vector<Series>& series, double binWidth, const Plot::Font* font,
                   Plot::Image& out);

// A bin width: for whole-number data such as scores and coins the largest of 1, 2, 5, 10, ... that
// divides every value, widened to give at most ~24 bins; for other data about 12 bins.
double BinWidthFor(const std::vector<std::vector<double>>& values);

}  // namespace Mirth::Tools::Balance
