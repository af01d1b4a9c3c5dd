// Enemy bullets: velocities from angle and speed, movement, removal bounds and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "enemy_bullets.h"
#include "game_fixture.h"

namespace {

// Copies the pixels out of the back buffer, so a later clear or draw cannot change a picture that
// was captured earlier.
std::vector<std::uint32_t> screen() {
    const std::uint32_t* p = headless::back_buffer();
    return {p, p + headless::screen_width * headless::screen_height};
}

class EnemyBullets : public GameTest {};

TEST_F(EnemyBullets, VelocityIsTruncatedTowardZero) {
    struct Case {
        double angle, speed;
        Fixed vx, vy;
    };
    // The expected values drop the fraction. At angle -0.5 and speed 65536 the sine part is about
    // -31419.6 and must come out as -31419, where rounding down would give -31420.
    const Case cases[] = {
        {half_turn, 163840.0, -163839, 0},  // the five-decimal half turn is a hair short of pi
        {1.5708, 98304.0, 0, 98303},        // cos is a hair below zero: -0.36 becomes 0, not -1
        {-0.5, 65536.0, 57513, -31419},
        {0.0, 32768.0, 32768, 0},
        {2.0, 0.0, 0, 0},
    };
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " speed " << c.speed);
        // Earlier shots stay in the table, so shot number slot must land in that same slot. The
        // extra 5 in x shows whether the fraction of the position survives, and the damage differs
        // for each shot.
        fire_enemy_bullet(to_fixed(100) + 5, -to_fixed(3), slot % 2, c.angle, c.speed, 25 + slot);
        const EnemyBullet& b = game.enemy_bullets[slot];
        EXPECT_EQ(b.alive, 1);
        EXPECT_EQ(b.vx, c.vx);
        EXPECT_EQ(b.vy, c.vy);
        EXPECT_EQ(b.x, to_fixed(100) + 5);
        EXPECT_EQ(b.y, -to_fixed(3));
        EXPECT_EQ(b.image, slot % 2);
        EXPECT_EQ(b.damage, 25 + slot);
        ++slot;
    }
}

TEST_F(EnemyBullets, FullTableDropsTheBullet) {
    for (int i = 0; i < enemy_bullet_slots; ++i) fire_enemy_bullet(to_fixed(i), 0, 0, 0.0, 32768.0, 10);
    EXPECT_EQ(find_free_enemy_bullet(), free_slot_none);
    const auto before = game.enemy_bullets;
    fire_enemy_bullet(0, 0, 1, 1.0, 98304.0, 99);
    EXPECT_EQ(0, std::memcmp(&before, &game.enemy_bullets, sizeof before));
    // Slot 417 is now the one hole in a full table, so the search must return exactly that index.
    clear_enemy_bullet(417);
    EXPECT_EQ(find_free_enemy_bullet(), 417);
    const EnemyBullet zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &game.enemy_bullets[417], sizeof zero));
}

TEST_F(EnemyBullets, RemovalBoundsAreStrict) {
    for (int image : {0, 1}) {
        const int w = game.bullet_widths[image], h = game.bullet_heights[image];
        struct Case {
            int px, py;
            bool stays;
        };
        // Both limits belong to the visible side. With a height of 16, a bullet at y = -16 stays
        // and one at -17 goes, while on the far side 240 stays and 241 goes.
        const Case cases[] = {
            {100, 240, true}, {100, 241, false}, {320, 100, true}, {321, 100, false},
            {100, -h, true},  {100, -h - 1, false}, {-w, 100, true}, {-w - 1, 100, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "image " << image << " at (" << c.px << ", " << c.py << ")");
            game.enemy_bullets = {};
            // One step of one pixel down and right lands it on the position under test.
            fire_enemy_bullet(to_fixed(c.px - 1), to_fixed(c.py - 1), image, 0.0, 0.0, 10);
            // The velocity is set by hand so that the step is exactly one pixel on each axis, with
            // no rounding from an angle.
            game.enemy_bullets[0].vx = game.enemy_bullets[0].vy = to_fixed(1);
            update_enemy_bullets();
            const EnemyBullet& b = game.enemy_bullets[0];
            EXPECT_EQ(b.alive, c.stays ? 1 : 0);
            if (c.stays) {
                EXPECT_EQ(to_pixels(b.x), c.px);
                EXPECT_EQ(to_pixels(b.y), c.py);
            } else {
                EXPECT_EQ(b.x, 0) << "a removed bullet is cleared";
            }
        }
    }
}

TEST_F(EnemyBullets, MovesBeforeItIsDrawn) {
    // One pixel is 32768 units, so this speed moves the bullet three pixels, from 100 to 103. The
    // extra 16384 is half a pixel, which drawing drops, leaving y at 50.
    fire_enemy_bullet(to_fixed(100), to_fixed(50) + 16384, 1, 0.0, 3 * 32768.0, 10);
    clear_draw_target();
    update_enemy_bullets();
    const auto drawn = screen();
    clear_draw_target();
    draw_image(103, 50, game.bullet_images[1], 1);
    EXPECT_EQ(drawn, screen());
    // Two empty screens would also compare equal, so the picture must have put something there.
    ASSERT_NE(drawn, std::vector<std::uint32_t>(drawn.size(), 0)) << "the bullet picture shows nothing";

    // A first step that already leaves the screen removes it without a picture.
    game.enemy_bullets = {};
    // The step is five pixels, from 318 to 323, which is past the limit of 320.
    fire_enemy_bullet(to_fixed(318), to_fixed(100), 0, 0.0, 5 * 32768.0, 10);
    clear_draw_target();
    update_enemy_bullets();
    EXPECT_EQ(game.enemy_bullets[0].alive, 0);
    EXPECT_EQ(screen(), std::vector<std::uint32_t>(drawn.size(), 0));
}

}  // namespace
