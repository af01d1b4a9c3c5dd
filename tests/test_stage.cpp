// The stage timeline: what each stage frame spawns, plays, draws and draws at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "enemies.h"
#include "game_fixture.h"
#include "random.h"
#include "scripted_rand.h"
#include "stage.h"

namespace {

// Drives the stage script one frame at a time and checks what it leaves behind: enemies in their
// slots, sound and music events, lit pixels and the number of random values used. Each test queues
// the exact values the frames should draw, with this sentinel behind them. Drawing it afterwards
// proves the count: after too few draws a scripted value comes out instead, and after too many the
// sentinel is already gone. Enemies are never moved between frames, so slots and start positions
// can be compared directly.
constexpr int sentinel = 31337;

class StageTest : public GameTest {
protected:
    // Scripts the given draws followed by a sentinel; untouched() is true while the sentinel
    // has not been drawn, so the frames drew exactly the scripted values.
    void script(std::vector<int> draws) {
        draws.push_back(sentinel);
        rand_.replace(std::move(draws));
    }
    // The check itself draws the sentinel, so it can succeed only once per script(). One call at
    // the end covers all frames run since then.
    bool drew_exactly_the_script() { return next_rand() == sentinel; }

    // Jumps straight to a frame without playing those before it. The script advances stage_frame
    // itself, so the field holds frame + 1 afterwards.
    void run_frame(int frame) {
        game.stage_frame = frame;
        run_stage_script();
    }

    // Sets only the alive flag; the other fields keep their values, which lets a test see that no
    // slot was overwritten.
    void fill_enemy_table() {
        for (Enemy& e : game.enemies) e.alive = 1;
    }

    // Counts what has gathered in the back buffer so far, not just what the last frame drew.
    int lit_pixels() {
        int lit = 0;
        const std::uint32_t* pixels = headless::back_buffer();
        for (int i = 0; i < headless::screen_width * headless::screen_height; ++i)
            if (pixels[i] != 0) ++lit;
        return lit;
    }

