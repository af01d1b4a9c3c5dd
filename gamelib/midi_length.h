// How long a Standard MIDI File plays, read before the synth gets it: a song of no length
// (no track, or every event at tick 0) would make a looping synth restart forever inside
// the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gamelib {

// Ticks of the longest track; 0 when the bytes are not a whole MIDI file or the song has no
// length.
std::uint64_t midi_song_ticks(const std::uint8_t* bytes, std::size_t size);

}  // namespace gamelib
