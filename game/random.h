// The game's random numbers: the C library's rand, seeded once at start-up.
#pragma once

int next_rand();
// Tests: next_rand returns these values in turn (they must outlive the script), then rand() again.
void script_rand(const int* values, int count);
