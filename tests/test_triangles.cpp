// Textured triangles through the default 3D view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library_fixture.h"

namespace {

constexpr int W = headless::screen_width;
constexpr int H = headless::screen_height;
const float D = static_cast<float>(120.0 / std::tan(3.14159265358979323846 / 6.0));

TexturedVertex vertex(float x, float y, float z, float u, float v) { return {x, y, z, 255, 255, 255, 255, u, v}; }

// A square as two triangles (corners 0 1 2, 3 2 1) from its four corners: top left, top right,
// bottom left, bottom right, with the texture upright.
std::vector<TexturedVertex> quad(TexturedVertex c0, TexturedVertex c1, TexturedVertex c2, TexturedVertex c3) {
    return {c0, c1, c2, c3, c2, c1};
}
// Lying in the screen plane, centred on screen pixel (cx, cy), half-size s.
std::vector<TexturedVertex> flat_square(int cx, int cy, float s, float z = 0) {
    float ox = static_cast<float>(cx), oy = static_cast<float>(240 - cy);
    return quad(vertex(ox - s, oy + s, z, 0, 0), vertex(ox + s, oy + s, z, 1, 0), vertex(ox - s, oy - s, z, 0, 1),
                vertex(ox + s, oy - s, z, 1, 1));
}

struct Box {
    int x1 = W, y1 = H, x2 = -1, y2 = -1;  // x2, y2 exclusive once found
    int count = 0;
};
Box lit_box() {
    Box b;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (headless::pixel(x, y) != 0) {
                b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x + 1), b.y2 = std::max(b.y2, y + 1);
                ++b.count;
            }
    return b;
}

class TriangleTest : public LibraryTest {
protected:
    ImageHandle texture(int w, int h, const std::vector<std::uint32_t>& pixels) {
        test_files::write("SaveData/t" + std::to_string(made) + ".bmp", test_files::bmp(w, h, pixels));
        ImageHandle image = load_image_file(("SaveData\\t" + std::to_string(made++) + ".bmp").c_str(), 0);
        EXPECT_GE(image, 0);
        return image;
    }
    int draw(const std::vector<TexturedVertex>& v, ImageHandle image, int transparent = 0) {
        return draw_textured_triangles(v.data(), static_cast<int>(v.size() / 3), image, transparent);
    }
    int made = 0;
};

TEST_F(TriangleTest, FlatSquareCoversExactlyItsBoxWithTheTextureUpright) {
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    ImageHandle quarters = texture(2, 2, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff});
    set_texture_filter(0);
    struct Case {
        int cx, cy, s;
    };
    for (Case c : {Case{160, 120, 18}, Case{50, 70, 5}, Case{37, 201, 1}, Case{160, 120, 136}}) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " half-size " << c.s);
        clear_draw_target();
        ASSERT_EQ(draw(flat_square(c.cx, c.cy, static_cast<float>(c.s)), quarters), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint32_t want = 0;
                if (x >= c.cx - c.s && x < c.cx + c.s && y >= c.cy - c.s && y < c.cy + c.s) {
                    bool right = x >= c.cx, bottom = y >= c.cy;
                    want = bottom ? (right ? 0xffffffu : 0x0000ffu) : (right ? 0x00ff00u : 0xff0000u);
                }
                ASSERT_EQ(headless::pixel(x, y), want) << x << "," << y;
            }
    }
    // At the texture's own size the bilinear filter gives back the texels exactly.
    std::vector<std::uint32_t> texels;
    for (int i = 0; i < 16; ++i) texels.push_back(0x0f0f0fu * static_cast<std::uint32_t>(i + 1));
    ImageHandle sixteen = texture(4, 4, texels);
    set_texture_filter(1);
    clear_draw_target();
    draw(flat_square(100, 100, 2), sixteen);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(headless::pixel(98 + i % 4, 98 + i / 4), texels[i]) << i;
}

