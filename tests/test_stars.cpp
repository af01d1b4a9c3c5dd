// The star field: placement ranges, the order of its random draws, the wrap and the drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game_fixture.h"
#include "random.h"
#include "scripted_rand.h"
#include "stars.h"

namespace {

class StarField : public GameTest {};

using test_support::ScriptedRand;

}  // namespace

TEST_F(StarField, InitPlacesEveryStarInItsRanges) {
    for (unsigned seed : {1u, 4242u, 32766u}) {
        std::srand(seed);
        init_stars();
        int slow = 0;
        for (const Star& star : game.stars) {
            ASSERT_GE(star.x, 0);
            ASSERT_LE(star.x, 319);
            ASSERT_GE(star.y, 0);
            ASSERT_LE(star.y, 239);
            ASSERT_TRUE(star.dx == -1 || star.dx == -2);
            ASSERT_EQ(star.dy, 0);
            int low = star.dx == -1 ? 0 : 20, high = star.dx == -1 ? 79 : 139;
            plot_pixel(0, 0, star.colour);
            std::uint32_t rgb = headless::pixel(0, 0);
            for (int shift : {0, 8, 16}) {
                int channel = static_cast<int>(rgb >> shift & 0xFF);
                ASSERT_GE(channel, low) << std::hex << rgb;
                ASSERT_LE(channel, high) << std::hex << rgb;
            }
            slow += star.dx == -1;
        }
        EXPECT_GT(slow, 150);  // both speeds occur
        EXPECT_LT(slow, 350);
    }
}

TEST_F(StarField, DrawsSixNumbersPerStarInTheOrderXYSpeedBlueGreenRed) {
    // Star 0 slow, star 1 fast; every later star gets zeros.
    std::vector<int> script = {
        651, 245, 4, 81, 162, 3,   // x 11, y 5, dx -1, blue 1, green 2, red 3
        7, 1000, 5, 100, 121, 2,   // x 7, y 40, dx -2, blue 120, green 21, red 22
    };
    script.resize(3000, 0);
    script.push_back(-12345);  // must not be taken
    ScriptedRand scripted(script);
    init_stars();

    const Star& slow = game.stars[0];
    EXPECT_EQ(slow.x, 11);
    EXPECT_EQ(slow.y, 5);
    EXPECT_EQ(slow.dx, -1);
    EXPECT_EQ(slow.colour, make_color(3, 2, 1));
    const Star& fast = game.stars[1];
    EXPECT_EQ(fast.x, 7);
    EXPECT_EQ(fast.y, 40);
    EXPECT_EQ(fast.dx, -2);
    EXPECT_EQ(fast.colour, make_color(22, 21, 120));
    EXPECT_EQ(next_rand(), -12345);
}

TEST_F(StarField, StarsWrapToExactly320InIndexOrder) {
    for (Star& star : game.stars) star = {200, 10, -1, 0, 0};
    game.stars[3] = {1, 50, -1, 0, 0};   // reaches 0
    game.stars[9] = {1, 60, -2, 0, 0};   // overshoots to -1
    game.stars[12] = {2, 70, -2, 0, 0};  // reaches 0
    std::vector<int> script = {
        100, 0, 1, 2, 3,  // star 3: y 100, slow
        101, 1, 4, 5, 6,  // star 9: y 101, fast
        102, 0, 7, 8, 9,  // star 12: y 102, slow
        -1,
    };
    ScriptedRand scripted(script);
    move_stars();
    EXPECT_EQ(next_rand(), -1) << "each wrap draws five numbers";

    struct Expect {
        int index, y, dx;
        ColourValue colour;
    };
    for (Expect e : {Expect{3, 100, -1, make_color(3, 2, 1)}, Expect{9, 101, -2, make_color(26, 25, 24)},
                     Expect{12, 102, -1, make_color(9, 8, 7)}}) {
        const Star& star = game.stars[e.index];
        EXPECT_EQ(star.x, 320) << e.index;
        EXPECT_EQ(star.y, e.y) << e.index;
        EXPECT_EQ(star.dx, e.dx) << e.index;
        EXPECT_EQ(star.colour, e.colour) << e.index;
    }
    EXPECT_EQ(game.stars[0].x, 199);

    // Back into view at 319 (slow) or 318 (fast); no star ever stands at column 0.
    move_stars();
    EXPECT_EQ(game.stars[3].x, 319);
    EXPECT_EQ(game.stars[9].x, 318);
}

TEST_F(StarField, ASlowStarCrosses320MovesAFastOne160) {
    for (Star& star : game.stars) star = {320, 10, -1, 0, 0};
    game.stars[0].dx = -1;
    game.stars[1].dx = -2;
    ScriptedRand scripted;
    for (int move = 1; move <= 160; ++move) {
        scripted.replace(std::vector<int>(10, 0));  // only wraps draw; keeps the speeds where they are
        move_stars();
        if (move < 160) {
            ASSERT_GT(game.stars[1].x, 0) << move;
        }
    }
    EXPECT_EQ(game.stars[1].x, 320);
    for (int move = 161; move <= 320; ++move) {
        move_stars();
        if (move < 320) {
            ASSERT_GT(game.stars[0].x, 0) << move;
        }
    }
    EXPECT_EQ(game.stars[0].x, 320);
}

TEST_F(StarField, DrawingPlotsEveryStarAndTakesNoRandomNumbers) {
    std::srand(77);
    init_stars();
    game.stars[5] = {320, 30, -1, 0, make_color(255, 255, 255)};  // off-screen, clipped
    ScriptedRand scripted({-99});
    clear_draw_target();
    draw_stars();
    draw_stars();
    EXPECT_EQ(next_rand(), -99);
    // The last star drawn at a pixel wins.
    std::vector<ColourValue> expected(320 * 240, 0);
    for (const Star& star : game.stars)
        if (star.x < 320) expected[star.y * 320 + star.x] = star.colour;
    const std::uint32_t* pixels = headless::back_buffer();
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(pixels[i] & 0xFFFFFF, expected[i] & 0xFFFFFF) << i;
}
