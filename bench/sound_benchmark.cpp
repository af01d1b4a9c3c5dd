// The boss blast's 998 start_sound calls of the explosion in one frame, on the desktop device with
// the real mixer (SDL's dummy audio and video drivers unless others are set). Each iteration is
// one frame: the starts, timed, then the present that hands them to the mixer, timed apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "desktop_run.h"
#include "gamelib.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int starts_per_frame = 998;

double us_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_DesktopStartSound998(benchmark::State& state) {
    if (!bench::start_desktop(state)) return;
    const SoundHandle blast = load_sound_file("SaveData\\BOM.wav", 3, -1);
    if (blast < 0) {
        state.SkipWithError(last_library_error());
        bench::stop_desktop();
        return;
    }
    // The blast frame comes long after the game's first explosions: the buffers' mixer channels
    // and chunks exist already.
    for (int i = 0; i < 3; ++i) start_sound(blast, 1, 1);
    present_back_buffer();
    // A present with nothing to hand over, for comparison with the one after the starts.
    std::vector<double> present_alone;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        present_back_buffer();
        present_alone.push_back(us_since(start));
    }

    std::vector<double> starts, presents;
    starts.reserve(1 << 16);
    presents.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < starts_per_frame; ++i) start_sound(blast, 1, 1);
        const double took = us_since(start);
        state.SetIterationTime(took * 1e-6);
        starts.push_back(took);
        const auto present_start = Clock::now();
        present_back_buffer();
        presents.push_back(us_since(present_start));
    }
    halt_sound(blast);
    bench::stop_desktop();
    if (starts.empty()) return;
    state.counters["starts_median_us"] = bench::median(starts);
    state.counters["slowest_frame_us"] = *std::max_element(starts.begin(), starts.end());
    state.counters["present_after_median_us"] = bench::median(presents);
    state.counters["present_alone_median_us"] = bench::median(present_alone);
}

}  // namespace

BENCHMARK(BM_DesktopStartSound998)->UseManualTime()->Unit(benchmark::kMicrosecond);
