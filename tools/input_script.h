// The headless runner's input file: which keys, pad bits and mouse button are held on which
// frames. One range per line, `FIRST[-LAST] KEY [KEY...]`, frames counted from 0, `#` starts
// a comment. Key names: esc enter z x c up down left right kp0 kp1 kp2 kp3 kp4 kp6 kp8
// pad_up pad_down pad_left pad_right pad1 pad2 pad3 mouse (case does not matter).
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace input_script {

struct HeldRange {
    int first = 0;
    int last = 0;            // inclusive
    std::bitset<256> keys;   // DirectInput scan codes
    int pad_bits = 0;
    bool mouse = false;
};

struct Script {
    std::vector<HeldRange> ranges;
};

struct ParseError {
    int line = 0;  // 1-based
    std::string message;
};

// Parses a whole file's text. Any bytes are accepted as input: a line that is not a valid
// range makes it return false with the first bad line and what is wrong with it.
bool parse(std::string_view text, Script& script, ParseError& error);

// What is held on a frame: every range that covers it, together.
struct Held {
    std::bitset<256> keys;
    int pad_bits = 0;
    bool mouse = false;
};
void held_at(const Script& script, int frame, Held& held);

// The scan code, pad bit or mouse for a key name; false for an unknown name.
struct KeyMeaning {
    int scan_code = 0;  // 0 when not a key
    int pad_bit = 0;
    bool mouse = false;
};
bool key_meaning(std::string_view name, KeyMeaning& meaning);

}  // namespace input_script
