/*
 * Folds stick and d-pad into the same direction bits, so either works; a deflection of exactly
 * 8000 still reads as centred, 8001 does not.
 */
#include "joypad_bits.h"

namespace gamelib {

int joypad_bits_from(const PadState& s) {
    int bits = 0;
    if (s.dpad_down || s.stick_y > pad_dead_zone) bits |= pad_down;
    if (s.dpad_left || s.stick_x < -pad_dead_zone) bits |= pad_left;
    if (s.dpad_right || s.stick_x > pad_dead_zone) bits |= pad_right;
    if (s.dpad_up || s.stick_y < -pad_dead_zone) bits |= pad_up;
    if (s.button_1) bits |= pad_button_1;
    if (s.button_2) bits |= pad_button_2;
    if (s.button_3) bits |= pad_button_3;
    return bits;
}

}  // namespace gamelib
