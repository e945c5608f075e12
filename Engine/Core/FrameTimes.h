// Wall time of every frame a runtime runs, from its first BeginFrame hook to its last Render
// hook, and the figures a run reports of it (median, 99th percentile, slowest frame).
// Depends on Engine/Core only; headless runs and benchmarks read it.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "Engine/Core/Runtime.h"

namespace Engine {

struct FrameTimeSummary {
    int64_t frames = 0;
    double medianMs = 0;
    double p99Ms = 0;  // nearest rank: 99 % of the frames took at most this long
    double maxMs = 0;
    int64_t slowestFrame = 0;  // the runtime's frame count of the slowest frame (0 if none)
};

// Summarises frame lengths in milliseconds; frameNumbers[i] names sample i (may be empty).
FrameTimeSummary SummarizeFrameTimes(std::vector<double> ms, const std::vector<int64_t>& frameNumbers = {});

class FrameTimes {
public:
    // Starts timing the frames of `runtime` (which must outlive this object).
    explicit FrameTimes(Runtime& runtime);
    ~FrameTimes();
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    const std::vector<double>& millis() const { return ms_; }
    // The runtime's frame count of each sample in millis().
    const std::vector<int64_t>& frameNumbers() const { return frames_; }
    // The figures of the frames after `frame` only.
    FrameTimeSummary SummaryAfter(int64_t frame) const;
    FrameTimeSummary Summary() const { return SummarizeFrameTimes(ms_, frames_); }

private:
    Runtime& runtime_;
    Runtime::HookId begin_ = 0, end_ = 0;
    std::chrono::steady_clock::time_point start_;
    bool open_ = false;
    std::vector<double> ms_;
    std::vector<int64_t> frames_;
};

}  // namespace Engine
