// Names for the DirectInput scan codes that is_key_down takes, and for the joypad bits that
// read_joypad_bits returns: the ones the game, its tools and its tests use.
#pragma once

// Keys, by scan code.
constexpr int key_escape = 1;
constexpr int key_enter = 28;
constexpr int key_z = 44;
constexpr int key_x = 45;
constexpr int key_c = 46;
constexpr int key_space = 57;
constexpr int key_caps_lock = 58;
constexpr int key_numpad_8 = 72;
constexpr int key_numpad_4 = 75;
constexpr int key_numpad_6 = 77;
constexpr int key_numpad_1 = 79;
constexpr int key_numpad_2 = 80;
constexpr int key_numpad_3 = 81;
constexpr int key_numpad_0 = 82;
constexpr int key_kana = 112;
constexpr int key_kanji = 148;
constexpr int key_up = 200;
constexpr int key_left = 203;
constexpr int key_right = 205;
constexpr int key_down = 208;

// Bits of the first joypad.
constexpr int pad_down = 0x01;
constexpr int pad_left = 0x02;
constexpr int pad_right = 0x04;
constexpr int pad_up = 0x08;
constexpr int pad_button_1 = 0x10;
constexpr int pad_button_2 = 0x20;
constexpr int pad_button_3 = 0x40;
