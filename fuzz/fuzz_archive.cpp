// A "SaveData.dat" of any bytes: every lookup through it either finds the file whole or fails
// with a reason; the game's pictures, sounds and music are all read the same way.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "gamelib.h"
#include "headless.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("SaveData.dat", data, size);
    delete_all_images(0);
    delete_all_sounds(0);
    headless::reset();

    // With the archive present nothing comes from the (empty) folder.
    const ImageHandle image = load_image_file("SaveData\\ziki.bmp", 0);
    int w = 0, h = 0;
    if (image >= 0) {
        FUZZ_CHECK(get_image_size(image, &w, &h) == 0 && w > 0 && h > 0);
        draw_image(0, 0, image, 1);
    } else {
        FUZZ_CHECK(std::strlen(last_library_error()) > 0);
    }
    ImageHandle frames[16];
    load_image_frames("SaveData\\bakuhatu.bmp", 16, 8, 2, 32, 32, frames, 0);
    load_image_file("SaveData/Shot.bmp", 0);
    load_image_file("SaveData\\missing.bmp", 0);

    const SoundHandle sound = load_sound_file("SaveData\\SHOOT.wav", 3, -1);
    if (sound >= 0) FUZZ_CHECK(start_sound(sound, 0, 1) == 0);

    const int music = play_music_file("SaveData\\KONTYU.mid", 3);
    FUZZ_CHECK(music == 0 || music == -1);
    FUZZ_CHECK(halt_music() == 0);
    return 0;
}
