#include "controls.h"

#include "gamelib.h"

bool control_held(int first_key, int second_key, int pad_bit) {
    if (first_key != 0 && is_key_down(first_key) == 1) return true;
    if (second_key != 0 && is_key_down(second_key) == 1) return true;
    return pad_bit != 0 && (read_joypad_bits(1) & pad_bit) != 0;
}
