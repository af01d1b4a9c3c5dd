// Drawing into the back buffer: transparency, clipping, stretching, additive blending, shapes, text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "library_fixture.h"

namespace {

constexpr int W = headless::screen_width;
constexpr int H = headless::screen_height;

std::vector<std::uint32_t> snapshot() {
    const std::uint32_t* p = headless::back_buffer();
    return std::vector<std::uint32_t>(p, p + W * H);
}

class DrawingTest : public LibraryTest {
protected:
    ImageHandle load(const char* name, int w, int h, const std::vector<std::uint32_t>& pixels) {
        test_files::write(std::string("SaveData/") + name, test_files::bmp(w, h, pixels));
        ImageHandle image = load_image_file((std::string("SaveData\\") + name).c_str(), 0);
        EXPECT_GE(image, 0) << last_library_error();
        return image;
    }
    // 4 x 4: black border ring around a 2 x 2 centre of distinct colours.
    ImageHandle framed() {
        std::vector<std::uint32_t> p(16, 0);
        p[5] = 0xff0000;
        p[6] = 0x00ff00;
        p[9] = 0x0000ff;
        p[10] = 0xffffff;
        return load("framed.bmp", 4, 4, p);
    }
    void fill(std::uint32_t colour) { draw_rectangle(0, 0, W, H, colour, 1); }
};

TEST_F(DrawingTest, BlackIsTransparentOnlyWhenAsked) {
    ImageHandle image = framed();
    fill(0x123456);
    draw_image(10, 10, image, 1);
    EXPECT_EQ(headless::pixel(10, 10), 0x123456u);
    EXPECT_EQ(headless::pixel(11, 11), 0xff0000u);
    EXPECT_EQ(headless::pixel(12, 12), 0xffffffu);
    draw_image(20, 10, image, 0);
    EXPECT_EQ(headless::pixel(20, 10), 0u);
    EXPECT_EQ(headless::pixel(22, 11), 0x00ff00u);
}

TEST_F(DrawingTest, PicturesPartlyOrWhollyOffScreenAreClipped) {
    // 8 x 6 picture with a distinct colour at every pixel (none black).
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) pixels.push_back(static_cast<std::uint32_t>(0x010000 * (x + 1) + 0x000100 * (y + 1) + 0x80));
    ImageHandle image = load("clip.bmp", 8, 6, pixels);
    struct Case {
        int x, y;
    };
    for (Case c : {Case{-3, -2}, Case{W - 5, H - 4}, Case{-8, 0}, Case{W, 10}, Case{10, -6}, Case{0, H},
                   Case{-100000, 5}, Case{5, 100000}, Case{-4, H - 3}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        clear_draw_target();
        EXPECT_EQ(draw_image(c.x, c.y, image, 1), 0);
        std::vector<std::uint32_t> got = snapshot();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int ix = x - c.x, iy = y - c.y;
                bool inside = ix >= 0 && ix < 8 && iy >= 0 && iy < 6;
                std::uint32_t want = inside ? pixels[static_cast<std::size_t>(iy * 8 + ix)] : 0u;
                ASSERT_EQ(got[static_cast<std::size_t>(y * W + x)], want) << x << "," << y;
            }
    }
}

