// The overlap rule, the four collision passes, sparks, wrecks and their pick-up.
#include <gtest/gtest.h>

#include "collisions.h"
#include "effects.h"
#include "enemies.h"
#include "enemy_behaviour.h"
#include "enemy_bullets.h"
#include "game_fixture.h"
#include "play.h"

namespace {

// Pins down the rule the collision passes below lean on. On each axis one rectangle has to start
// strictly inside the other's span, so touching edges miss, and so do equal left or equal top
// edges, which makes two identical rectangles a miss. A zero-width rectangle at x 5 still overlaps
// one covering 0 to 10, because 5 lies strictly between the edges.
TEST(Overlap, StrictOnBothAxesAndSymmetric) {
    struct Case {
        const char* name;
        int ax, ay, aw, ah, bx, by, bw, bh;
        bool overlap;
    };
    const Case cases[] = {
        {"partly", 0, 0, 10, 10, 5, 5, 10, 10, true},
        {"contained", 0, 0, 20, 20, 5, 5, 3, 3, true},
        {"identical", 4, 4, 10, 10, 4, 4, 10, 10, false},
        {"equal left edges", 0, 0, 10, 10, 0, 5, 4, 10, false},
        {"equal top edges", 0, 0, 10, 10, 5, 0, 10, 4, false},
        {"edge to edge across", 0, 0, 10, 10, 10, 0, 10, 10, false},
        {"edge to edge down", 0, 0, 10, 10, 3, 10, 10, 10, false},
        {"one pixel in", 0, 0, 10, 10, 9, 9, 10, 10, true},
        {"apart", 0, 0, 10, 10, 30, 30, 5, 5, false},
        {"negative corner", -20, -20, 25, 25, 0, 0, 10, 10, true},
        {"zero width inside", 0, 0, 10, 10, 5, 5, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test_overlap(c.ax, c.ay, c.aw, c.ah, c.bx, c.by, c.bw, c.bh), c.overlap);
        // The same pair with the arguments swapped, so a rule that favours its first rectangle
        // fails here.
        EXPECT_EQ(test_overlap(c.bx, c.by, c.bw, c.bh, c.ax, c.ay, c.aw, c.ah), c.overlap);
    }
}

// Each test starts with the ship at pixel (200, 100) and 1500 life. The helpers write straight
// into the global game state, and the tests then call single collision passes by hand, so no other
// part of a frame interferes.
class Collisions : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        place_ship(200, 100);
        game.ship.life = 1500;
    }
    static void place_ship(int x, int y) {
        game.ship.x = to_fixed(x);
        game.ship.y = to_fixed(y);
    }
    // Shot positions are whole pixels, unlike those of the ship and the enemies, which go through
    // to_fixed. The slot is the caller's choice and whatever it held is overwritten.
    static PlayerShot& add_shot(int slot, int image, int x, int y, int damage) {
        PlayerShot& s = game.player_shots[slot];
        s.alive = 1;
        s.image = image;
        s.x = x;
        s.y = y;
        s.damage = damage;
        return s;
    }
    static Enemy& add_enemy(int kind, int x, int y) {
        // Looked up before the spawn, because the reference returned below relies on spawn_enemy
        // filling this same slot. The enemy table must have room.
        const int slot = find_free_enemy();
        spawn_enemy(kind, x, y, 1);
        Enemy& e = game.enemies[slot];
        e.y = to_fixed(y);  // the Ambusher's spawn ignores y
        return e;
    }
    // Counts starts of this sound since the events were last cleared.
    static int sounds_of(SoundHandle sound) {
        int n = 0;
        for (const auto& e : headless::sound_events()) n += e.sound == sound;
        return n;
    }
};

// One shot of damage 4 meets three enemies: each Ambusher goes from 10 to 6, the Dart from 1 to
// -3. The first hit must therefore not end the search through the enemies. The shot sits in slot 3
// with empty slots before it, so the pass must also step over dead shots.
TEST_F(Collisions, ShotGoesThroughEveryEnemyItOverlaps) {
    Enemy& first = add_enemy(Ambusher, 100, 50);
    Enemy& second = add_enemy(Ambusher, 102, 52);
    Enemy& dart = add_enemy(Dart, 101, 51);
    add_shot(3, 1, 104, 56, 4);
    hit_enemies_with_shots();
    EXPECT_EQ(game.player_shots[3].alive, 0);
    EXPECT_EQ(game.player_shots[3].x, 104) << "only the alive flag is cleared";
    EXPECT_EQ(first.hit_points, 6);
    EXPECT_EQ(second.hit_points, 6);
    EXPECT_EQ(dart.hit_points, -3);
    EXPECT_EQ(dart.state, Destroyed);
    EXPECT_EQ(first.state, 0);
    // One spark over the whole shot picture for each enemy that survived.
    for (int i = 0; i < 2; ++i) {
        const Effect& f = game.effects[i];
        EXPECT_EQ(f.alive, 1);
        EXPECT_EQ(f.type, Spark);
        EXPECT_EQ(f.x, 104);
        EXPECT_EQ(f.y, 56);
        EXPECT_EQ(f.w, game.shot_widths[1]);
        EXPECT_EQ(f.h, game.shot_heights[1]);
    }
    EXPECT_EQ(game.effects[2].alive, 0);
}

