// Pictures: every BMP variant loads with its size and pixels; frame sheets cut row by row.
#include <gtest/gtest.h>

#include <vector>

#include "library_fixture.h"

namespace {

// A picture whose every pixel differs: red from x, green from y, blue fixed.
std::vector<std::uint32_t> pattern(int w, int h) {
    // Pixels go row by row from the top, so (x, y) sits at y * w + x. At x = 1, y = 2 red is 13
    // and green 21, giving 0x0D1540. Coordinates must stay at 31 or below: 31 gives 253, while 32
    // gives 261 and spills into the next colour.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(static_cast<std::uint32_t>((x * 8 + 5) << 16 | (y * 8 + 5) << 8 | 0x40));
    return pixels;
}

using ImageTest = LibraryTest;

// A BMP row is padded to a multiple of 4 bytes: 7 pixels take 21 bytes and 3 of padding at 24
// bits, 7 and 1 at 8 bits, and none at 32. The 8-bit pictures have 35 and 39 colours, within a
// palette of 256.
TEST_F(ImageTest, EveryBmpDepthLoadsWithItsSizeAndPixels) {
    struct Case {
        int bits, w, h;
    };
    // Odd widths exercise the row padding.
    for (Case c : {Case{8, 7, 5}, Case{24, 7, 5}, Case{32, 7, 5}, Case{24, 1, 1}, Case{8, 13, 3}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.w << "x" << c.h);
        std::vector<std::uint32_t> pixels = pattern(c.w, c.h);
        test_files::write("SaveData/p.bmp", test_files::bmp(c.w, c.h, pixels, c.bits));
        // Wipes the previous case's picture, whose pixels could otherwise pass for this one's.
        clear_draw_target();
        ImageHandle image = load_image_file("SaveData\\p.bmp", 0);
        ASSERT_GE(image, 0) << last_library_error();
        int w = -1, h = -1;
        ASSERT_EQ(get_image_size(image, &w, &h), 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Drawn away from the corner, so that a lost or swapped offset shows in the pixels.
        draw_image(10, 20, image, 1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(headless::pixel(10 + x, 20 + y), pixels[static_cast<std::size_t>(y * c.w + x)]) << x << "," << y;
    }
}

TEST_F(ImageTest, FramesAreCutAcrossThenDown) {
    // 4 x 2 frames of 3 x 2 pixels; each frame one flat colour from its number.
    const int fw = 3, fh = 2, across = 4, down = 2;
    // The sheet is 12 x 4 pixels. Pixel (7, 3) lies in column 7 / 3 = 2 and row 3 / 2 = 1, so its
    // number is 1 + 1 * 4 + 2 = 7 and its colour 0x700000, which is frame 6.
    std::vector<std::uint32_t> sheet(static_cast<std::size_t>(fw * across * fh * down));
    for (int y = 0; y < fh * down; ++y)
        for (int x = 0; x < fw * across; ++x)
            sheet[static_cast<std::size_t>(y * fw * across + x)] = 0x100000u * static_cast<std::uint32_t>(1 + (y / fh) * across + x / fw);
    test_files::write("SaveData/sheet.bmp", test_files::bmp(fw * across, fh * down, sheet));
    ImageHandle frames[8];
    ASSERT_EQ(load_image_frames("SaveData\\sheet.bmp", 8, across, down, fw, fh, frames, 0), 0);
    for (int i = 0; i < 8; ++i) {
        int w = 0, h = 0;
        ASSERT_EQ(get_image_size(frames[i], &w, &h), 0);
        EXPECT_EQ(w, fw);
        EXPECT_EQ(h, fh);
        draw_image(0, 0, frames[i], 0);
        EXPECT_EQ(headless::pixel(0, 0), 0x100000u * static_cast<std::uint32_t>(i + 1)) << "frame " << i;
        // The opposite corner must match as well, which a cut shifted by a column or row would
        // fail.
        EXPECT_EQ(headless::pixel(fw - 1, fh - 1), 0x100000u * static_cast<std::uint32_t>(i + 1)) << "frame " << i;
    }
    // Too small for the layout asked: nothing is written.
    ImageHandle untouched[16];
    std::fill(std::begin(untouched), std::end(untouched), 77);
    // Eight frames of 3 pixels need a width of 24, and below four frames of 4 need 16; the sheet
    // has 12.
    EXPECT_LT(load_image_frames("SaveData\\sheet.bmp", 16, 8, 2, 3, 2, untouched, 0), 0);
    EXPECT_LT(load_image_frames("SaveData\\sheet.bmp", 8, 4, 2, 4, 2, untouched, 0), 0);
    EXPECT_EQ(untouched[0], 77);
}

TEST_F(ImageTest, BadFilesAndHandlesFailWithoutSideEffects) {
    test_files::write("SaveData/junk.bmp", {'B', 'M', 1, 2, 3});
    EXPECT_LT(load_image_file("SaveData\\junk.bmp", 0), 0);
    EXPECT_LT(load_image_file("SaveData\\absent.bmp", 0), 0);
    EXPECT_NE(std::string(last_library_error()), "");
    int w = 5, h = 6;
    // Handle 0 is bad only because no picture has loaded yet; the last check shows that 0 is the
    // first handle given.
    for (ImageHandle bad : {-1, 0, 1000}) {
        EXPECT_EQ(get_image_size(bad, &w, &h), -1);
        EXPECT_EQ(draw_image(0, 0, bad, 1), -1);
        EXPECT_EQ(draw_image_stretched(0, 0, 10, 10, bad, 1), -1);
    }
    // The failed size queries must leave the caller's values alone.
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);

    test_files::write("SaveData/ok.bmp", test_files::bmp(2, 2, pattern(2, 2)));
    ImageHandle image = load_image_file("SaveData/ok.bmp", 0);
    ASSERT_GE(image, 0);
    delete_all_images(0);
    EXPECT_EQ(get_image_size(image, &w, &h), -1);
    EXPECT_EQ(load_image_file("SaveData/ok.bmp", 0), 0);  // handles start again
}

}  // namespace
