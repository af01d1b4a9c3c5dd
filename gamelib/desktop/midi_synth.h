// Music for the desktop device: one FluidSynth synthesiser with the sound font loaded once,
// feeding SDL_mixer's music stream. Changing the piece only swaps the MIDI player, so a new
// piece costs a few hundred microseconds and sounds from the mixer's next buffer on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gamelib {

class MidiSynth {
public:
    // Binds FluidSynth and starts loading the sound font on a thread of its own; nullptr
    // (with a reason) when FluidSynth or the font is not there. The mixer must be open.
    static std::unique_ptr<MidiSynth> open(const char* sound_font, const char** reason);
    ~MidiSynth();

    // Replaces the current piece with these MIDI bytes, looped; false when they are not MIDI.
    bool play(const std::vector<std::uint8_t>& bytes);
    void stop();

    struct State;

private:
    explicit MidiSynth(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace gamelib
