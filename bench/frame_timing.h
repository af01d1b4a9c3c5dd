// Timing of single frames for the frame benchmarks: each iteration is one frame, and the
// slowest of them is reported beside Google Benchmark's median as `slowest_frame_us`; beside
// it `slowest_frame_cpu_us`, the most processor time one frame took on this thread, which
// leaves out the times the system ran something else.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

class FrameTimer {
public:
    explicit FrameTimer(benchmark::State& state) : state_(state) {}
    ~FrameTimer() {
        state_.counters["slowest_frame_us"] = slowest_ * 1e6;
        state_.counters["slowest_frame_cpu_us"] = slowest_cpu_ * 1e6;
    }

    template <typename Frame>
    void time(Frame&& frame) {
        const double cpu_start = thread_seconds();
        const auto start = Clock::now();
        frame();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = thread_seconds() - cpu_start;
        state_.SetIterationTime(took);
        slowest_ = std::max(slowest_, took);
        slowest_cpu_ = std::max(slowest_cpu_, cpu);
    }

private:
    using Clock = std::chrono::steady_clock;
    static double thread_seconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    benchmark::State& state_;
    double slowest_ = 0;
    double slowest_cpu_ = 0;
};

inline double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace bench

// Manual time in microseconds, with the largest repetition beside the mean, median and spread
// (for `slowest_frame_us`, the slowest frame of every repetition).
#define FRAME_BENCHMARK(fn) \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMicrosecond)->ComputeStatistics("max", bench::largest)