TEST_F(TriangleTest, AdditiveSquareAddsEveryPixelOnceAtTheStrength) {
    ImageHandle flat = texture(8, 8, std::vector<std::uint32_t>(64, 0x406080));
    struct Case {
        int strength;
        std::uint32_t want;
    };
    for (Case c : {Case{255, 0x406080}, Case{128, 0x203040}, Case{0, 0}}) {
        SCOPED_TRACE(c.strength);
        clear_draw_target();
        set_blend_mode(2, c.strength);
        draw(flat_square(120, 90, 20), flat);
        set_blend_mode(0, 255);
        for (int y = 70; y < 110; ++y)
            for (int x = 100; x < 140; ++x) ASSERT_EQ(headless::pixel(x, y), c.want) << x << "," << y;
        Box b = lit_box();
        EXPECT_EQ(b.count, c.strength == 0 ? 0 : 40 * 40);
    }
    // Saturation: twice at full strength on a bright background.
    draw_rectangle(0, 0, W, H, 0xa0a0a0, 1);
    set_blend_mode(2, 255);
    draw(flat_square(120, 90, 20), flat);
    set_blend_mode(0, 255);
    EXPECT_EQ(headless::pixel(120, 90), 0xe0ffffu);
}

TEST_F(TriangleTest, PartOfAFacingSquareMatchesTheWholeWhereTheyOverlap) {
    // A row of a facing square reads only part of its texture line; drawn over the right half
    // of the texture alone, each pixel must come out as it does in the whole square, whichever
    // way the texture runs. 13 x 2 texels with odd neighbouring sums, magnified twice across
    // and four times down, so that every blend rounds.
    std::vector<std::uint32_t> texels;
    for (int i = 0; i < 26; ++i) texels.push_back(0x010305u * static_cast<std::uint32_t>(7 * i + 3 * (i / 13) + 1));
    ImageHandle strip = texture(13, 2, texels);
    auto square = [](float x1, float x2, float u1, float u2) {
        return quad(vertex(x1, 140, 0, u1, 0), vertex(x2, 140, 0, u2, 0), vertex(x1, 132, 0, u1, 1),
                    vertex(x2, 132, 0, u2, 1));
    };
    auto drawn = [&](const std::vector<TexturedVertex>& v) {
        clear_draw_target();
        draw(v, strip);
        return std::vector<std::uint32_t>(headless::back_buffer(), headless::back_buffer() + W * H);
    };
    struct Case {
        const char* name;
        float whole_u1, whole_u2, part_u1, part_u2;
    };
    for (int mode : {0, 2})
        for (Case c : {Case{"upright", 0, 1, 0.5f, 1}, Case{"mirrored", 1, 0, 0.5f, 0}}) {
            SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
            set_blend_mode(mode, 255);
            const std::vector<std::uint32_t> whole = drawn(square(100, 126, c.whole_u1, c.whole_u2));
            const std::vector<std::uint32_t> part = drawn(square(113, 126, c.part_u1, c.part_u2));
            set_blend_mode(0, 255);
            int lit = 0;
            for (int y = 100; y < 108; ++y)
                for (int x = 113; x < 126; ++x) {
                    ASSERT_EQ(part[y * W + x], whole[y * W + x]) << x << "," << y;
                    lit += part[y * W + x] != 0;
                }
            EXPECT_EQ(lit, 13 * 8);
        }
}

TEST_F(TriangleTest, ColourKeyOnlyWhenTransparent) {
    ImageHandle ring = texture(2, 1, {0x000000, 0x00ff00});
    set_texture_filter(0);
    for (int transparent : {0, 1}) {
        draw_rectangle(0, 0, W, H, 0x333333, 1);
        draw(flat_square(100, 100, 10), ring, transparent);
        EXPECT_EQ(headless::pixel(95, 100), transparent == 1 ? 0x333333u : 0u);
        EXPECT_EQ(headless::pixel(105, 100), 0x00ff00u);
    }
}

