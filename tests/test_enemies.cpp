// The enemy table: kinds' parameter sets, slots, drawing order, crash and destroy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects.h"
#include "enemies.h"
#include "game_fixture.h"
#include "gamelib.h"

namespace {

// One spawn call and the record it should give. Each SlotPair holds a value for each of the
// enemy's two attack slots, so {7, 2} is pattern 7 in the first and 2 in the second.
struct KindCase {
    const char* name;
    int kind, x, y, parameter;
    int vx, vy, image, hit_points, score_value;
    SlotPair pattern, muzzle_dx, muzzle_dy, damage, wait, burst_length, interval, volley_count;
    double angle;
};

// Muzzles in whole pixels; the record holds them as Fixed.
const KindCase kind_cases[] = {
    {"Dart", Dart, 300, 50, 7, -3, 0, 1, 1, 100, {0, 0}, {13, 0}, {17, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
     half_turn},
    {"BouncerUp", Bouncer, 300, 60, -3, -4, -3, 2, 2, 150, {1, 0}, {0, 0}, {5, 0}, {10, 0}, {60, 0}, {60, 0},
     {2, 0}, {3, 0}, half_turn},
    {"BouncerLevel", Bouncer, 300, 60, 0, -4, 0, 2, 2, 150, {1, 0}, {0, 0}, {5, 0}, {10, 0}, {60, 0}, {60, 0},
     {2, 0}, {3, 0}, half_turn},
    {"Boss", Boss, 320, 64, 9, 0, -3, 4, 500, 10000, {7, 2}, {0, 22}, {20, 68}, {100, 25}, {250, 25}, {60, 0},
     {20, 0}, {10, 20}, half_turn},
    {"Gunner", Gunner, 310, 70, 0, -3, 0, 1, 1, 100, {6, 0}, {13, 0}, {17, 0}, {10, 0}, {60, 0}, {60, 0}, {5, 0},
     {1, 0}, half_turn},
    {"NoKind", test_support::unlisted_kind, 12, -5, 3, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0.0},
};

// Converts both entries, because the table gives muzzles in pixels and the record is compared in
// Fixed.
SlotPair fixed_pair(SlotPair p) { return {to_fixed(p[0]), to_fixed(p[1])}; }

class EnemyTable : public GameTest {};

TEST_F(EnemyTable, SpawnGivesEachKindItsParameterSet) {
    for (const KindCase& c : kind_cases) {
        SCOPED_TRACE(c.name);
        // An empty table makes the spawn land in slot 0, which is the record read below.
        game.enemies = {};
        // What the parameter does depends on the kind. The Bouncer takes it as its vertical speed,
        // so -3 gives vy -3 and 0 gives a level flight, while the Boss is passed 9 and still
        // starts with vy -3. The unlisted kind gets a live record with its position, and the other
        // fields checked here are zero.
        spawn_enemy(c.kind, c.x, c.y, c.parameter);
        const Enemy& e = game.enemies[0];
        EXPECT_EQ(e.alive, 1);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.x, to_fixed(c.x));
        EXPECT_EQ(e.y, to_fixed(c.y));
        // Speeds are whole pixels per update, unlike the positions above, which are Fixed.
        EXPECT_EQ(e.vx, c.vx);
        EXPECT_EQ(e.vy, c.vy);
        EXPECT_EQ(e.image, c.image);
        EXPECT_EQ(e.hit_points, c.hit_points);
        EXPECT_EQ(e.score_value, c.score_value);
        EXPECT_EQ(e.pattern, c.pattern);
        EXPECT_EQ(e.muzzle_dx, fixed_pair(c.muzzle_dx));
        EXPECT_EQ(e.muzzle_dy, fixed_pair(c.muzzle_dy));
        EXPECT_EQ(e.damage, c.damage);
        EXPECT_EQ(e.wait, c.wait);
        EXPECT_EQ(e.burst_length, c.burst_length);
        EXPECT_EQ(e.interval, c.interval);
        EXPECT_EQ(e.volley_count, c.volley_count);
        EXPECT_EQ(e.angle, c.angle);  // the five-decimal literal, not pi
        EXPECT_EQ(e.timer, (SlotPair{0, 0}));
        EXPECT_EQ(e.phase, (SlotPair{0, 0}));
        EXPECT_EQ(e.state, 0);
    }
}

TEST_F(EnemyTable, AmbusherStartsJustOffTheEdgeItEntersFrom) {
    struct Case {
        int x, y, parameter;
        int expect_y, expect_vy;
    };
    const int h = game.enemy_heights[3];
    // The parameter picks the edge: 0 enters from below at y 240 going up, while 1 and -2 enter
    // from above at -h going down. The y that is passed in has no effect, as the case with 77
    // shows: it still starts at -h.
    const Case cases[] = {{240, 0, 1, -h, 3}, {200, 240, 0, 240, -3}, {200, 0, 0, 240, -3}, {100, 77, -2, -h, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " parameter " << c.parameter);
        game.enemies = {};
        spawn_enemy(Ambusher, c.x, c.y, c.parameter);
        const Enemy& e = game.enemies[0];
        EXPECT_EQ(e.x, to_fixed(c.x));
        EXPECT_EQ(e.y, to_fixed(c.expect_y));
        EXPECT_EQ(e.vx, 0);
        EXPECT_EQ(e.vy, c.expect_vy);
        EXPECT_EQ(e.image, 3);
        EXPECT_EQ(e.hit_points, 10);
        EXPECT_EQ(e.score_value, 500);
        // Only the first attack slot is in use, so the second entry of each pair stays 0 or None.
        EXPECT_EQ(e.pattern, (SlotPair{Ring, None}));
        EXPECT_EQ(e.muzzle_dx, (SlotPair{to_fixed(7), 0}));
        EXPECT_EQ(e.muzzle_dy, (SlotPair{to_fixed(21), 0}));
        EXPECT_EQ(e.wait, (SlotPair{45, 0}));
        EXPECT_EQ(e.volley_count, (SlotPair{5, 0}));
    }
}

TEST_F(EnemyTable, SpawnTakesTheFirstFreeSlotAndAFullTableLosesIt) {
    for (int i = 0; i < 10; ++i) spawn_enemy(Dart, 300, 10 * i, 0);
    // With slots 0 to 9 taken, freeing 5 makes it the lowest free slot. Once the Bouncer has
    // filled it, the search goes on to 10.
    clear_enemy(5);
    EXPECT_EQ(find_free_enemy(), 5);
    spawn_enemy(Bouncer, 250, 100, 2);
    EXPECT_EQ(game.enemies[5].kind, Bouncer);
    EXPECT_EQ(find_free_enemy(), 10);

    // Slots 0 to 9 are all taken again, so spawning from 10 up to the table's size fills it
    // exactly.
    for (int i = 10; i < enemy_slots; ++i) spawn_enemy(Dart, 300, 0, 0);
    EXPECT_EQ(find_free_enemy(), free_slot_none);
    const auto before = game.enemies;
    spawn_enemy(Boss, 320, 64, 0);
    // A byte comparison of the whole table shows that the lost Boss replaced nobody and left no
    // half-written record.
    EXPECT_EQ(0, std::memcmp(&before, &game.enemies, sizeof before));
}

TEST_F(EnemyTable, ClearedRecordsAreZeroAndNeverCounted) {
    spawn_enemy(Bouncer, 300, 60, 2);
    spawn_enemy(Dart, 300, 60, 0);
    spawn_enemy(Dart, 300, 80, 0);
    spawn_enemy(Ambusher, 100, 0, 0);
    clear_enemy(0);
    const Enemy zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &game.enemies[0], sizeof zero));
    EXPECT_EQ(game.enemies[0].kind, Dart);  // kind 0 left in the free record
    // A count that looked at the kind alone would give 3, since the cleared slot 0 also reads as a
    // Dart. The alive flag has to be checked too.
    EXPECT_EQ(count_enemies_of_kind(Dart), 2);
    EXPECT_EQ(count_enemies_of_kind(Ambusher), 1);
    EXPECT_EQ(count_enemies_of_kind(Bouncer), 0);
    EXPECT_EQ(count_enemies_of_kind(Boss), 0);
}

