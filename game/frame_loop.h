// Program entry, loading, preparation and the frame loop.
#pragma once

#include <cstdint>

int run_game(void* instance, void* previous_instance, const char* command_line, int show_mode);
int load_resources();
int init_game();
int run_main_loop();
int save_on_exit();
// One pass of the frame loop: four message pumps, clear, the scene's handler, present, the 20 ms
// wait. False when a pump reported the window closed; nothing is drawn then.
bool run_frame();

// The headless runner's --seed: replaces the clock in the start-up seed of rand and seeds
// the library's random_up_to too.
void override_start_seed(std::uint32_t seed);