TEST_F(TriangleTest, DepthScalesAboutTheCentreAndBothFacesShow) {
    ImageHandle white = texture(2, 2, std::vector<std::uint32_t>(4, 0xffffff));
    // Twice as far from the eye: half the size, half as far from the screen centre.
    draw(flat_square(240, 60, 40, D), white);
    Box b = lit_box();
    EXPECT_EQ(b.x1, 180);
    EXPECT_EQ(b.x2, 220);
    EXPECT_EQ(b.y1, 70);
    EXPECT_EQ(b.y2, 110);
    // The same square wound the other way round.
    std::vector<std::uint32_t> front(headless::back_buffer(), headless::back_buffer() + W * H);
    std::vector<TexturedVertex> v = flat_square(240, 60, 40, D);
    std::swap(v[1], v[2]);
    std::swap(v[4], v[5]);
    clear_draw_target();
    draw(v, white);
    EXPECT_EQ(std::vector<std::uint32_t>(headless::back_buffer(), headless::back_buffer() + W * H), front);
}

TEST_F(TriangleTest, TextureFollowsPerspective) {
    // A floor rising away from the eye: its near edge (z 0) at screen row 180, its far edge
    // (z 2D) at row 100. The texture's halves meet at the quad's middle in space, z = D, which
    // shows at row 120 — not at row 140, half-way down the screen figure.
    ImageHandle halves = texture(1, 2, {0xff0000, 0x0000ff});
    set_texture_filter(0);
    draw(quad(vertex(100, 180, 2 * D, 0, 0), vertex(220, 180, 2 * D, 1, 0), vertex(100, 60, 0, 0, 1),
              vertex(220, 60, 0, 1, 1)),
         halves);
    EXPECT_EQ(headless::pixel(160, 101), 0xff0000u);
    EXPECT_EQ(headless::pixel(160, 118), 0xff0000u);
    EXPECT_EQ(headless::pixel(160, 122), 0x0000ffu);
    EXPECT_EQ(headless::pixel(160, 130), 0x0000ffu);
    EXPECT_EQ(headless::pixel(160, 179), 0x0000ffu);
    EXPECT_EQ(headless::pixel(160, 98), 0u);
    EXPECT_EQ(headless::pixel(160, 181), 0u);
}

TEST_F(TriangleTest, TrianglesCrossingTheNearPlaneAreClippedNotInverted) {
    ImageHandle white = texture(2, 2, std::vector<std::uint32_t>(4, 0xffffff));
    // A floor 60 below the eye reaching from far in front to far behind it: everything in front
    // of the eye lies below the horizon (row 120); a vertex behind the eye projected without
    // clipping would throw the triangle above it.
    draw(quad(vertex(60, 60, 500, 0, 0), vertex(260, 60, 500, 1, 0), vertex(60, 60, -3 * D, 0, 1),
              vertex(260, 60, -3 * D, 1, 1)),
         white);
    Box b = lit_box();
    ASSERT_GT(b.count, 0);
    EXPECT_GE(b.y1, 120);
    EXPECT_EQ(b.y2, H) << "the floor reaches the bottom of the screen";
    // Wholly behind the eye, or with no area, nothing is drawn; a NaN draws nothing either.
    clear_draw_target();
    draw(flat_square(160, 120, 50, -2 * D), white);
    draw({vertex(10, 10, 0, 0, 0), vertex(50, 50, 0, 1, 1), vertex(90, 90, 0, 1, 0)}, white);
    draw({vertex(10, 10, 0, 0, 0), vertex(NAN, 50, 0, 1, 1), vertex(90, 10, 0, 1, 0)}, white);
    EXPECT_EQ(lit_box().count, 0);
    EXPECT_EQ(draw_textured_triangles(nullptr, 1, white, 0), -1);
    EXPECT_EQ(draw(flat_square(160, 120, 50), -1), -1);
}

}  // namespace
