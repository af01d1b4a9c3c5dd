// The boss-defeated scene: the removal, the shock wave, the tally and the two exits.
#include <gtest/gtest.h>

#include <vector>

#include "boss_defeat.h"
#include "enemies.h"
#include "game_fixture.h"

namespace {

// Slots 0 to 2 are taken by the Darts that enter_scene spawns first, so the Boss lands in slot 3.
constexpr int boss_slot = 3;
constexpr int escape_key = 1;

// The state as it stands after one update of the scene.
struct FrameRecord {
    int score, life, tally_end, scene;
};

// Sets up the moment the Boss dies and then steps the scene by hand. Effect slot 20 matters most:
// the scene removes the Boss only while that blast is alive, and nothing is counted before the
// removal.
class BossDefeatTest : public GameTest {
protected:
    // What the Boss's death leaves: the Boss alive in its destroyed state, blasts in effect
    // slots 0 to 998 that have not been updated yet, and the scene switched.
    void enter_scene(int life) {
        for (int i = 0; i < boss_slot; ++i) spawn_enemy(Dart, 300, 20 * i, 0);
        spawn_enemy(Boss, 150, 60, 0);
        game.enemies[boss_slot].state = Destroyed;
        for (int j = 0; j < 999; ++j) game.effects[j] = Effect{150, 60, 32, 32, 0, 1, BossBlast};
        game.ship = Ship{to_fixed(40), to_fixed(100), 0, life};
        start_boss_defeat(boss_slot);
        game.scene = BossDefeated;
    }

    // Frame n of the scene is records[n - 1]; stops after the frame that leaves the scene.
    std::vector<FrameRecord> run_scene(int max_frames, int escape_on_frame = 0) {
        std::vector<FrameRecord> records;
        for (int n = 1; n <= max_frames && game.scene == BossDefeated; ++n) {
            // The key is down for the chosen frame alone. Frames count from 1, so the default of 0
            // never presses it.
            headless::set_key(escape_key, n == escape_on_frame);
            update_boss_defeat();
            records.push_back({game.score, game.ship.life, game.tally_end, game.scene});
        }
        headless::release_all_keys();
        return records;
    }
};

TEST_F(BossDefeatTest, EntryStopsTheMusicAndSetsTheCounters) {
    // The three values differ from the expected ones, so the checks below show that the entry
    // really sets them.
    game.defeat_frame = 77;
    game.tally_end = 5;
    game.base_speed = 1;
    play_music_file("SaveData\\BOSS.mid", 3);
    headless::clear_events();
    EXPECT_EQ(start_boss_defeat(7), 1);
    EXPECT_EQ(game.defeat_frame, 0);
    EXPECT_EQ(game.tally_end, 0);
    EXPECT_EQ(game.boss_slot, 7);
    EXPECT_EQ(game.base_speed, 3);
    ASSERT_EQ(headless::music_events().size(), 1u);
    EXPECT_TRUE(headless::music_events()[0].path.empty());
}

TEST_F(BossDefeatTest, FirstFrameRemovesTheBossAndStartsTheShockWave) {
    enter_scene(1500);
    // A copy, because the checks need the image number after the Boss has been removed.
    const Enemy boss = game.enemies[boss_slot];
    // The explosion has to be playing for its stop to show. Its start is then cleared from the
    // events, which leaves the stop and the shock wave's sound.
    start_sound(game.explosion_sound, 1, 1);
    headless::clear_events();
    update_boss_defeat();

    EXPECT_FALSE(game.enemies[boss_slot].alive);
    EXPECT_FALSE(game.effects[20].alive);
    EXPECT_TRUE(game.effects[19].alive && game.effects[21].alive);
    EXPECT_EQ(game.effects[0].counter, 0) << "the blasts are not advanced on the removal frame";
    // The counter goes from 0 to 2 on the removal frame, and then up by one each frame.
    EXPECT_EQ(game.defeat_frame, 2);
    EXPECT_EQ(game.shock_wave_count, 1);
    const ShockWave& wave = game.shock_waves[0];
    EXPECT_EQ(wave.cx, 150 + game.enemy_widths[boss.image] / 2);
    EXPECT_EQ(wave.cy, 60 + game.enemy_heights[boss.image] / 2);
    EXPECT_EQ(wave.life, 295) << "updated in the frame that starts it";

    const auto& sounds = headless::sound_events();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].sound, game.explosion_sound);
    EXPECT_EQ(sounds[0].play_type, -1);
    EXPECT_EQ(sounds[1].sound, game.shock_wave_sound);
    EXPECT_FALSE(headless::sound_playing(game.explosion_sound));

    // The additive shock wave must not leak into later drawing: a fill replaces what is there.
    draw_rectangle(0, 0, 320, 240, make_color(10, 10, 10), 1);
    EXPECT_EQ(headless::pixel(wave.cx, wave.cy), 0x0A0A0Au);
    EXPECT_EQ(headless::pixel(30, 8), 0x0A0A0Au) << "over the status text";

    const int blast_counter = game.effects[0].counter;
    update_boss_defeat();
    EXPECT_NE(game.effects[0].counter, blast_counter) << "the blasts run from the second frame";
    EXPECT_EQ(game.defeat_frame, 3);
    EXPECT_EQ(game.shock_wave_count, 1);
}

