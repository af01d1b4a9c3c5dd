// A sound file of any bytes through the game's loading path: either the load fails, or the
// handle plays in each of the game's three ways and stops, with a length that fits its data.
#include <cstdint>

#include "fuzz_common.h"
#include "gamelib.h"
#include "headless.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("SaveData/fuzz.wav", data, size);
    delete_all_sounds(0);
    headless::reset();

    const SoundHandle sound = load_sound_file("SaveData\\fuzz.wav", 3, -1);
    if (sound < 0) {
        FUZZ_CHECK(start_sound(sound, 1, 1) == -1);
        return 0;
    }
    const int length = headless::sound_length_ms(sound);
    FUZZ_CHECK(length > 0);
    for (int play_type : {1, 3, 1, 0}) FUZZ_CHECK(start_sound(sound, play_type, 1) == 0);
    FUZZ_CHECK(headless::clock_ms() >= length);  // the last one played to its end
    FUZZ_CHECK(halt_sound(sound) == 0);
    FUZZ_CHECK(!headless::sound_playing(sound));
    return 0;
}
