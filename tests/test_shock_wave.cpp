// The shock wave: its basis, its 61-update life, its strength and its left-overs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game_fixture.h"
#include "shock_wave.h"

namespace {

// Tests the shock wave in two layers: the vector maths that orients a square, and the table of
// waves that grow, fade and are freed. spawn_shock_wave fills a free record with one randomly
// tilted and one flat square, and each update_shock_waves grows, weakens and draws every active
// record. shock_wave_count is kept beside the table, so a test that empties the table by hand has
// to zero the count too. Pictures are copied out of the back buffer, because the next draw
// overwrites it.
constexpr float tolerance = 1e-5f;

// Serves two checks: a row with itself gives its squared length, and two different rows give 0
// when they are at right angles.
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Components are compared within the tolerance because normalising involves a square root and
// divisions, whose float results need not be exact.
void expect_vector(const Vector3& actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool finite(const Basis& basis) {
    for (const Vector3& row : basis)
        if (!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z)) return false;
    return true;
}

// Returns a copy, so a picture stays as it was while later updates draw into the same buffer.
std::vector<std::uint32_t> picture() {
    const std::uint32_t* p = headless::back_buffer();
    return {p, p + headless::screen_width * headless::screen_height};
}

// Tests all 32 bits of each pixel, so it relies on the cleared target being 0 in the top byte as
// well.
bool all_black(const std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t p : pixels)
        if (p != 0) return false;
    return true;
}

// Takes one 8-bit colour part out of a pixel; the callers use shifts of 0, 8 and 16.
int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

int sounds_of(SoundHandle sound) {
    int n = 0;
    for (const headless::SoundEvent& e : headless::sound_events())
        if (e.sound == sound && e.play_type == 1) ++n;
    return n;
}

