// Explosion effects: the 30-update life, the frame shown on each update, sounds, a full table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effects.h"
#include "game_fixture.h"

namespace {

// A solid 24-bit BMP in the working directory.
bool write_solid_bmp(const std::string& path, int w, int h, int r, int g, int b) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16,
    // while the 32-pixel frames need 96 and get no padding.
    const int row = (w * 3 + 3) / 4 * 4;
    const int image_size = row * h;
    std::vector<unsigned char> out(54 + image_size, 0);
    // Writes the value lowest byte first, as the BMP header wants, whatever the byte order of the
    // machine.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<std::uint32_t>(image_size));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red. A positive height means the bottom row comes
            // first, which makes no difference to a solid picture.
            unsigned char* p = &out[54 + y * row + x * 3];
            p[0] = static_cast<unsigned char>(b);
            p[1] = static_cast<unsigned char>(g);
            p[2] = static_cast<unsigned char>(r);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The close comes first in the expression so that the file is closed even after a short write,
    // and a failure while flushing also counts.
    return std::fclose(f) == 0 && ok;
}

// Only the red part depends on the frame: frame 0 gives 0x0F4020 and frame 15 gives 0xFF4020. No
// frame is black, so a drawn frame can't be mistaken for the cleared picture.
std::uint32_t frame_colour(int frame) { return static_cast<std::uint32_t>((16 * frame + 15) << 16 | 0x40 << 8 | 0x20); }

class Effects : public GameTest {
protected:
    // Sixteen frames of distinct solid colours, so the picture tells which frame was drawn.
    void use_coloured_frames() {
        static std::array<ImageHandle, 16> frames{};
        static bool made = false;
        if (!made) {
            for (int i = 0; i < 16; ++i) {
                const std::string path = "effect_frame_" + std::to_string(i) + ".bmp";
                const std::uint32_t c = frame_colour(i);
                ASSERT_TRUE(write_solid_bmp(path, 32, 32, c >> 16 & 0xff, c >> 8 & 0xff, c & 0xff));
                frames[i] = load_image_file(path.c_str(), 0);
                ASSERT_GE(frames[i], 0) << last_library_error();
            }
            // A failed ASSERT returns from this helper before this point, so the flag is set only
            // when all sixteen images have loaded, and a later call would try again.
            made = true;
        }
        game.explosion_frames = frames;
    }
    // Counts over the whole sound log, so callers compare running totals and not the sounds of a
    // single update.
    static int explosion_sounds() {
        int n = 0;
        for (const auto& e : headless::sound_events()) {
            if (e.sound == game.explosion_sound) {
                EXPECT_EQ(e.play_type, 1);
                ++n;
            }
        }
        return n;
    }
};

TEST_F(Effects, ShowsOnThirtyUpdatesWithTheFramesInTurn) {
    use_coloured_frames();
    spawn_effect(50, 60, 40, 20, Spark);  // the 32 x 32 frames stretched to 40 x 20
    EXPECT_EQ(explosion_sounds(), 0);
    // The effect lives for updates 1 to 30, and update 31 clears its record without drawing.
    for (int n = 1; n <= 31; ++n) {
        SCOPED_TRACE(testing::Message() << "update " << n);
        clear_draw_target();
        update_effects();
        EXPECT_EQ(explosion_sounds(), 1) << "the sound plays once, on the first update";
        if (n <= 30) {
            EXPECT_EQ(game.effects[0].alive, 1);
            EXPECT_EQ(game.effects[0].counter, n);
            // The counter has already been raised when the frame is picked, so update 1 shows
            // frame 0, updates 2 and 3 show frame 1, and update 30 alone shows frame 15.
            EXPECT_EQ(headless::pixel(70, 70), frame_colour(n / 2));
            EXPECT_EQ(headless::pixel(52, 61), frame_colour(n / 2));
            EXPECT_EQ(headless::pixel(88, 78), frame_colour(n / 2));
        } else {
            const Effect zero{};
            EXPECT_EQ(0, std::memcmp(&zero, &game.effects[0], sizeof zero));
            EXPECT_EQ(headless::pixel(70, 70), 0u);
        }
        // Nothing outside the rectangle.
        EXPECT_EQ(headless::pixel(49, 70), 0u);
        // The rectangle covers x 50 to 89 and y 60 to 79, so 90 and 80 are the first column and
        // row past it.
        EXPECT_EQ(headless::pixel(90, 70), 0u);
        EXPECT_EQ(headless::pixel(70, 59), 0u);
        EXPECT_EQ(headless::pixel(70, 80), 0u);
    }
}

TEST_F(Effects, EachNewEffectSoundsOnceOnItsFirstUpdate) {
    for (int i = 0; i < 5; ++i) spawn_effect(10 * i, 0, 32, 32, i % 4);
    update_effects();
    EXPECT_EQ(explosion_sounds(), 5);
    spawn_effect(0, 100, 8, 8, Wreck);
    update_effects();
    EXPECT_EQ(explosion_sounds(), 6);
    update_effects();
    // All six effects are past their first update by now, so the total must stand still.
    EXPECT_EQ(explosion_sounds(), 6);
}

TEST_F(Effects, FullTableDropsTheSpawn) {
    for (int i = 0; i < effect_slots; ++i) spawn_effect(i, 0, 1, 1, Crash);
    EXPECT_EQ(find_free_effect(), free_slot_none);
    // Comparing the whole table byte by byte shows that the dropped spawn neither overwrote an
    // effect nor changed one.
    const auto before = game.effects;
    spawn_effect(5, 5, 5, 5, Wreck);
    EXPECT_EQ(0, std::memcmp(&before, &game.effects, sizeof before));
    // A hole in the middle of the table shows that the search finds the freed slot wherever it
    // lies.
    clear_effect(321);
    EXPECT_EQ(find_free_effect(), 321);
    spawn_effect(7, 8, 9, 10, Wreck);
    const Effect& f = game.effects[321];
    EXPECT_EQ(f.x, 7);
    EXPECT_EQ(f.y, 8);
    EXPECT_EQ(f.w, 9);
    EXPECT_EQ(f.h, 10);
    EXPECT_EQ(f.type, Wreck);
    // Spawning leaves the counter at 0, and the first update makes it 1.
    EXPECT_EQ(f.counter, 0);
    EXPECT_EQ(f.alive, 1);
}

}  // namespace
