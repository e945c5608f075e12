/*
 * Two hooks time each frame: one stores a start time, the other appends the elapsed milliseconds
 * and the frame count to two vectors that stay in step by index. Summaries work on copies, because
 * ranking sorts them. The hooks capture `this`, so the destructor removes them.
 */
#include "Engine/Core/FrameTimes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Engine {

FrameTimeSummary SummarizeFrameTimes(std::vector<double> ms, const std::vector<int64_t>& frameNumbers) {
    FrameTimeSummary s;
    s.frames = static_cast<int64_t>(ms.size());
    if (ms.empty()) return s;
    auto slowest = std::max_element(ms.begin(), ms.end());
    s.maxMs = *slowest;
    size_t at = static_cast<size_t>(slowest - ms.begin());
    // Looked up before the sort, which breaks the link between position and frame number; without
    // a number the 1-based position stands in.
    s.slowestFrame = at < frameNumbers.size() ? frameNumbers[at] : static_cast<int64_t>(at) + 1;
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    s.medianMs = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    // For 150 samples 148.5 rounds up to rank 149, which is index 148.
    size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.p99Ms = ms[std::clamp<size_t>(rank, 1, n) - 1];
    return s;
}

FrameTimeSummary FrameTimes::SummaryAfter(int64_t frame) const {
    std::vector<double> ms;
    std::vector<int64_t> frames;
    for (size_t i = 0; i < ms_.size(); ++i) {
        if (frames_[i] <= frame) continue;
        ms.push_back(ms_[i]);
        frames.push_back(frames_[i]);
    }
    return SummarizeFrameTimes(std::move(ms), frames);
}

FrameTimes::FrameTimes(Runtime& runtime) : runtime_(runtime) {
    begin_ = runtime_.AddHook(Phase::BeginFrame, INT_MIN, [this] {
        start_ = std::chrono::steady_clock::now();
        open_ = true;
    });
    end_ = runtime_.AddHook(Phase::Render, INT_MAX, [this] {
        // Without a BeginFrame since the last sample there is no start to measure from.
        if (!open_) return;
        open_ = false;
        ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count());
        frames_.push_back(runtime_.clock().frameCount);
    });
}

FrameTimes::~FrameTimes() {
    runtime_.RemoveHook(begin_);
    runtime_.RemoveHook(end_);
}

}  // namespace Engine