    test_support::ScriptedRand rand_;
};

TEST_F(StageTest, ScriptedTableHasTheStageMix) {
    std::map<int, int> per_kind;
    int previous_frame = 0;
    for (const ScriptedArrival& row : scripted_arrivals) {
        ++per_kind[row.kind];
        EXPECT_GE(row.frame, previous_frame) << "rows are applied in frame order";
        EXPECT_LE(row.frame, 2749);
        previous_frame = row.frame;
    }
    EXPECT_EQ(per_kind[Dart], 44);
    EXPECT_EQ(per_kind[Bouncer], 7);
    EXPECT_EQ(per_kind[Ambusher], 9);
    // Looking up a missing kind adds it to the map, so this size catches extra kinds, while the
    // counts above catch missing ones. They add up to the 60 rows the next test walks through.
    EXPECT_EQ(per_kind.size(), 3u);
}

TEST_F(StageTest, OpeningSpawnsEveryScriptedRowOnItsFrameInListedSlotOrder) {
    // Enemies are not moved here, so every arrival stays in the slot it took.
    script(std::vector<int>(2750, 1));  // 1 % 50 != 0: no random arrival on any frame
    std::vector<int> spawn_frame(100, -1);
    for (int frame = 0; frame <= 2749; ++frame) {
        // Called without run_frame() so that the script's own counting carries the stage from
        // frame 0 to 2749, with one draw on each frame.
        run_stage_script();
        for (int i = 0; i < 100; ++i)
            if (game.enemies[i].alive && spawn_frame[i] < 0) spawn_frame[i] = frame;
    }
    EXPECT_TRUE(drew_exactly_the_script());
    EXPECT_EQ(game.stage_frame, 2750);
    for (int i = 0; i < 60; ++i) {
        const ScriptedArrival& row = scripted_arrivals[i];
        const Enemy& e = game.enemies[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(spawn_frame[i], row.frame);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.x, to_fixed(row.x));
        // An Ambusher's row sets its direction by parameter, 0 for rising and anything else for
        // falling, so its height is not compared with row.y.
        if (row.kind == Ambusher) {
            EXPECT_EQ(e.vy, row.parameter == 0 ? -3 : 3);
        } else {
            EXPECT_EQ(e.y, to_fixed(row.y));
        }
    }
    EXPECT_FALSE(game.enemies[60].alive);
    // Rows sharing frame 150 spawn as listed: y 10 into the lower slot.
    EXPECT_EQ(game.enemies[6].y, to_fixed(10));
    EXPECT_EQ(game.enemies[7].y, to_fixed(200));
}

TEST_F(StageTest, RandomArrivalOfTheOpeningTakesTheLowestSlotBeforeTheScriptedRows) {
    // 100 % 50 == 0: an arrival at y 37 % 220, kind 5 % 3 = Ambusher.
    script({100, 37, 5});
    run_frame(150);
    EXPECT_TRUE(drew_exactly_the_script());
    const Enemy& random_one = game.enemies[0];
    EXPECT_EQ(random_one.kind, Ambusher);
    EXPECT_EQ(random_one.x, to_fixed(320));
    EXPECT_EQ(random_one.y, to_fixed(240));  // below the screen, rising
    EXPECT_EQ(random_one.vy, -3);
    EXPECT_EQ(game.enemies[1].y, to_fixed(10));
    EXPECT_EQ(game.enemies[2].y, to_fixed(200));
    EXPECT_FALSE(game.enemies[3].alive);
}

TEST_F(StageTest, FullTableStillDrawsThreeValuesInTheOpening) {
    fill_enemy_table();
    // 50 % 50 == 0 calls for an arrival, and its height and kind are drawn although no slot is
    // free. Skipping them would shift every later random value. The boss approach differs: with a
    // full table it draws once.
    script({50, 12, 1});
    run_frame(151);
    EXPECT_TRUE(drew_exactly_the_script());
    for (const Enemy& e : game.enemies) EXPECT_EQ(e.x, 0) << "nothing spawned";
}

TEST_F(StageTest, BossApproachArrivalsDrawInTheirOrder) {
    struct Case {
        std::vector<int> draws;
        int kind;
        int x, y, vy;  // y and vy as the record holds them
    };
    // The first draw picks the kind by its remainder by 100, and what follows depends on that
    // kind. A Dart draws only its height, a Bouncer its speed and then its height, an Ambusher its
    // edge and then its x: 250 gives 150 and 99 gives 199.
    const Case cases[] = {
        {{102, 230}, Dart, 320, 10, 0},                 // r 2, y 230 % 220
        {{3, 1, 77}, Bouncer, 320, 77, -2},             // r 3, p 1 % 7 - 3, then y
        {{204, 6, 50}, Bouncer, 320, 50, 3},            // r 4, p 6 % 7 - 3
        {{5, 1, 250}, Ambusher, 150, -1, 3},            // r 5, from the top (y -1: not checked)
        {{105, 0, 99}, Ambusher, 199, 240, -3},         // r 5, from the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws[0]);
        // Clears the previous case's arrival, which would otherwise still hold slot 1.
        game.enemies = {};
        game.enemies[0].alive = 1;  // the arrival takes the first free slot
        script(c.draws);
        run_frame(3500);
        EXPECT_TRUE(drew_exactly_the_script());
        const Enemy& e = game.enemies[1];
        ASSERT_TRUE(e.alive);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.x, to_fixed(c.x));
        if (c.y >= 0) {
            EXPECT_EQ(e.y, to_fixed(c.y));
        }
        EXPECT_EQ(e.vy, c.vy);
        EXPECT_FALSE(game.enemies[2].alive);
    }
}

TEST_F(StageTest, BossApproachWithoutArrivalOrWithFullTableDrawsOnce) {
    for (int r : {6, 99, 1006}) {  // r % 100 from 6 to 99: no arrival
        script({r});
        run_frame(3201);
        EXPECT_TRUE(drew_exactly_the_script());
    }
    fill_enemy_table();
    // These remainders all lie in the arrival range of 0 to 5, yet the full table stops the frame
    // after its first draw.
    for (int r : {0, 3, 5}) {
        script({r});
        run_frame(3799);
        EXPECT_TRUE(drew_exactly_the_script());
    }
}

