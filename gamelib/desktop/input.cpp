// The desktop device's input: the keyboard, the first game controller or joystick, the mouse.
#include "desktop_device.h"
#include "scan_codes.h"

namespace gamelib {

// The scan code is first translated to SDL's numbering; one with no SDL counterpart reads as not
// held. The array belongs to SDL and changes only when events are pumped.
bool DesktopDevice::key_down(int scan_code) {
    const SDL_Scancode key = sdl_scancode_for(scan_code);
    if (key == SDL_SCANCODE_UNKNOWN) return false;
    return SDL_GetKeyboardState(nullptr)[key] != 0;
}

bool DesktopDevice::any_key_down() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < count; ++i) {
        // A held key that counts_as_any_key turns down does not end the scan; a later one may
        // still count.
        if (state[i] && counts_as_any_key(static_cast<SDL_Scancode>(i))) return true;
    }
    return false;
}

// Stops at the first device that opens: a failed open leaves joystick_ null and the loop tries the
// next. For a game controller joystick_ is the controller's own, so a non-null joystick_ means a
// pad of either kind.
void DesktopDevice::open_first_pad() {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !joystick_; ++i) {
        if (SDL_IsGameController(i)) {
            controller_ = SDL_GameControllerOpen(i);
            if (controller_) joystick_ = SDL_GameControllerGetJoystick(controller_);
        } else {
            joystick_ = SDL_JoystickOpen(i);
        }
    }
    // The instance id stays with the device while the index i shifts as pads come and go; -1
    // matches no device.
    pad_id_ = joystick_ ? SDL_JoystickInstanceID(joystick_) : -1;
}

// Closing a controller also closes the joystick borrowed from it, so only one of the two is closed
// here.
void DesktopDevice::close_pad() {
    if (controller_) {
        SDL_GameControllerClose(controller_);
    } else if (joystick_) {
        SDL_JoystickClose(joystick_);
    }
    controller_ = nullptr;
    joystick_ = nullptr;
    pad_id_ = -1;
}

// With no pad, or a joystick lacking two axes or a hat, the fields concerned keep their centred,
// released defaults.
PadState DesktopDevice::pad_state() {
    PadState s;
    if (controller_) {
        auto button = [this](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(controller_, b) != 0;
        };
        s.stick_x = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
        s.stick_y = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
        s.dpad_up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        s.dpad_down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        s.dpad_left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        s.dpad_right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        s.button_1 = button(SDL_CONTROLLER_BUTTON_A);
        s.button_2 = button(SDL_CONTROLLER_BUTTON_B);
        s.button_3 = button(SDL_CONTROLLER_BUTTON_X);
    } else if (joystick_) {
        if (SDL_JoystickNumAxes(joystick_) >= 2) {
            s.stick_x = SDL_JoystickGetAxis(joystick_, 0);
            s.stick_y = SDL_JoystickGetAxis(joystick_, 1);
        }
        if (SDL_JoystickNumHats(joystick_) >= 1) {
            // The hat is a bit mask, so a diagonal sets two flags: up (1) and right (2) together
            // read 3.
            const Uint8 hat = SDL_JoystickGetHat(joystick_, 0);
            s.dpad_up = hat & SDL_HAT_UP;
            s.dpad_down = hat & SDL_HAT_DOWN;
            s.dpad_left = hat & SDL_HAT_LEFT;
            s.dpad_right = hat & SDL_HAT_RIGHT;
        }
        s.button_1 = SDL_JoystickGetButton(joystick_, 0) != 0;
        s.button_2 = SDL_JoystickGetButton(joystick_, 1) != 0;
        s.button_3 = SDL_JoystickGetButton(joystick_, 2) != 0;
    }
    return s;
}

int DesktopDevice::joypad_bits() {
    if (!joystick_) return 0;
    return joypad_bits_from(pad_state());
}

// Sticks count only beyond the dead zone, through joypad_bits; the raw button scan also covers
// controllers, through their underlying joystick.
bool DesktopDevice::any_joypad_input() {
    if (!joystick_) return false;
    if (joypad_bits() != 0) return true;
    // Any other button too (start, shoulders ...).
    const int buttons = SDL_JoystickNumButtons(joystick_);
    for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(joystick_, i)) return true;
    }
    return false;
}

bool DesktopDevice::mouse_button_over_window() {
    if (!window_) return false;
    int x = 0, y = 0;
    if (SDL_GetMouseState(&x, &y) == 0) return false;
    if (SDL_GetMouseFocus() != window_) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // While a button is held SDL can capture the mouse and report positions outside the window, so
    // focus alone does not settle it.
    return x >= 0 && y >= 0 && x < w && y < h;
}

}  // namespace gamelib