// The first shot takes the Dart from 1 to 0 and marks it Destroyed, but it stays in the table
// until the enemies are updated. The second shot in the same pass still hits it, giving -1, and is
// spent as well.
TEST_F(Collisions, EnemyAlreadyDownStillUsesUpShots) {
    Enemy& dart = add_enemy(Dart, 100, 50);
    add_shot(0, 1, 104, 56, 1);
    add_shot(1, 1, 105, 57, 1);
    hit_enemies_with_shots();
    EXPECT_EQ(dart.hit_points, -1);
    EXPECT_EQ(dart.state, Destroyed);
    EXPECT_EQ(game.player_shots[0].alive, 0);
    EXPECT_EQ(game.player_shots[1].alive, 0);
    EXPECT_EQ(find_free_effect(), 0) << "no spark for a shot into a downed enemy";
}

// Image 0 hits only with rows shot_y + 2 to shot_y + h - 2. At shot_y = 100 - h + 1 the last of
// these is row 99, just above the enemy; one pixel lower it is row 100, a hit.
TEST_F(Collisions, SpreadShotHitsWithoutItsTopTwoRowsAndBottomRow) {
    const int h = game.shot_heights[0];
    const int eh = game.enemy_heights[1];
    struct Case {
        int image, shot_y;
        bool hit;
    };
    // The enemy's top edge is at y 100; its bottom row is 100 + eh - 1.
    const Case cases[] = {
        {0, 100 - h + 1, false},      // only the bottom row reaches in
        {0, 100 - h + 2, true},       // two rows reach in
        {0, 100 + eh - 2, false},     // only the top rows reach in
        {0, 100 + eh - 3, true},      // one row of the hitting part reaches in
        {1, 100 - game.shot_heights[1] + 1, true},  // the missile hits with its whole picture
        {1, 100 + eh - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "image " << c.image << " at y " << c.shot_y);
        game.enemies = {};
        game.player_shots = {};
        Enemy& e = add_enemy(Ambusher, 100, 100);
        // The shot is at x 101, not 100, since equal left edges would count as a miss whatever the
        // rows do.
        add_shot(0, c.image, 101, c.shot_y, 1);
        hit_enemies_with_shots();
        EXPECT_EQ(e.hit_points, c.hit ? 9 : 10);
    }
}

