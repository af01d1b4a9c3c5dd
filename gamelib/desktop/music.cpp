// The desktop device's music: one kept FluidSynth synthesiser, or SDL_mixer's own MIDI.
#include <cstdio>

#include "desktop_device.h"
#include "midi_length.h"
#include "sound_font_lookup.h"

namespace gamelib {

void DesktopDevice::open_music() {
    const std::string sound_font = find_sound_font();
    const char* sound_font_path = sound_font.c_str();
    if (!sound_font.empty()) {
        Mix_SetSoundFonts(sound_font_path);
        music_ = (Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) != 0;
        if (!music_) std::fprintf(stderr, "korvandel: playing without music: %s\n", Mix_GetError());
    } else {
        std::fprintf(stderr,
                     "korvandel: playing without music: no sound font in SDL_SOUNDFONTS or the system's "
                     "(install timgm6mb-soundfont)\n");
    }
    if (music_) {
        // Loading a piece through SDL_mixer builds a synthesiser and reads the sound font every
        // time; one kept synthesiser makes a change of piece cheap and immediate.
        const char* why = nullptr;
        synth_ = MidiSynth::open(sound_font_path, &why);
        if (synth_) return;
        // FluidSynth at the mixer's full music volume has gain 1.2; 19 of 128 is about the 0.18
        // of our own synthesiser, leaving room for the sound effects on top.
        Mix_VolumeMusic(19);
        if (!music_player_.start_worker()) {
            music_ = false;
            std::fprintf(stderr, "korvandel: playing without music: %s\n", SDL_GetError());
        }
    }
}

bool DesktopDevice::play_music(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    await_audio();
    if (!music_) return false;
    if (midi_song_ticks(bytes.data(), bytes.size()) == 0) {
        stop_music();
        music_player_.refuse(path, "not a MIDI file that plays for any time");
        return false;
    }
    if (synth_) return synth_->play(bytes);
    music_player_.play(path, bytes);
    return true;
}

void DesktopDevice::stop_music() {
    await_audio();
    if (synth_) synth_->stop();
    else if (music_) music_player_.stop();
}

}  // namespace gamelib
