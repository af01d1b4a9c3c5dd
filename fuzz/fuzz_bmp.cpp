// A picture file of any bytes through the game's loading path: either the load fails, or
// the handle has a real size and draws (plain, clipped, stretched, as a texture) without
// touching memory it does not own. The explosion sheet's cut into frames is tried too.
#include <cstdint>

#include "fuzz_common.h"
#include "gamelib.h"
#include "headless.h"

namespace {

const char* const path = "SaveData\\fuzz.bmp";

void draw_everywhere(ImageHandle image, int w, int h) {
    draw_image(0, 0, image, 1);
    draw_image(320 - w / 2, 240 - h / 2, image, 1);  // clipped at the right and bottom
    draw_image(-w + 1, -h + 1, image, 0);             // one pixel left on the screen
    draw_image_stretched(10, 10, 50, 30, image, 1);
    draw_image_stretched(300, -5, 340, 250, image, 0);
    set_blend_mode(2, 128);
    draw_image_stretched(0, 0, 320, 240, image, 1);
    set_blend_mode(0, 255);

    TexturedVertex square[6];
    const float corners[4][4] = {{-40, 40, 0, 0}, {40, 40, 1, 0}, {-40, -40, 0, 1}, {40, -40, 1, 1}};
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) {
        const float* c = corners[order[i]];
        square[i] = TexturedVertex{160 + c[0], 120 + c[1], c[0] * 0.5f, 255, 255, 255, 255, c[2], c[3]};
    }
    draw_textured_triangles(square, 2, image, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("SaveData/fuzz.bmp", data, size);
    delete_all_images(0);

    const ImageHandle image = load_image_file(path, 0);
    int w = -1, h = -1;
    if (image < 0) {
        FUZZ_CHECK(get_image_size(image, &w, &h) == -1 && w == -1 && h == -1);
    } else {
        FUZZ_CHECK(get_image_size(image, &w, &h) == 0);
        FUZZ_CHECK(w > 0 && h > 0);
        draw_everywhere(image, w, h);
    }

    ImageHandle frames[16];
    for (ImageHandle& f : frames) f = -7;
    const int cut = load_image_frames(path, 16, 8, 2, 32, 32, frames, 0);
    if (cut == 0) {
        FUZZ_CHECK(image >= 0 && w >= 8 * 32 && h >= 2 * 32);
        for (ImageHandle f : frames) {
            int fw = 0, fh = 0;
            FUZZ_CHECK(get_image_size(f, &fw, &fh) == 0 && fw == 32 && fh == 32);
            draw_image(100, 100, f, 1);
        }
    } else {
        FUZZ_CHECK(cut < 0);
        for (ImageHandle f : frames) FUZZ_CHECK(f == -7);  // nothing written on failure
    }
    return 0;
}