// Keyed pictures and their kept stretches are drawn by the runs of each row: every pixel must
// still be the per-pixel result, wherever the runs start and end and wherever the screen cuts.
TEST_F(DrawingTest, KeyedPicturesAndStretchesMatchThePerPixelResult) {
    // 80 x 7: holes of every width (a wide one in the odd rows splits them in two), runs touching
    // both edges, an empty row and a full one.
    const int pw = 80, ph = 7;
    std::vector<std::uint32_t> holes(static_cast<std::size_t>(pw * ph));
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            const bool wide_hole = y % 2 == 1 && x >= 20 && x < 61;
            const bool hole = wide_hole || (y == 2 ? true : y == 4 ? false : (x * (y + 3) + y) % 7 < 2 + y % 3);
            holes[static_cast<std::size_t>(y * pw + x)] = hole ? 0u : 0x102030u * static_cast<std::uint32_t>(1 + (x + y) % 7);
        }
    ImageHandle image = load("holes.bmp", pw, ph, holes);
    // A background where every pixel differs, so that a pixel drawn or skipped wrongly shows.
    std::vector<std::uint32_t> back(static_cast<std::size_t>(W * H));
    for (std::size_t i = 0; i < back.size(); ++i) back[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xffffffu;
    ImageHandle background = load("background.bmp", W, H, back);
    auto draw_on = [&](ImageHandle under, auto&& draw) {
        draw_image(0, 0, under, 0);
        draw();
        return snapshot();
    };
    ImageHandle black = load("black.bmp", W, H, std::vector<std::uint32_t>(back.size(), 0));
    ImageHandle white = load("white.bmp", W, H, std::vector<std::uint32_t>(back.size(), 0xffffff));
    auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
    struct Case {
        int x, y, w, h, filter;
    };
    for (Case c : {Case{100, 50, pw, ph, 0}, Case{-5, -3, pw, ph, 0}, Case{W - 11, H - 4, pw, ph, 0},
                   Case{-70, 100, pw, ph, 0}, Case{-30, 20, pw, ph, 0}, Case{W - 40, 60, pw, ph, 0},
                   Case{30, 30, 3 * pw, 2 * ph, 0}, Case{-60, 200, 157, 50, 1}, Case{W - 100, -9, 161, 23, 1},
                   Case{150, 120, 40, 15, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y << " filter " << c.filter);
        set_texture_filter(c.filter);
        auto draw = [&] { draw_image_stretched(c.x, c.y, c.x + c.w, c.y + c.h, image, 1); };
        // Added onto black through pixman's own composite: the picture's premultiplied colour.
        const std::vector<std::uint32_t> added = draw_on(black, [&] {
            set_blend_mode(2, 255);
            draw();
            set_blend_mode(0, 255);
        });
        ASSERT_EQ(draw_on(black, draw), added) << "drawn OVER black, every pixel keeps its colour";
        // Over white its coverage; the background's pixels then follow from OVER.
        const std::vector<std::uint32_t> on_white = draw_on(white, draw);
        const std::vector<std::uint32_t> got = draw_on(background, draw);
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int colour = channel(added[i], shift), uncovered = channel(on_white[i], shift) - colour;
                const int want = colour + (channel(back[i], shift) * uncovered + 127) / 255;
                ASSERT_NEAR(channel(got[i], shift), want, uncovered == 0 || uncovered == 255 ? 0 : 1)
                    << "pixel " << i % W << "," << i / W;
            }
    }
}

TEST_F(DrawingTest, StretchingFiltersAndOneToOneEqualsTheUnscaledDraw) {
    ImageHandle image = framed();
    for (int filter : {0, 1}) {
        set_texture_filter(filter);
        for (int transparent : {0, 1}) {
            fill(0x202020);
            draw_image(-1, 30, image, transparent);
            draw_image(100, 237, image, transparent);
            std::vector<std::uint32_t> unscaled = snapshot();
            fill(0x202020);
            draw_image_stretched(-1, 30, 3, 34, image, transparent);
            draw_image_stretched(100, 237, 104, 241, image, transparent);
            EXPECT_EQ(snapshot(), unscaled) << "filter " << filter << " transparent " << transparent;
        }
    }

    // Two pixels side by side, red then blue, stretched to 8 x 2.
    ImageHandle pair = load("pair.bmp", 2, 1, {0xff0000, 0x0000ff});
    auto row = [&]() {
        std::vector<std::uint32_t> r;
        for (int x = 0; x < 8; ++x) r.push_back(headless::pixel(50 + x, 50));
        return r;
    };
    clear_draw_target();
    set_texture_filter(0);
    draw_image_stretched(50, 50, 58, 52, pair, 1);
    std::vector<std::uint32_t> nearest = row();
    EXPECT_EQ(nearest, (std::vector<std::uint32_t>{0xff0000, 0xff0000, 0xff0000, 0xff0000, 0x0000ff, 0x0000ff,
                                                    0x0000ff, 0x0000ff}));
    EXPECT_EQ(headless::pixel(50, 51), 0xff0000u);
    EXPECT_EQ(headless::pixel(50, 52), 0u) << "y2 is exclusive";
    EXPECT_EQ(headless::pixel(58, 50), 0u) << "x2 is exclusive";

    clear_draw_target();
    set_texture_filter(1);
    draw_image_stretched(50, 50, 58, 52, pair, 1);
    std::vector<std::uint32_t> smooth = row();
    // Edges keep the edge colours; in between red falls and blue rises step by step.
    EXPECT_EQ(smooth.front(), 0xff0000u);
    EXPECT_EQ(smooth.back(), 0x0000ffu);
    for (int x = 1; x < 8; ++x) {
        EXPECT_LE(smooth[x] >> 16, smooth[x - 1] >> 16) << x;
        EXPECT_GE(smooth[x] & 0xff, smooth[x - 1] & 0xff) << x;
    }
    EXPECT_NEAR(static_cast<int>(smooth[3] >> 16), 160, 4);  // 3/8 of the way from red to blue
    EXPECT_NEAR(static_cast<int>(smooth[3] & 0xff), 96, 4);

    // Off screen or empty rectangles draw nothing and do no harm.
    clear_draw_target();
    draw_image_stretched(-50, -50, -10, -10, pair, 1);
    draw_image_stretched(10, 10, 10, 20, pair, 1);
    draw_image_stretched(30, 30, 20, 40, pair, 1);
    EXPECT_EQ(snapshot(), std::vector<std::uint32_t>(W * H, 0u));
    // Partly off screen: the visible part is the same as the middle of the full stretch.
    draw_image_stretched(100, 100, 164, 132, image, 1);
    std::uint32_t middle = headless::pixel(140, 110);
    clear_draw_target();
    draw_image_stretched(-40, 100, 24, 132, image, 1);
    EXPECT_EQ(headless::pixel(0, 110), middle);
}

