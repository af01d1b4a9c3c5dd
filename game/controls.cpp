/*
 * Turns keyboard and pad input into a yes or no for each control, polled anew on every call with
 * nothing remembered in between. Z and pad button 1 serve both fire_held and confirm_held, so a
 * press still held after the menu also counts as firing.
 */
#include "controls.h"

#include "gamelib.h"
#include "key_codes.h"

namespace {

// 0 for a key the control does not have.
bool control_held(int first_key, int second_key, int pad_bit) {
    if (first_key != 0 && is_key_down(first_key) == 1) return true;
    if (second_key != 0 && is_key_down(second_key) == 1) return true;
    return pad_bit != 0 && (read_joypad_bits(1) & pad_bit) != 0;
}

}  // namespace

bool up_held() { return control_held(key_up, key_numpad_8, pad_up); }
bool down_held() { return control_held(key_down, key_numpad_2, pad_down); }
bool left_held() { return control_held(key_left, key_numpad_4, pad_left); }
bool right_held() { return control_held(key_right, key_numpad_6, pad_right); }
bool fire_held() { return control_held(key_z, key_numpad_3, pad_button_1); }
bool missile_held() { return control_held(key_x, key_numpad_1, pad_button_2); }
bool boost_held() { return control_held(key_c, key_numpad_0, pad_button_3); }
bool confirm_held() { return control_held(key_z, key_enter, pad_button_1); }