// The last row is the direction brought to length 1, the first is the cross product of up and
// direction, and the middle one is the up vector made perpendicular. With no up given it is (0, 1,
// 0): for the direction (3, 0, 0) the first row becomes (0, 0, -1).
TEST(BuildBasis, NamedDirections) {
    struct Case {
        Vector3 direction;
        Basis expected;
    };
    const Case cases[] = {
        {{0, 0, 1}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {{0, 0, 250}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        // Exactly (0, 1, 0) takes the up vector (1, 0, 0): a square lying level.
        {{0, 1, 0}, {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
        {{3, 0, 0}, {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}}},
    };
    for (const Case& c : cases) {
        Basis basis;
        build_basis(&basis, &c.direction, nullptr);
        for (int row = 0; row < 3; ++row) expect_vector(basis[row], c.expected[row]);
    }
}

// The directions are a fixed sample with components up to 500 either way. The last one, (-1, 499,
// 1), is nearly parallel to up, where the cross product is short compared with its inputs and
// rounding has the most effect.
TEST(BuildBasis, RandomDirectionsGiveOrthonormalRows) {
    const Vector3 directions[] = {{123, -45, 300}, {-500, 500, -500}, {1, 2, 0}, {0, -3, 7}, {-1, 499, 1}};
    for (const Vector3& d : directions) {
        Basis basis;
        build_basis(&basis, &d, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(dot(basis[i], basis[i]), 1.0f, tolerance);
            // Starting j at i + 1 compares each pair of rows once.
            for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(dot(basis[i], basis[j]), 0.0f, tolerance);
        }
        const float length = std::sqrt(dot(d, d));
        expect_vector(basis[2], {d.x / length, d.y / length, d.z / length});
    }
}

// This up vector already has length 1 and is perpendicular to the direction, so it has to come
// back as the middle row exactly as given.
TEST(BuildBasis, GivenUpIsUsedUnchanged) {
    const Vector3 direction{1, 0, 0}, up{0, 0, 1};
    Basis basis;
    build_basis(&basis, &direction, &up);
    expect_vector(basis[0], {0, 1, 0});
    expect_vector(basis[1], {0, 0, 1});
    expect_vector(basis[2], {1, 0, 0});
}

// These directions are parallel to the default up vector, so the cross product is zero and
// dividing by its length would spread NaN through the rows. The last row still has to be the unit
// direction.
TEST(BuildBasis, DirectionAlongUpLeavesNoNaN) {
    for (float y : {-500.0f, -1.0f, 2.0f, 500.0f}) {
        const Vector3 direction{0, y, 0};
        Basis basis;
        build_basis(&basis, &direction, nullptr);
        EXPECT_TRUE(finite(basis)) << y;
        expect_vector(basis[2], {0, y > 0 ? 1.0f : -1.0f, 0});
    }
}

// Each factor scales one row and the results are added. For x that is 2 * 1 + 3 * 0 - 1 * 4 = -2,
// for z it is 2 * 3 + 3 * 0.5 + 1 * 2 = 9.5. Using columns in place of rows would give other
// numbers.
TEST(TransformByBasis, SumsTheScaledRows) {
    const Basis basis{{{1, 2, 3}, {0, -1, 0.5f}, {4, 0, -2}}};
    Vector3 out;
    transform_by_basis(&out, &basis, 2, 3, -1);
    expect_vector(out, {-2, 1, 9.5f});
}

// Gives the tests direct access to the records, so that they can replace the random tilt or set
// size and life to any point of a wave's course.
class ShockWaveTest : public GameTest {
protected:
    ShockWave& wave(int i) { return game.shock_waves[i]; }

    // A wave whose tilted square has no rows draws its flat square alone, which keeps the
    // picture independent of the random direction.
    void spawn_flat_only(int cx, int cy) {
        spawn_shock_wave(cx, cy);
        // The new wave is found by its centre because it may land in any free slot. A basis of
        // zeros puts all corners of the tilted square on one point, so it covers no pixels.
        for (ShockWave& w : game.shock_waves)
            if (w.active == 1 && w.cx == cx && w.cy == cy) w.basis_a = Basis{};
    }

    // One update on an empty picture, so what comes back was drawn by this update alone.
    std::vector<std::uint32_t> draw_update() {
        clear_draw_target();
        update_shock_waves();
        // The waves are drawn at varying strength. Setting the mode back keeps that from affecting
        // whatever is drawn next.
        set_blend_mode(0, 255);
        return picture();
    }
};

TEST_F(ShockWaveTest, SpawnFillsTheFirstFreeRecord) {
    spawn_shock_wave(150, 100);
    const ShockWave& w = wave(0);
    EXPECT_EQ(w.active, 1);
    EXPECT_EQ(w.cx, 150);
    EXPECT_EQ(w.cy, 100);
    EXPECT_EQ(w.size, 16.0f);
    EXPECT_EQ(w.life, 300);
    EXPECT_EQ(game.shock_wave_count, 1);
    EXPECT_TRUE(finite(w.basis_a));
    EXPECT_NEAR(dot(w.basis_a[2], w.basis_a[2]), 1.0f, tolerance);
    // The second square's basis is the identity, which leaves it flat on the screen; only the
    // first one is tilted at random.
    for (int row = 0; row < 3; ++row)
        expect_vector(w.basis_b[row], {row == 0 ? 1.0f : 0, row == 1 ? 1.0f : 0, row == 2 ? 1.0f : 0});
    EXPECT_TRUE(headless::sound_events().empty()) << "the sound comes with the first update";
}

// After update k the size is 16 + 2k and the life 300 - 5k. At k = 60 the life is 0: the wave
// draws nothing but still holds its record. Update 61 frees it and lowers the count, so a wave
// occupies a slot for one update longer than it can be seen.
TEST_F(ShockWaveTest, UpdateTableOverSixtyOneUpdates) {
    spawn_flat_only(160, 120);
    for (int k = 1; k <= 61; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::uint32_t> drawn = draw_update();
        if (k <= 60) {
            EXPECT_EQ(wave(0).active, 1);
            EXPECT_EQ(wave(0).size, 16.0f + 2.0f * k);
            EXPECT_EQ(wave(0).life, 300 - 5 * k);
            EXPECT_EQ(game.shock_wave_count, 1);
            if (k < 60) {
                EXPECT_FALSE(all_black(drawn));
            }
        }
        if (k >= 60) {
            EXPECT_TRUE(all_black(drawn)) << "strength 0, then freed";
        }
    }
    EXPECT_EQ(wave(0).active, 0);
    EXPECT_EQ(game.shock_wave_count, 0);
    // One sound for the whole life of the wave, not one per update.
    EXPECT_EQ(sounds_of(game.shock_wave_sound), 1);
    EXPECT_TRUE(all_black(draw_update())) << "a freed wave is not drawn again";
}

// The strength after update k is the smaller of 255 and 300 - 5k: still 255 at k = 9, then 250 at
// 10, 150 at 30 and 5 at 59.
TEST_F(ShockWaveTest, StrengthIsLifeCappedAt255) {
    // Each update k is drawn against a full-strength reference of the same size.
    struct Case {
        int update;
        int strength;
    };
    const Case cases[] = {{1, 255}, {9, 255}, {10, 250}, {30, 150}, {59, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        game.shock_waves = {};
        game.shock_wave_count = 0;
        spawn_flat_only(160, 120);
        // The size before update k, so that the update itself brings it to 16 + 2k. With the life
        // put at 300 the step leaves 295, which is capped to full strength.
        wave(0).size = 16.0f + 2.0f * (c.update - 1);
        wave(0).life = 300;
        std::vector<std::uint32_t> reference = draw_update();

        // The reference update has already grown the wave, so the size is set back before the same
        // update is drawn with its real life.
        wave(0).size = 16.0f + 2.0f * (c.update - 1);
        wave(0).life = 300 - 5 * (c.update - 1);
        std::vector<std::uint32_t> drawn = draw_update();
        int brightest = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (int shift : {0, 8, 16}) {
                // Scaled with rounding: a channel of 200 at strength 150 gives (30000 + 127) / 255
                // = 118. The margin of 2 below allows for blending that rounds in another way.
                const int expected = (channel(reference[i], shift) * c.strength + 127) / 255;
                ASSERT_NEAR(channel(drawn[i], shift), expected, 2) << "pixel " << i;
                brightest = std::max(brightest, channel(reference[i], shift));
            }
        // If the reference were black, each comparison above would pass as 0 against 0.
        EXPECT_GT(brightest, 100) << "the reference shows the texture";
    }
}

// The first update grows the half-size from 16 to 18, so the square covers x 82 to 117 and y 52 to
// 87. At least about a quarter of these 36 * 36 pixels have to be lit; the rest may be dark in the
// texture.
TEST_F(ShockWaveTest, FlatSquareStaysInsideItsBox) {
    spawn_flat_only(100, 70);
    std::vector<std::uint32_t> drawn = draw_update();  // half-size 18
    int lit_inside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (drawn[y * 320 + x] == 0) continue;
            const bool inside = x >= 100 - 18 && x < 100 + 18 && y >= 70 - 18 && y < 70 + 18;
            EXPECT_TRUE(inside) << x << "," << y;
            ++lit_inside;
        }
    EXPECT_GT(lit_inside, 36 * 36 / 4);
}

// With its direction along up, the tilted square has no width to draw, so the picture has to match
// one whose tilted square was removed on purpose.
TEST_F(ShockWaveTest, DirectionAlongUpDrawsTheFlatSquareOnly) {
    spawn_flat_only(200, 90);
    std::vector<std::uint32_t> flat_only = draw_update();

    game.shock_waves = {};
    game.shock_wave_count = 0;
    spawn_shock_wave(200, 90);
    const Vector3 along_up{0, -250, 0};
    // Replaces the random tilt that the spawn has just chosen.
    build_basis(&wave(0).basis_a, &along_up, nullptr);
    EXPECT_TRUE(draw_update() == flat_only);
}

// The old wave has had 20 updates when the new one starts, and both are updated together from then
// on. Each keeps its own size and life.
TEST_F(ShockWaveTest, LeftOverWaveGoesOnBesideTheNewOneWithoutItsSound) {
    spawn_flat_only(60, 60);
    for (int k = 0; k < 20; ++k) update_shock_waves();
    headless::clear_events();

    spawn_flat_only(250, 180);
    EXPECT_EQ(game.shock_wave_count, 2);
    EXPECT_EQ(wave(1).cx, 250);
    std::vector<std::uint32_t> drawn = draw_update();
    // The events were cleared after the old wave had played its sound, so this one belongs to the
    // new wave.
    EXPECT_EQ(sounds_of(game.shock_wave_sound), 1);
    EXPECT_EQ(wave(0).life, 300 - 5 * 21);
    EXPECT_EQ(wave(0).size, 16.0f + 2.0f * 21);
    // Each wave lights its own square: the old one (half-size 58) at its old centre.
    int lit_old = 0, lit_new = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (drawn[y * 320 + x] == 0) continue;
            const bool in_old = std::abs(x - 60) <= 58 && std::abs(y - 60) <= 58;
            const bool in_new = std::abs(x - 250) <= 18 && std::abs(y - 180) <= 18;
            EXPECT_TRUE(in_old || in_new) << x << "," << y;
            lit_old += in_old;
            lit_new += in_new;
        }
    // 58 * 58 is a quarter of the old square's 116 by 116 pixels, the same share that the next
    // line asks of the new one.
    EXPECT_GT(lit_old, 58 * 58);
    EXPECT_GT(lit_new, 18 * 18);

    // That makes 61 updates for the old wave, which frees it, and 41 for the new one, which is
    // still running.
    for (int k = 0; k < 40; ++k) update_shock_waves();
    EXPECT_EQ(wave(0).active, 0);
    EXPECT_EQ(wave(1).active, 1);
    EXPECT_EQ(game.shock_wave_count, 1);
}

// The table has 16 records. A seventeenth spawn is dropped: it replaces no running wave and leaves
// the count alone.
TEST_F(ShockWaveTest, FullTableStartsNothing) {
    for (int i = 0; i < 16; ++i) spawn_shock_wave(10 * i, 100);
    EXPECT_EQ(game.shock_wave_count, 16);
    const auto before = game.shock_waves;
    spawn_shock_wave(300, 200);
    EXPECT_EQ(game.shock_wave_count, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(game.shock_waves[i].cx, before[i].cx);

    update_shock_waves();
    // One sound per stored wave; the refused one adds none.
    EXPECT_EQ(sounds_of(game.shock_wave_sound), 16);
}

}  // namespace