TEST_F(DrawingTest, AdditiveBlendAddsColourTimesStrengthAndSaturates) {
    ImageHandle image = load("grey.bmp", 2, 2, std::vector<std::uint32_t>(4, 0x804020));
    struct Case {
        std::uint32_t base;
        int strength;
        std::uint32_t want;  // base + 0x804020 * strength / 255 per channel, at most 255
    };
    const Case cases[] = {
        {0x000000, 255, 0x804020}, {0x101010, 255, 0x905030}, {0x000000, 128, 0x402010},
        {0xa0a0a0, 255, 0xffe0c0}, {0xffffff, 255, 0xffffff}, {0x123456, 0, 0x123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.base << " strength " << std::dec << c.strength);
        set_blend_mode(0, 255);
        fill(c.base);
        set_blend_mode(2, c.strength);
        draw_image(0, 0, image, 1);                      // images
        draw_image_stretched(10, 0, 14, 4, image, 1);    // stretched images
        draw_rectangle(20, 0, 22, 2, 0x804020, 1);       // rectangles
        plot_pixel(30, 0, 0x804020);                     // pixels
        for (auto [x, y] : {std::pair{0, 0}, {11, 1}, {20, 0}, {21, 1}, {30, 0}})
            EXPECT_NEAR(static_cast<double>(headless::pixel(x, y) >> 16), c.want >> 16, 1) << x;
        for (auto [x, y] : {std::pair{0, 0}, {11, 1}, {20, 0}, {21, 1}, {30, 0}}) {
            EXPECT_NEAR(static_cast<double>((headless::pixel(x, y) >> 8) & 0xff), (c.want >> 8) & 0xff, 1) << x;
            EXPECT_NEAR(static_cast<double>(headless::pixel(x, y) & 0xff), c.want & 0xff, 1) << x;
        }
        EXPECT_EQ(headless::pixel(40, 0), c.base) << "nothing else changes";
    }
    // Text too: white text on black under strength 128 is at most mid grey.
    set_blend_mode(0, 255);
    clear_draw_target();
    set_blend_mode(2, 128);
    print_text(0, 100, "HHHH", make_color(255, 255, 255), 0);
    std::uint32_t brightest = 0;
    for (int y = 100; y < 116; ++y)
        for (int x = 0; x < 32; ++x) brightest = std::max(brightest, headless::pixel(x, y) & 0xff);
    EXPECT_NEAR(static_cast<double>(brightest), 128, 1);
    // Clearing ignores the mode; mode 0 is plain drawing again.
    clear_draw_target();
    EXPECT_EQ(headless::pixel(0, 100), 0u);
    set_blend_mode(0, 255);
    fill(0x101010);
    draw_rectangle(0, 0, 1, 1, 0x804020, 1);
    EXPECT_EQ(headless::pixel(0, 0), 0x804020u);
}

TEST_F(DrawingTest, RectanglesPixelsAndColours) {
    EXPECT_EQ(make_color(0x12, 0x34, 0x56), 0x123456u);
    draw_rectangle(10, 20, 14, 23, 0xff00ff, 1);
    int filled = 0;
    for (std::uint32_t p : snapshot()) filled += p == 0xff00ffu;
    EXPECT_EQ(filled, 4 * 3);
    EXPECT_EQ(headless::pixel(10, 20), 0xff00ffu);
    EXPECT_EQ(headless::pixel(13, 22), 0xff00ffu);

    clear_draw_target();
    draw_rectangle(10, 20, 15, 24, 0x00ffff, 0);
    EXPECT_EQ(headless::pixel(10, 20), 0x00ffffu);
    EXPECT_EQ(headless::pixel(14, 23), 0x00ffffu);
    EXPECT_EQ(headless::pixel(12, 22), 0u) << "an outline is hollow";
    int outline = 0;
    for (std::uint32_t p : snapshot()) outline += p == 0x00ffffu;
    EXPECT_EQ(outline, 5 * 2 + 2 * 2);

    clear_draw_target();
    draw_rectangle(-10, -10, W + 10, 2, 0x0000ff, 1);  // clipped
    plot_pixel(-1, 5, 0xffffff);
    plot_pixel(W, 5, 0xffffff);
    plot_pixel(5, H, 0xffffff);
    plot_pixel(319, 239, 0x00ff00);
    EXPECT_EQ(headless::pixel(0, 0), 0x0000ffu);
    EXPECT_EQ(headless::pixel(319, 1), 0x0000ffu);
    EXPECT_EQ(headless::pixel(0, 2), 0u);
    EXPECT_EQ(headless::pixel(319, 239), 0x00ff00u);
    EXPECT_EQ(headless::pixel(0, 5), 0u);
}

