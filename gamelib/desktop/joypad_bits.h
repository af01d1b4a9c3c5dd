// A game controller's state as the game's joypad bits.
#pragma once

#include "key_codes.h"  // the bits

namespace gamelib {

// Stick deflection (of 32767) that still reads as centred, so a worn stick does not drift.
constexpr int pad_dead_zone = 8000;

struct PadState {
    int stick_x = 0;  // -32768 (left) .. 32767 (right)
    int stick_y = 0;  // -32768 (up) .. 32767 (down)
    bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;
    bool button_1 = false, button_2 = false, button_3 = false;  // south, east, west
};

int joypad_bits_from(const PadState& state);

}  // namespace gamelib
