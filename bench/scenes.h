// The scenes the frame benchmarks time, built through the real game code on the headless device.
#pragma once

#include <string>

#include "game_state.h"

namespace bench {

// The generated SaveData next to this program's build.
std::string savedata_dir();
// A fresh temporary folder holding a link to SaveData, made the working directory.
std::string enter_run_folder();

// Starts the library on the headless device in a run folder and loads every asset, once.
void start_headless();
// Shuts the library down (the music benchmark opens the desktop device in between).
void stop_headless();

// What a timed frame starts from: the game state and the seeds of both generators.
struct Snapshot {
    GameState state;
    unsigned seed;
};
void take(Snapshot& snapshot, unsigned seed);
void restore(const Snapshot& snapshot);

// Scene builders: each leaves the game just before the frame to time.
void build_title_menu();
void build_play_at(int stage_frame);  // a seeded run from the start of play, fire held
void build_full_tables();
void build_first_blast_frame();
void build_largest_shock_waves();
void build_warning_frame();

// Held keys of the scripted play run for the frame about to run.
void hold_play_keys(int frame);

}  // namespace bench
