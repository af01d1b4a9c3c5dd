// A music file of any bytes through the reader that decides whether the synth may have it:
// it never reads outside the bytes, and only a real MIDI file is given a length.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "midi_length.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that any read past its end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint64_t ticks = gamelib::midi_song_ticks(bytes.data(), bytes.size());
    if (ticks > 0) FUZZ_CHECK(size >= 14 && std::memcmp(data, "MThd", 4) == 0);
    return 0;
}
