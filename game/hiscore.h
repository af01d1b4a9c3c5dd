// The best score in "HiScore.dat": 4 bytes, little-endian, a check digit in the last decimal place.
#pragma once

#include <cstdint>

int load_hiscore();
int save_hiscore();
// From here until the next save_hiscore, a program that ends through exit() saves the score
// first (once).
void save_hiscore_on_any_exit();

// The value stored for a high score (its last decimal digit replaced by the check digit).
std::int32_t stored_hiscore_value(std::int32_t hiscore);
