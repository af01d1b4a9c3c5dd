// Whole frames of the frame loop on the headless device, one benchmark per scene. Between
// frames nothing is kept that a real frame would not find kept: the stretched pictures are
// forgotten where the game would meet them for the first time, and shock waves change strength.
#include <benchmark/benchmark.h>

#include "frame_loop.h"
#include "frame_timing.h"
#include "headless.h"
#include "internal.h"
#include "scenes.h"

namespace {

constexpr unsigned frame_seed = 77;

bench::Snapshot snapshot;

// Frames that all start from the snapshot.
void time_frames_from_snapshot(benchmark::State& state, bool fresh_stretches) {
    bench::FrameTimer timer(state);
    for (auto _ : state) {
        bench::restore(snapshot);
        if (fresh_stretches) gamelib::detail::forget_scaled_images();
        timer.time(run_frame);
    }
}

template <void (*build)()>
void scene_benchmark(benchmark::State& state) {
    bench::start_headless();
    build();
    bench::take(snapshot, frame_seed);
    time_frames_from_snapshot(state, false);
}

void BM_TitleMenu(benchmark::State& state) { scene_benchmark<bench::build_title_menu>(state); }
void BM_PlayFullTables(benchmark::State& state) { scene_benchmark<bench::build_full_tables>(state); }
void BM_WarningFrame(benchmark::State& state) { scene_benchmark<bench::build_warning_frame>(state); }

// A typical play frame: consecutive frames of a seeded run through stage frames 468 to 531,
// started again from the snapshot every 64 frames.
void BM_PlayTypical(benchmark::State& state) {
    bench::start_headless();
    bench::build_play_at(468);
    bench::take(snapshot, frame_seed);
    bench::FrameTimer timer(state);
    int n = 0;
    for (auto _ : state) {
        if (n % 64 == 0) bench::restore(snapshot);
        bench::hold_play_keys(n % 64);
        headless::clear_events();
        timer.time(run_frame);
        ++n;
    }
}

// The Boss's blasts are one size, met for the first time in this frame: its stretch is made here.
void BM_FirstBlastFrame(benchmark::State& state) {
    bench::start_headless();
    bench::build_first_blast_frame();
    bench::take(snapshot, frame_seed);
    time_frames_from_snapshot(state, true);
}

// The 60 frames of the Boss's shock wave over its fading blasts, in order, from the first blast
// frame; every explosion picture's stretch is made again in each run of the 60.
void BM_ShockWaveOverBlasts(benchmark::State& state) {
    bench::start_headless();
    bench::build_first_blast_frame();
    bench::take(snapshot, frame_seed);
    bench::FrameTimer timer(state);
    int n = 0;
    for (auto _ : state) {
        if (n % 60 == 0) {
            bench::restore(snapshot);
            gamelib::detail::forget_scaled_images();
        }
        headless::clear_events();
        timer.time(run_frame);
        ++n;
    }
}

// Sixteen waves at their largest, each at its own strength, all strengths new every frame.
void BM_LargestShockWaves(benchmark::State& state) {
    bench::start_headless();
    bench::build_largest_shock_waves();
    bench::take(snapshot, frame_seed);
    bench::FrameTimer timer(state);
    int n = 0;
    for (auto _ : state) {
        bench::restore(snapshot);
        // Life 10 to 255 in steps of 5 (strength 5 to 250 after the update), distinct per wave.
        for (int k = 0; k < 16; ++k) game.shock_waves[k].life = 10 + 5 * ((k * 3 + n) % 50);
        timer.time(run_frame);
        ++n;
    }
}

}  // namespace

FRAME_BENCHMARK(BM_TitleMenu);
FRAME_BENCHMARK(BM_PlayTypical);
FRAME_BENCHMARK(BM_PlayFullTables);
FRAME_BENCHMARK(BM_FirstBlastFrame);
FRAME_BENCHMARK(BM_ShockWaveOverBlasts);
FRAME_BENCHMARK(BM_LargestShockWaves);
FRAME_BENCHMARK(BM_WarningFrame);
