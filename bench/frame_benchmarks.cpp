// Whole frames of the frame loop on the headless device, one benchmark per scene, and the
// boss blast's draws beside the same draws through SDL2's own software renderer.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "frame_loop.h"
#include "headless.h"
#include "scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned frame_seed = 77;

bench::Snapshot snapshot;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times frames that all start from the snapshot. The slowest single frame is kept as a counter.
void time_frames_from_snapshot(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        bench::restore(snapshot);
        const auto start = Clock::now();
        run_frame();
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        slowest = std::max(slowest, took);
    }
    state.counters["slowest_frame_us"] = slowest * 1e6;
}

template <void (*build)()>
void scene_benchmark(benchmark::State& state) {
    bench::start_headless();
    build();
    bench::take(snapshot, frame_seed);
    time_frames_from_snapshot(state);
}

// A typical play frame: consecutive frames of a seeded run through stage frames 468 to 531,
// started again from the snapshot every 64 frames.
void BM_PlayTypical(benchmark::State& state) {
    bench::start_headless();
    bench::build_play_at(468);
    bench::take(snapshot, frame_seed);
    double slowest = 0;
    int n = 0;
    for (auto _ : state) {
        if (n % 64 == 0) bench::restore(snapshot);
        bench::hold_play_keys(n % 64);
        headless::clear_events();
        const auto start = Clock::now();
        run_frame();
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        slowest = std::max(slowest, took);
        ++n;
    }
    state.counters["slowest_frame_us"] = slowest * 1e6;
}

void BM_TitleMenu(benchmark::State& state) { scene_benchmark<bench::build_title_menu>(state); }
void BM_PlayFullTables(benchmark::State& state) { scene_benchmark<bench::build_full_tables>(state); }
void BM_FirstBlastFrame(benchmark::State& state) { scene_benchmark<bench::build_first_blast_frame>(state); }
void BM_LargestShockWaves(benchmark::State& state) { scene_benchmark<bench::build_largest_shock_waves>(state); }
void BM_WarningFrame(benchmark::State& state) { scene_benchmark<bench::build_warning_frame>(state); }

// The blast frame's positions and picture, for drawing the same 998 pictures elsewhere.
struct Blasts {
    std::vector<SDL_Rect> places;
    int first_frame = -1;
};

Blasts blast_draws() {
    bench::start_headless();
    bench::build_first_blast_frame();
    Blasts blasts;
    for (const Effect& f : game.effects)
        if (f.alive && f.counter == 0) blasts.places.push_back(SDL_Rect{f.x, f.y, f.w, f.h});
    blasts.first_frame = game.explosion_frames[0];
    return blasts;
}

// Our library alone on the blast frame's 998 stretched draws (no scene around them).
void BM_BlastDrawsOurs(benchmark::State& state) {
    const Blasts blasts = blast_draws();
    set_blend_mode(0, 255);
    for (auto _ : state) {
        const auto start = Clock::now();
        clear_draw_target();
        for (const SDL_Rect& r : blasts.places)
            draw_image_stretched(r.x, r.y, r.x + r.w, r.y + r.h, blasts.first_frame, 1);
        present_back_buffer();
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["draws"] = static_cast<double>(blasts.places.size());
}

// The same draws through SDL2's software renderer: the first explosion frame as a texture made
// from a colour-keyed surface, linear scale mode, onto a 320 x 240 surface.
void BM_BlastDrawsSdlSoftware(benchmark::State& state) {
    const Blasts blasts = blast_draws();
    const std::string sheet_path = bench::savedata_dir() + "/bakuhatu.bmp";
    SDL_Surface* sheet = SDL_LoadBMP(sheet_path.c_str());
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGB888);
    if (sheet == nullptr || target == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Rect first{0, 0, 32, 32};
    SDL_BlitSurface(sheet, &first, frame, nullptr);
    SDL_SetColorKey(frame, SDL_TRUE, SDL_MapRGB(frame->format, 0, 0, 0));
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTextureFromSurface(renderer, frame) : nullptr;
    if (texture == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    const SDL_Rect source{0, 0, 32, 32};
    for (auto _ : state) {
        const auto start = Clock::now();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const SDL_Rect& r : blasts.places) SDL_RenderCopy(renderer, texture, &source, &r);
        SDL_RenderFlush(renderer);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["draws"] = static_cast<double>(blasts.places.size());
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(frame);
    SDL_FreeSurface(target);
    SDL_FreeSurface(sheet);
}

}  // namespace

// The worst repetition beside Google Benchmark's mean, median and spread.
#define FRAME_BENCHMARK(fn)                                                                               \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMicrosecond)->ComputeStatistics("max", [](const std::vector<double>& v) { \
        return *std::max_element(v.begin(), v.end());                                                     \
    })

FRAME_BENCHMARK(BM_TitleMenu);
FRAME_BENCHMARK(BM_PlayTypical);
FRAME_BENCHMARK(BM_PlayFullTables);
FRAME_BENCHMARK(BM_FirstBlastFrame);
FRAME_BENCHMARK(BM_BlastDrawsOurs);
FRAME_BENCHMARK(BM_BlastDrawsSdlSoftware);
FRAME_BENCHMARK(BM_LargestShockWaves);
FRAME_BENCHMARK(BM_WarningFrame);
