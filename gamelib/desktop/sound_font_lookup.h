// Which General MIDI sound font the music plays through.
#pragma once

#include <span>
#include <string>

namespace gamelib {

// Where Debian's sound-font packages put their General MIDI fonts, in our order of preference.
std::span<const char* const> system_sound_fonts();

// The first readable file of `listed` (SDL_SOUNDFONTS's form: paths separated by ':' or ';',
// as SDL_mixer splits them), else of `system`; empty when there is none.
std::string find_sound_font(const char* listed, std::span<const char* const> system);

// The same with SDL_SOUNDFONTS and the system's fonts.
std::string find_sound_font();

}  // namespace gamelib