// The box around every lit pixel: {min x, min y, max x, max y}, or empty.
std::vector<int> ink_box() {
    int x1 = W, y1 = H, x2 = -1, y2 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (headless::pixel(x, y) != 0) {
                x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            }
    if (x2 < 0) return {};
    return {x1, y1, x2, y2};
}

TEST_F(DrawingTest, TextSitsAtItsTopLeftCornerInHalfWidthCells) {
    ColourValue white = make_color(255, 255, 255);
    // The default font: 16 pixels high, 8 wide per Latin character.
    print_text(40, 60, "HELLO", white, 0);
    std::vector<int> box = ink_box();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_GE(box[0], 40);
    EXPECT_LE(box[0], 41);
    EXPECT_GE(box[1], 60);
    EXPECT_LE(box[1], 63);
    EXPECT_LT(box[2], 40 + 5 * 8);
    EXPECT_GT(box[2], 40 + 4 * 8);
    EXPECT_LT(box[3], 60 + 16);
    // The same text one cell on is the same picture moved 8 pixels.
    std::vector<std::uint32_t> here = snapshot();
    clear_draw_target();
    print_formatted_text(48, 60, white, "%s%d", "HELL", 0);
    print_text(40, 60, "H", white, 0);
    clear_draw_target();
    print_text(48, 60, "HELLO", white, 0);
    std::vector<std::uint32_t> moved = snapshot();
    for (int y = 60; y < 76; ++y)
        for (int x = 40; x < 90; ++x)
            ASSERT_EQ(moved[static_cast<std::size_t>(y * W + x + 8)], here[static_cast<std::size_t>(y * W + x)]);

    // A 72-pixel "WARNING!" is 288 wide: each character is drawn 36 pixels after the one before.
    FontHandle big = make_font(nullptr, 72, -1, -1, -1, -1, 0, -1, -1);
    ASSERT_GE(big, 0) << last_library_error();
    clear_draw_target();
    print_text_with_font(16, 84, "WARNING!", white, big, 0, 0);
    std::vector<std::uint32_t> whole = snapshot();
    box = ink_box();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_LT(box[2], 304);
    EXPECT_GT(box[2], 304 - 36);
    clear_draw_target();
    const char* word = "WARNING!";
    for (int i = 0; i < 8; ++i) {
        char one[2] = {word[i], 0};
        print_text_with_font(16 + 36 * i, 84, one, white, big, 0, 0);
    }
    EXPECT_EQ(snapshot(), whole);

    // Text partly off the screen is clipped, not lost.
    clear_draw_target();
    print_text(-4, -6, "HELLO", white, 0);
    print_text_with_font(300, 200, "WARNING!", white, big, 0, 0);
    box = ink_box();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    // Colour, and an edge only when asked for.
    clear_draw_target();
    print_text(100, 100, "I", make_color(0, 255, 0), 0);
    std::uint32_t most = 0;
    for (std::uint32_t p : snapshot()) most = std::max(most, p);
    EXPECT_EQ(most, 0x00ff00u);
    clear_draw_target();
    print_text(100, 100, "I", make_color(0, 255, 0), make_color(255, 0, 0));
    bool red = false;
    for (std::uint32_t p : snapshot()) red = red || (p >> 16) == 0xff;
    EXPECT_TRUE(red);
    EXPECT_EQ(print_text_with_font(0, 0, "x", white, 39, 0, 0), -1);
}

TEST_F(DrawingTest, AtMostFortyFonts) {
    for (int i = 0; i < 40; ++i) ASSERT_EQ(make_font(nullptr, 10 + i, -1, -1, -1, -1, 0, -1, -1), i);
    EXPECT_LT(make_font(nullptr, 12, -1, -1, -1, -1, 0, -1, -1), 0);
}

TEST_F(DrawingTest, PresentedFramesAndScreenshots) {
    draw_rectangle(0, 0, 10, 10, 0xabcdef, 1);
    EXPECT_EQ(headless::presented_buffer()[0], 0u);
    present_back_buffer();
    EXPECT_EQ(headless::presented_buffer()[0], 0xabcdefu);
    EXPECT_EQ(headless::frame(), 1);
    ASSERT_TRUE(headless::save_png(headless::presented_buffer(), "shot.png"));
    std::FILE* f = std::fopen("shot.png", "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8];
    ASSERT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_FALSE(headless::save_png(headless::presented_buffer(), "no/such/folder/shot.png"));
}

}  // namespace
