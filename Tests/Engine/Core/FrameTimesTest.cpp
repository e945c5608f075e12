// Frame time figures: nearest-rank percentiles on known samples, and the hooks time every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "Engine/Core/FrameTimes.h"

using namespace Engine;

// Feeds hand-made samples to SummarizeFrameTimes, then attaches a FrameTimes recorder to a running
// Runtime and reads the same kind of summary back from it. A bare list of samples is numbered from
// 1, so a slowestFrame of 0 stands for an empty sample, while the recorder labels its samples with
// the runtime's own frame numbers.
TEST(FrameTimes, MedianPercentileAndSlowestOnKnownSamples) {
    std::vector<double> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 1.0);  // 1 .. 100 ms
    std::reverse(hundred.begin(), hundred.end());    // slowest first: frame 1
    struct Case {
        const char* what;
        std::vector<double> ms;
        double median, p99, max;
        int64_t slowest;
    } cases[] = {
        {"none", {}, 0, 0, 0, 0},
        {"one", {4.0}, 4.0, 4.0, 4.0, 1},
        {"even count averages the middle two", {1, 3, 2, 9}, 2.5, 9, 9, 4},
        {"99th of 100 is the 99th smallest", hundred, 50.5, 99, 100, 1},
        {"one spike in 200 stays out of the 99th", [] {
             std::vector<double> v(200, 1.0);
             // Index 120 is frame 121. The nearest rank is 0.99 * 200 = 198, and the 198th
             // smallest value is still 1.0, so the spike shows up in the maximum alone.
             v[120] = 80.0;
             return v;
         }(), 1.0, 1.0, 80.0, 121},
    };
    for (const Case& c : cases) {
        FrameTimeSummary s = SummarizeFrameTimes(c.ms);
        EXPECT_EQ(s.frames, static_cast<int64_t>(c.ms.size())) << c.what;
        EXPECT_DOUBLE_EQ(s.medianMs, c.median) << c.what;
        EXPECT_DOUBLE_EQ(s.p99Ms, c.p99) << c.what;
        EXPECT_DOUBLE_EQ(s.maxMs, c.max) << c.what;
        EXPECT_EQ(s.slowestFrame, c.slowest) << c.what;
    }
}

TEST(FrameTimes, EveryFrameIsTimedUnderItsFrameNumber) {
    Runtime rt;
    rt.RunFrames(2);  // before timing starts
    // Two frames have already run, so the first sample belongs to frame 3.
    FrameTimes times(rt);
    rt.AddHook(Phase::FrameStreams, 0, [&rt] {
        if (rt.clock().frameCount == 5) {
            // Spinning on the steady clock holds frame 5 for at least 3 ms, which gives maxMs a
            // firm lower bound.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    });
    rt.RunFrames(4);
    ASSERT_EQ(times.millis().size(), 4u);
    FrameTimeSummary s = times.Summary();
    EXPECT_EQ(s.slowestFrame, 5);
    EXPECT_GE(s.maxMs, 3.0);
    EXPECT_EQ(times.frameNumbers(), (std::vector<int64_t>{3, 4, 5, 6}));

    // The frames after the slow one leave it out; after the last frame none is left.
    FrameTimeSummary after = times.SummaryAfter(5);
    EXPECT_EQ(after.frames, 1);
    EXPECT_EQ(after.slowestFrame, 6);
    EXPECT_LT(after.maxMs, s.maxMs);
    EXPECT_EQ(times.SummaryAfter(6).frames, 0);
}
