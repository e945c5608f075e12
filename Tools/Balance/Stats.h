// Order statistics of a report's values (the terminal summary and the pictures use the same).
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace Mirth::Tools::Balance {

struct Spread {
    int count = 0;
    double min = 0, q1 = 0, median = 0, q3 = 0, max = 0, mean = 0;
};

// The value at fraction p (0..1) of the sorted values, between neighbours by linear interpolation.
inline double Quantile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const double at = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

inline Spread SpreadOf(std::vector<double> values) {
    Spread s;
    s.count = static_cast<int>(values.size());
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    s.q1 = Quantile(values, 0.25);
    s.median = Quantile(values, 0.5);
    s.q3 = Quantile(values, 0.75);
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / static_cast<double>(values.size());
    return s;
}

}  // namespace Mirth::Tools::Balance