TEST_F(StageTest, QuietFramesDrawNothingAndSpawnNothing) {
    // With nothing but the sentinel queued, a single draw on any of these frames makes the check
    // fail. The ranges leave out 3000 to 3799 and 4200, which have tests of their own.
    script({});
    for (int frame = 2750; frame <= 2999; ++frame) run_frame(frame);
    for (int frame = 3800; frame <= 4199; ++frame) run_frame(frame);
    for (int frame = 4201; frame <= 5000; ++frame) run_frame(frame);
    run_frame(100000);
    EXPECT_TRUE(drew_exactly_the_script());
    // Slot 0 being free is proof enough, since an arrival takes the lowest free slot and nothing
    // here removes one.
    EXPECT_EQ(find_free_enemy(), 0);
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_TRUE(headless::sound_events().empty());
    EXPECT_TRUE(headless::music_events().empty());
    EXPECT_EQ(game.stage_frame, 100001);
}

TEST_F(StageTest, SirenAndBossMusicFrames) {
    script({});
    run_frame(3000);
    EXPECT_EQ(lit_pixels(), 0) << "frame 3000 shows no warning";
    ASSERT_EQ(headless::music_events().size(), 1u);
    EXPECT_TRUE(headless::music_events()[0].path.empty()) << "the stage music stops";
    ASSERT_EQ(headless::sound_events().size(), 1u);
    EXPECT_EQ(headless::sound_events()[0].sound, game.warning_sound);
    EXPECT_EQ(headless::sound_events()[0].play_type, 3);
    EXPECT_TRUE(headless::sound_playing(game.warning_sound));

    // Drops the events of frame 3000 so that the counts below belong to frame 3200 alone.
    headless::clear_events();
    run_frame(3200);
    EXPECT_TRUE(drew_exactly_the_script());
    EXPECT_EQ(lit_pixels(), 0) << "frame 3200 shows no warning";
    ASSERT_EQ(headless::sound_events().size(), 1u);
    EXPECT_EQ(headless::sound_events()[0].sound, game.warning_sound);
    EXPECT_EQ(headless::sound_events()[0].play_type, -1);
    EXPECT_FALSE(headless::sound_playing(game.warning_sound));
    ASSERT_EQ(headless::music_events().size(), 1u);
    EXPECT_NE(headless::music_events()[0].path.find("BOSS.mid"), std::string::npos);
    EXPECT_FALSE(headless::current_music().empty());
}

TEST_F(StageTest, WarningFlickersOnFrames3001To3199) {
    for (int frame : {3001, 3100, 3199}) {
        SCOPED_TRACE(frame);
        // Text left from the previous round would count towards both the bounds and the brightest
        // pixel.
        clear_draw_target();
        script({frame});  // blue = 150 + frame % 100
        run_frame(frame);
        EXPECT_TRUE(drew_exactly_the_script());
        std::uint32_t brightest = 0;
        // The bounds start inside out, so the first lit pixel sets all four. If nothing is lit,
        // right - left stays negative and the width check fails.
        int left = 320, right = -1, top = 240, bottom = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                std::uint32_t p = headless::pixel(x, y);
                if (p == 0) continue;
                if (p > brightest) brightest = p;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        // Fully covered glyph pixels carry the colour itself.
        EXPECT_EQ(brightest, 0xFFFF00u | static_cast<std::uint32_t>(150 + frame % 100));
        EXPECT_GE(left, 16);
        EXPECT_LE(right, 16 + 8 * 36);
        EXPECT_GE(top, 80);
        EXPECT_LE(bottom, 80 + 72);
        EXPECT_GT(right - left, 200) << "eight letters of the 72-pixel font";
    }
    EXPECT_TRUE(headless::sound_events().empty());
}

TEST_F(StageTest, BossArrivesAtFrame4200UnlessTheTableIsFull) {
    script({});
    game.enemies[0].alive = 1;
    run_frame(4200);
    const Enemy& boss = game.enemies[1];
    ASSERT_TRUE(boss.alive);
    EXPECT_EQ(boss.kind, Boss);
    EXPECT_EQ(boss.x, to_fixed(320));
    EXPECT_EQ(boss.y, to_fixed(64));
    EXPECT_EQ(boss.hit_points, 500);

    // Removes the boss of the first half, which the count below would otherwise find.
    game.enemies = {};
    fill_enemy_table();
    run_frame(4200);
    EXPECT_EQ(count_enemies_of_kind(Boss), 0);
    EXPECT_TRUE(drew_exactly_the_script());
}

}  // namespace