// With blast 20 gone the removal never happens, so forty updates leave the counter, the score and
// the Boss as they were.
TEST_F(BossDefeatTest, WaitsForTheRemovalBeforeCounting) {
    enter_scene(1500);
    game.effects[20].alive = 0;
    for (int n = 0; n < 40; ++n) update_boss_defeat();
    EXPECT_EQ(game.defeat_frame, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.shock_wave_count, 0);
    EXPECT_TRUE(game.enemies[boss_slot].alive);
}

// The score first rises by 500 a frame from frame 9 to 28, up to 10000. From frame 59 life goes
// down by 10 while it is above 10, then by 1, and each point is worth 20. Life 1234 takes 123
// steps of 10 and 4 of 1, so it ends on frame 59 + 126 = 185 with 10000 + 24680 = 34680. In these
// cases tally_end is 100 + life / 10 for a life above 10, and 120 for 3 and 10.
TEST_F(BossDefeatTest, TallyTurnsTheWholeLifeIntoScore) {
    struct Case {
        int life;
        int tally_end;
        int last_countdown_frame;  // also the frame that moves to the ending
    };
    // 1500: 149 steps of -10 then 10 of -1 on frames 59 to 217. 11: -10 then -1.
    const Case cases[] = {{1500, 250, 217}, {10, 120, 68}, {11, 101, 60}, {1234, 223, 185}, {3, 120, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        // SetUp runs once per test, not per case, so each case resets the game itself.
        test_support::reset_game_with_assets();
        game.hiscore = 5000;
        enter_scene(c.life);
        const std::vector<FrameRecord> frames = run_scene(400);
        ASSERT_EQ(static_cast<int>(frames.size()), c.last_countdown_frame);
        // Frames are numbered from 1, the records from 0.
        auto at = [&](int n) { return frames[n - 1]; };

        EXPECT_EQ(at(8).score, 0);
        EXPECT_EQ(at(9).score, 500);
        EXPECT_EQ(at(28).score, 10000);
        EXPECT_EQ(at(33).tally_end, 0);
        EXPECT_EQ(at(34).tally_end, c.tally_end);
        EXPECT_EQ(at(58).life, c.life);
        EXPECT_EQ(at(58).score, 10000);
        EXPECT_LT(at(59).life, c.life);
        for (int n = 59; n <= c.last_countdown_frame; ++n) {
            EXPECT_LT(at(n).life, at(n - 1).life) << "one step every frame, frame " << n;
            EXPECT_EQ(at(n).score - at(n - 1).score, 20 * (at(n - 1).life - at(n).life));
        }
        EXPECT_EQ(at(c.last_countdown_frame - 1).scene, BossDefeated);
        EXPECT_EQ(game.scene, Ending);
        EXPECT_EQ(game.ship.life, 0);
        EXPECT_EQ(game.score, 10000 + 20 * c.life);
        EXPECT_EQ(game.hiscore, game.score);
        EXPECT_EQ(game.ending_frame, 0);
        EXPECT_EQ(game.end_text_step, 1) << "the ending was reset";
    }
    EXPECT_EQ(10000 + 20 * 1500, 40000);
}

// A life below zero ends the scene on its first frame: life is set to 0, the score gets neither
// the 10000 nor a negative amount, and the Boss is still removed first.
TEST_F(BossDefeatTest, NoLifeLeftOnEntryGoesStraightToTheEnding) {
    enter_scene(-30);
    const std::vector<FrameRecord> frames = run_scene(10);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(game.scene, Ending);
    EXPECT_EQ(game.ship.life, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_FALSE(game.enemies[boss_slot].alive);
    EXPECT_EQ(game.shock_wave_count, 1);
}

TEST_F(BossDefeatTest, EscapeLeavesForTheTitle) {
    struct Case {
        int life;
        int escape_frame;
    };
    // Frame 1: right after the removal. Frame 60 with life 11: the life reaches 0 on that
    // frame too, and the title wins over the ending.
    const Case cases[] = {{1500, 1}, {1500, 40}, {11, 60}};
    // The three cases leave right after the removal, between the fixing of tally_end on frame 34
    // and the countdown on frame 59, and on the countdown's last frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escape_frame);
        test_support::reset_game_with_assets();
        enter_scene(c.life);
        const std::int64_t clock_before = headless::clock_ms();
        const std::vector<FrameRecord> frames = run_scene(400, c.escape_frame);
        EXPECT_EQ(static_cast<int>(frames.size()), c.escape_frame);
        EXPECT_EQ(game.scene, Title);
        // Leaving for the title takes at least half a second on the headless clock.
        EXPECT_GE(headless::clock_ms() - clock_before, 500);
        EXPECT_FALSE(game.enemies[boss_slot].alive);
        EXPECT_EQ(game.shock_wave_count, 1) << "the wave is left in its table";
    }
}

}  // namespace