TEST_F(EnemyTable, CrashCostsLifeAndLeavesACrashUnclamped) {
    game.ship.life = 30;
    game.score = 40;
    spawn_enemy(Bouncer, -10, 50, 0);
    crash_enemy(0);
    // A crash costs 50 life and does not stop at zero: 30 - 50 = -20. Code that tests for a dead
    // ship must therefore expect negative values.
    EXPECT_EQ(game.ship.life, -20);
    EXPECT_EQ(game.score, 40);
    EXPECT_EQ(game.enemies[0].alive, 0);
    const Effect& f = game.effects[0];
    EXPECT_EQ(f.alive, 1);
    EXPECT_EQ(f.type, Crash);
    // The effect takes over the enemy's position even when that lies off the screen, and the size
    // of its picture.
    EXPECT_EQ(f.x, -10);
    EXPECT_EQ(f.y, 50);
    EXPECT_EQ(f.w, game.enemy_widths[2]);
    EXPECT_EQ(f.h, game.enemy_heights[2]);
    EXPECT_EQ(f.counter, 0);
}

TEST_F(EnemyTable, DestroyScoresAndLeavesAWreck) {
    struct Case {
        int score, hiscore, expect_score, expect_hiscore;
    };
    // The Bouncer is worth 150. The high score follows only when the new score passes it: 1150
    // leaves 5000 alone, while 4900 + 150 = 5050 replaces it.
    const Case cases[] = {{0, 0, 150, 150}, {1000, 5000, 1150, 5000}, {4900, 5000, 5050, 5050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score << " hiscore " << c.hiscore);
        // Both tables are emptied so that the enemy and its wreck land in slot 0 in each case.
        game.enemies = {};
        game.effects = {};
        game.score = c.score;
        game.hiscore = c.hiscore;
        game.ship.life = 100;
        spawn_enemy(Bouncer, 200, 30, 0);
        destroy_enemy(0);
        EXPECT_EQ(game.score, c.expect_score);
        EXPECT_EQ(game.hiscore, c.expect_hiscore);
        EXPECT_EQ(game.ship.life, 100);
        EXPECT_EQ(game.enemies[0].alive, 0);
        EXPECT_EQ(game.effects[0].type, Wreck);
        EXPECT_EQ(game.effects[0].x, 200);
        EXPECT_EQ(game.effects[0].y, 30);
        EXPECT_EQ(game.effects[0].w, game.enemy_widths[2]);
    }
}

