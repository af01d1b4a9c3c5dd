// Timing of single frames for the frame benchmarks: each iteration is one frame, and the
// slowest of them is reported beside Google Benchmark's median as `slowest_frame_us`.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

class FrameTimer {
public:
    explicit FrameTimer(benchmark::State& state) : state_(state) {}
    ~FrameTimer() { state_.counters["slowest_frame_us"] = slowest_ * 1e6; }

    template <typename Frame>
    void time(Frame&& frame) {
        const auto start = Clock::now();
        frame();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state_.SetIterationTime(took);
        slowest_ = std::max(slowest_, took);
    }

private:
    using Clock = std::chrono::steady_clock;
    benchmark::State& state_;
    double slowest_ = 0;
};

inline double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace bench

// Manual time in microseconds, with the largest repetition beside the mean, median and spread
// (for `slowest_frame_us`, the slowest frame of every repetition).
#define FRAME_BENCHMARK(fn) \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMicrosecond)->ComputeStatistics("max", bench::largest)