// The hit box starts 13 pixels in from the left and 5 down, and ends 5 short of the right edge and
// 13 short of the bottom. With the ship at (200, 100) its corner is (213, 105), so an enemy whose
// last column is 212 misses and one reaching 213 touches.
TEST_F(Collisions, ShipHitBoxLeavesOutItsMargins) {
    const int sx = 200, sy = 100;
    const int right = sx + game.ship_width - 5;  // first column past the hit box
    const int bottom = sy + game.ship_height - 13;
    const int ew = game.enemy_widths[3], eh = game.enemy_heights[3];
    struct Case {
        const char* name;
        int x, y;
        bool touches;
    };
    const Case cases[] = {
        {"left margin", sx + 13 - ew, sy + 6, false},   {"one in from the left", sx + 14 - ew, sy + 6, true},
        {"right margin", right, sy + 6, false},         {"one in from the right", right - 1, sy + 6, true},
        {"top margin", sx + 16, sy + 5 - eh, false},    {"one in from the top", sx + 16, sy + 6 - eh, true},
        {"bottom margin", sx + 16, bottom, false},      {"one in from the bottom", sx + 16, bottom - 1, true},
        {"equal left edges", sx + 13, sy + 8, false},   {"equal top edges", sx + 16, sy + 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.enemies = {};
        game.enemy_bullets = {};
        // Emptied so that the wreck spawned below lands in slot 0, the one checked.
        game.effects = {};
        place_ship(sx, sy);
        Enemy& e = add_enemy(Ambusher, c.x, c.y);
        hit_ship_with_enemies();
        EXPECT_EQ(e.state, c.touches ? Crashed : 0) << "enemy";

        // A wreck of the same rectangle.
        spawn_effect(c.x, c.y, ew, eh, Wreck);
        collect_wrecks();
        EXPECT_EQ(game.effects[0].alive, c.touches ? 0 : 1) << "wreck";
    }
}

// The shot pass marks the Dart Destroyed, then the ship pass overwrites that with Crashed. Only
// update_enemies acts on the state, so the last one written decides: 50 life lost and no score.
TEST_F(Collisions, CrashWinsOverDestroyedInTheSameFrame) {
    Enemy& dart = add_enemy(Dart, 205, 103);  // on the ship's hit box
    add_shot(0, 1, 206, 106, 5);
    hit_enemies_with_shots();
    ASSERT_EQ(dart.state, Destroyed);
    hit_ship_with_enemies();
    EXPECT_EQ(dart.state, Crashed);
    update_enemies();
    EXPECT_EQ(game.enemies[0].alive, 0);
    EXPECT_EQ(game.ship.life, 1450);
    EXPECT_EQ(game.score, 0);
    // The spark was not made (the shot brought it down); the explosion is a crash, not a wreck.
    EXPECT_EQ(game.effects[0].type, Crash);
    EXPECT_EQ(game.effects[1].alive, 0);
}

TEST_F(Collisions, BulletsEachHurtAndLeaveASpark) {
    // One pixel inside the hit box corner at (213, 105), because a bullet level with either edge
    // would miss.
    const int bx = 200 + 14, by = 100 + 6;
    fire_enemy_bullet(to_fixed(bx), to_fixed(by), 0, 0.0, 0.0, 10);
    // The extra 100 is a fraction of a pixel; the spark's y below shows that it is dropped.
    fire_enemy_bullet(to_fixed(bx + 2), to_fixed(by + 1) + 100, 1, 0.0, 0.0, 100);
    fire_enemy_bullet(to_fixed(0), to_fixed(0), 0, 0.0, 0.0, 10);  // far off
    hit_ship_with_bullets();
    // 1500 - 10 - 100: both bullets count in the same pass.
    EXPECT_EQ(game.ship.life, 1390);
    EXPECT_EQ(game.enemy_bullets[0].alive, 0);
    EXPECT_EQ(game.enemy_bullets[1].alive, 0);
    EXPECT_EQ(game.enemy_bullets[2].alive, 1);
    EXPECT_EQ(game.enemy_bullets[1].damage, 100) << "only the alive flag is cleared";
    const Effect& second = game.effects[1];
    EXPECT_EQ(second.type, Spark);
    EXPECT_EQ(second.x, bx + 2);
    EXPECT_EQ(second.y, by + 1);
    EXPECT_EQ(second.w, game.bullet_widths[1]);
    EXPECT_EQ(second.h, game.bullet_heights[1]);
    EXPECT_EQ(game.effects[2].alive, 0);
}

TEST_F(Collisions, WreckCollectedInItsFirstFrameSavesTheShip) {
    // One frame of play: a destroyed Ambusher on the ship, and a bullet that takes the last of the life.
    start_play();
    place_ship(200, 100);
    game.ship.life = 5;
    game.score = 1000;
    game.hiscore = 1200;
    Enemy& a = add_enemy(Ambusher, 210, 104);
    // Without vertical speed the Ambusher stays level with the ship, so its wreck appears on the
    // hit box.
    a.vy = 0;
    a.state = Destroyed;
    fire_enemy_bullet(to_fixed(214), to_fixed(106), 0, 0.0, 0.0, 10);
    // Leaves only the sounds of the one frame below to be counted.
    headless::clear_events();

    update_play();
    EXPECT_EQ(game.play_state, Playing) << "the wreck's 10 came before the game-over check";
    // 5 - 10 for the bullet + 10 for the wreck.
    EXPECT_EQ(game.ship.life, 5);
    EXPECT_EQ(game.score, 1600);  // 500 for the Ambusher, 100 for its wreck
    EXPECT_EQ(game.hiscore, 1600);
    int wrecks = 0;
    for (const Effect& f : game.effects) wrecks += f.alive && f.type == Wreck;
    EXPECT_EQ(wrecks, 0);
    EXPECT_EQ(game.enemy_bullets[0].alive, 0);
    EXPECT_EQ(sounds_of(game.pickup_sound), 1);
    EXPECT_EQ(sounds_of(game.explosion_sound), 0) << "the wreck was never shown";
}

// Each wreck gives 10 life and 100 score, even above the 1500 the ship had. The effects fill slots
// 0 to 4 in the order spawned, all on the ship, so only their type decides which are taken.
TEST_F(Collisions, CollectingHasNoUpperLimitAndTakesOnlyWrecks) {
    game.ship.life = 1500;
    for (int type : {Wreck, Crash, Spark, BossBlast, Wreck}) spawn_effect(210, 104, 32, 32, type);
    collect_wrecks();
    EXPECT_EQ(game.ship.life, 1520);
    EXPECT_EQ(game.score, 200);
    EXPECT_EQ(game.effects[0].alive, 0);
    EXPECT_EQ(game.effects[1].alive, 1);
    EXPECT_EQ(game.effects[2].alive, 1);
    EXPECT_EQ(game.effects[3].alive, 1);
    EXPECT_EQ(game.effects[4].alive, 0);
    EXPECT_EQ(sounds_of(game.pickup_sound), 2);
}

}  // namespace