TEST_F(EnemyTable, FullEffectTableStillCountsTheLifeAndScore) {
    // With no free effect slot the explosions are dropped, but the life, the score and the removal
    // of the enemies must not depend on them.
    for (int i = 0; i < effect_slots; ++i) spawn_effect(0, 0, 1, 1, Spark);
    game.ship.life = 100;
    spawn_enemy(Dart, 100, 100, 0);
    spawn_enemy(Ambusher, 100, 0, 1);
    crash_enemy(0);
    destroy_enemy(1);
    // The Dart's crash takes 50 from the life, and destroying the Ambusher adds its 500 to the
    // score.
    EXPECT_EQ(game.ship.life, 50);
    EXPECT_EQ(game.score, 500);
    EXPECT_EQ(count_enemies_of_kind(Dart) + count_enemies_of_kind(Ambusher), 0);
    // The table still holds nothing but the Sparks, so neither a Crash nor a Wreck took over a
    // used slot.
    for (const Effect& f : game.effects) ASSERT_EQ(f.type, Spark);
}

// Copies the whole back buffer, so that a saved picture stays as it was when the test draws again.
std::vector<std::uint32_t> screen() {
    const std::uint32_t* p = headless::back_buffer();
    return {p, p + headless::screen_width * headless::screen_height};
}

TEST_F(EnemyTable, HigherSlotIsDrawnOnTop) {
    // Reference pictures drawn by hand in each order.
    clear_draw_target();
    draw_image(100, 100, game.enemy_images[1], 1);
    draw_image(100, 100, game.enemy_images[3], 1);
    const auto ambusher_on_top = screen();
    clear_draw_target();
    draw_image(100, 100, game.enemy_images[3], 1);
    draw_image(100, 100, game.enemy_images[1], 1);
    const auto dart_on_top = screen();
    // If both orders gave the same picture, the checks below would pass whatever order
    // draw_enemies uses.
    ASSERT_NE(ambusher_on_top, dart_on_top) << "the two pictures should differ where they overlap";

    spawn_enemy(Dart, 100, 100, 0);
    spawn_enemy(Ambusher, 100, 0, 0);
    // Spawning with parameter 0 puts the Ambusher at the bottom edge, so it is moved by hand to
    // where the reference pictures have it.
    game.enemies[1].y = to_fixed(100);
    clear_draw_target();
    draw_enemies();
    EXPECT_EQ(screen(), ambusher_on_top);

    // Swapping the records changes nothing but the slots, so a different picture can only come
    // from the slot order.
    std::swap(game.enemies[0], game.enemies[1]);
    clear_draw_target();
    draw_enemies();
    EXPECT_EQ(screen(), dart_on_top);

    // Free records draw nothing, and positions are whole pixels rounded down.
    game.enemies[0].alive = 0;
    game.enemies[1].x = to_fixed(100) - 1;  // 99.99 pixels -> 99
    clear_draw_target();
    draw_enemies();
    const auto drawn = screen();
    clear_draw_target();
    draw_image(99, 100, game.enemy_images[1], 1);
    EXPECT_EQ(drawn, screen());
}

}  // namespace
