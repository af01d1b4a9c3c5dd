// The boss blast's 998 start_sound calls of the explosion in one frame, on the desktop device with
// the real mixer (SDL's dummy audio and video drivers unless others are set). Each iteration is
// one frame: the starts, timed, then the present that hands them to the mixer. The present
// waits for the device's 60 Hz tick, so the iterations are counted, not timed.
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

    std::vector<double> starts;
    starts.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < starts_per_frame; ++i) start_sound(blast, 1, 1);
        const double took = us_since(start);
        state.SetIterationTime(took * 1e-6);
        starts.push_back(took);
        present_back_buffer();
    }
    halt_sound(blast);
    bench::stop_desktop();
    if (starts.empty()) return;
    state.counters["starts_median_us"] = bench::median(starts);
    state.counters["slowest_frame_us"] = *std::max_element(starts.begin(), starts.end());
}

}  // namespace

BENCHMARK(BM_DesktopStartSound998)->UseManualTime()->Iterations(300)->Repetitions(3)->Unit(benchmark::kMicrosecond);
