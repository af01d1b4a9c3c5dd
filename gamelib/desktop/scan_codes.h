// DirectInput scan codes (the game's key numbers) to SDL scancodes.
#pragma once

#include <SDL_scancode.h>

namespace gamelib {

// SDL_SCANCODE_UNKNOWN for a code with no key (or out of 0..255).
SDL_Scancode sdl_scancode_for(int scan_code);

// Whether a held key counts for "any key": every key but the lock-like Caps Lock (58),
// Kana (112) and Kanji (148), which Japanese keyboards report as held while toggled on.
bool counts_as_any_key(SDL_Scancode key);

}  // namespace gamelib
