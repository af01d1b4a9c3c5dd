// Input: keys, the first joypad and the mouse button, as the device reports them.
#include "gamelib.h"
#include "internal.h"

using namespace gamelib::detail;
using gamelib::Device;

int is_key_down(int scan_code) {
    Device* d = device();
    if (d == nullptr || scan_code < 0 || scan_code > 255) return 0;
    return d->key_down(scan_code) ? 1 : 0;
}

int read_joypad_bits(int pad) {
    Device* d = device();
    if (d == nullptr || pad != 1) return 0;
    return d->joypad_bits();
}

int check_any_input(int kinds) {
    Device* d = device();
    if (d == nullptr) return 0;
    if ((kinds & 1) != 0 && d->any_key_down()) return 1;
    if ((kinds & 2) != 0 && d->any_joypad_input()) return 1;
    if ((kinds & 4) != 0 && d->mouse_button_over_window()) return 1;
    return 0;
}
