// How long play_music_file holds up the frame that calls it, on the desktop device with the real
// mixer (SDL's dummy audio and video drivers unless others are set), and how long after the call
// the piece is heard: the mixer's final output is watched for the first non-silent buffer.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "desktop_run.h"
#include "headless.h"
#include "scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int calls = 20;
const char* const pieces[3] = {"SaveData\\KONTYU.mid", "SaveData\\BOSS.mid", "SaveData\\FF6_3-16.MID"};

std::atomic<bool> heard{false};
std::atomic<long long> heard_at{0};  // steady clock ticks
std::atomic<int> silent_buffers{0};

void watch_output(void*, Uint8* stream, int length) {
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    bool sound = false;
    for (int i = 0; i < length / 2 && !sound; ++i) sound = samples[i] != 0;
    if (!sound) {
        silent_buffers.fetch_add(1);
        return;
    }
    silent_buffers.store(0);
    if (!heard.exchange(true)) heard_at.store(Clock::now().time_since_epoch().count());
}

void BM_PlayMusicFileBlocks(benchmark::State& state) {
    if (!bench::start_desktop(state)) return;
    Mix_SetPostMix(watch_output, nullptr);
    // The sound font loads in the background once the device opens; the game's first piece
    // comes after the title. Wait for the first sound before timing anything.
    const auto opened = Clock::now();
    heard = false;
    play_music_file(pieces[0], 3);
    for (int frame = 0; frame < 250 && !heard.load(); ++frame) wait_milliseconds(20);
    if (heard.load())
        state.counters["first_heard_after_open_ms"] =
            std::chrono::duration<double, std::milli>(Clock::time_point{Clock::duration{heard_at.load()}} - opened).count();
    std::vector<double> blocked, started;
    int piece = 0;
    for (auto _ : state) {
        // Silence first, so that the new piece is what gets heard.
        halt_music();
        silent_buffers = 0;
        for (int i = 0; i < 200 && silent_buffers.load() < 4; ++i) wait_milliseconds(10);
        heard = false;
        const auto start = Clock::now();
        play_music_file(pieces[piece++ % 3], 3);
        const auto returned = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
        blocked.push_back(std::chrono::duration<double, std::micro>(returned - start).count());
        // Frames go on as the game's would: pumps and the 20 ms wait.
        for (int frame = 0; frame < 150 && !heard.load(); ++frame) {
            pump_window_messages();
            wait_milliseconds(20);
        }
        if (heard.load()) {
            const Clock::time_point at{Clock::duration{heard_at.load()}};
            started.push_back(std::chrono::duration<double, std::milli>(at - start).count());
        }
    }
    Mix_SetPostMix(nullptr, nullptr);
    halt_music();
    bench::stop_desktop();
    if (blocked.empty()) return;
    state.counters["blocked_median_us"] = bench::median(blocked);
    state.counters["blocked_worst_us"] = *std::max_element(blocked.begin(), blocked.end());
    state.counters["heard"] = static_cast<double>(started.size());
    if (!started.empty()) {
        state.counters["heard_after_median_ms"] = bench::median(started);
        state.counters["heard_after_worst_ms"] = *std::max_element(started.begin(), started.end());
    }
}

}  // namespace

BENCHMARK(BM_PlayMusicFileBlocks)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(calls)->Repetitions(1);
