// The per-frame enemy update: each kind's movement, the boss, removal and the attack calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "effects.h"
#include "enemies.h"
#include "enemy_behaviour.h"
#include "game_fixture.h"
#include "random.h"
#include "scripted_rand.h"

namespace {

using test_support::ScriptedRand;

// Placed after the last number a test expects to be drawn. If next_rand then returns it, the code
// drew exactly that many: one draw too few would return a scripted number instead, and one too
// many would already have used it up.
constexpr int sentinel = 123456;

class EnemyBehaviour : public GameTest {
protected:
    // The ship waits at the lower left with plenty of life, so the 50 lost to a crash or the 1
    // lost to the boss shows up as an exact difference.
    void SetUp() override {
        GameTest::SetUp();
        game.ship.x = to_fixed(20);
        game.ship.y = to_fixed(200);
        game.ship.life = 1500;
    }
    // The destructor also runs after a failed ASSERT, so a test that stops early doesn't leave its
    // scripted numbers to the next one.
    ~EnemyBehaviour() override { script_rand(nullptr, 0); }

    // The free slot is looked up before the spawn, because afterwards the search would return the
    // next one. The table must have room, since free_slot_none is no valid index. The reference
    // names a slot and not an enemy, so it can still be read after the enemy is removed.
    Enemy& spawn(int kind, int x, int y, int parameter = 0) {
        const int slot = find_free_enemy();
        spawn_enemy(kind, x, y, parameter);
        return game.enemies[slot];
    }
};

TEST_F(EnemyBehaviour, DartHomesOnceWhenItCrossesTheMiddle) {
    // After its move of -3 the Dart stands at x 159; the ship's centre is 30 left and 40 below its centre.
    Enemy& dart = spawn(Dart, 162, 50);
    const int cx = 159 + game.enemy_widths[1] / 2;
    const int cy = 50 + game.enemy_heights[1] / 2;
    // This puts the ship's centre at (-30, +40) from the Dart's, a distance of exactly 50. At a
    // speed of 8 that gives -30 * 8 / 50 = -4.8 and 40 * 8 / 50 = 6.4, which are then cut to whole
    // pixels.
    game.ship.x = to_fixed(cx - 30 - game.ship_width / 2);
    game.ship.y = to_fixed(cy + 40 - game.ship_height / 2);
    update_enemies();
    EXPECT_EQ(to_pixels(dart.x), 159);
    EXPECT_EQ(dart.vx, -4);  // -4.8 truncated
    EXPECT_EQ(dart.vy, 6);   // 6.4 truncated
    EXPECT_EQ(dart.state, 1);

    // The ship moves away, but the Dart has already aimed (state 1) and must keep its course.
    game.ship.y = to_fixed(0);
    update_enemies();
    EXPECT_EQ(dart.vx, -4);
    EXPECT_EQ(dart.vy, 6);
    // The new speed is first used in the update after the aiming: 159 - 4 = 155 and 50 + 6 = 56.
    EXPECT_EQ(to_pixels(dart.x), 155);
    EXPECT_EQ(to_pixels(dart.y), 56);
}

TEST_F(EnemyBehaviour, DartAtTheMiddleKeepsFlying) {
    Enemy& dart = spawn(Dart, 163, 50);
    update_enemies();
    // 163 - 3 = 160 is the middle itself. Aiming needs an x below it, so the Dart flies straight
    // on.
    EXPECT_EQ(to_pixels(dart.x), 160);
    EXPECT_EQ(dart.state, 0);
    EXPECT_EQ(dart.vx, -3);
}

TEST_F(EnemyBehaviour, DartRightOnTheShipsCentreFliesStraightLeft) {
    Enemy& dart = spawn(Dart, 103, 50);
    // The Dart moves from 103 to 100 before it aims, so the centres coincide there. With a
    // distance of zero there is no direction to work out, and the full speed of 8 goes to the
    // left.
    game.ship.x = to_fixed(100 + game.enemy_widths[1] / 2 - game.ship_width / 2);
    game.ship.y = to_fixed(50 + game.enemy_heights[1] / 2 - game.ship_height / 2);
    update_enemies();
    EXPECT_EQ(dart.state, 1);
    EXPECT_EQ(dart.vx, -8);
    EXPECT_EQ(dart.vy, 0);
}

TEST_F(EnemyBehaviour, FlaggedEnemiesAreHandedOver) {
    struct Case {
        int kind, state;
        int expect_life, expect_score, expect_effect_type;
    };
    const Case cases[] = {
        {Dart, Crashed, 1450, 0, Crash},      {Dart, Destroyed, 1500, 100, Wreck},
        {Bouncer, Crashed, 1450, 0, Crash},   {Bouncer, Destroyed, 1500, 150, Wreck},
        {Ambusher, Crashed, 1450, 0, Crash},  {Ambusher, Destroyed, 1500, 500, Wreck},
        {Gunner, Crashed, 1450, 0, Crash},    {Gunner, Destroyed, 1500, 100, Wreck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << c.state);
        game.enemies = {};
        game.effects = {};
        game.score = 0;
        game.ship.life = 1500;
        // Left of the middle, so a Dart would home if it were not flagged.
        Enemy& e = spawn(c.kind, 100, 100, 1);
        e.state = c.state;
        // A flagged enemy makes its normal move before it is handed over, so the effect appears
        // one step on: a Dart at 100 leaves it at 97. The value is taken before the update,
        // because the record is cleared in it.
        const int expect_x = to_pixels(e.x) + e.vx;
        update_enemies();
        EXPECT_EQ(game.enemies[0].alive, 0);
        EXPECT_EQ(game.ship.life, c.expect_life);
        EXPECT_EQ(game.score, c.expect_score);
        EXPECT_EQ(game.effects[0].alive, 1);
        EXPECT_EQ(game.effects[0].type, c.expect_effect_type);
        EXPECT_EQ(game.effects[0].x, expect_x);
    }
}

TEST_F(EnemyBehaviour, BouncerTurnsOnlyAtTheEdgesOfItsBand) {
    Enemy& low = spawn(Bouncer, 400, 200, 0);
    update_enemies();
    EXPECT_EQ(to_pixels(low.y), 200);
    // The Bouncer starts level on the lower edge, 200, and the first update only turns it: the new
    // speed moves it from the next update on.
    EXPECT_EQ(low.vy, -4);
    int updates = 0;
    while (low.vy == -4 && updates < 100) {
        update_enemies();
        ++updates;
    }
    // (200 - 16) / 4 = 46, and the turn happens in the same update that reaches 16.
    EXPECT_EQ(updates, 46);  // 200 down to 16 at 4 a frame
    EXPECT_EQ(to_pixels(low.y), 16);
    EXPECT_EQ(low.vy, 4);
    EXPECT_EQ(low.vx, -4);

    game.enemies = {};
    // Spawned level inside the band, it never meets an edge, so its vertical speed stays 0.
    Enemy& level = spawn(Bouncer, 470, 20, 0);
    for (int i = 0; i < 20; ++i) update_enemies();
    EXPECT_EQ(to_pixels(level.y), 20);
    EXPECT_EQ(level.vy, 0);

    // A random arrival's speed of 2 keeps its speed up to the edge.
    game.enemies = {};
    Enemy& slow = spawn(Bouncer, 470, 190, 2);
    // Four updates at speed 2 lead from 190 to 198, still short of the edge. The fifth reaches
    // 200, and there the speed becomes -4, not -2: the turn sets a fixed speed and doesn't mirror
    // the old one.
    for (int i = 0; i < 4; ++i) update_enemies();
    EXPECT_EQ(to_pixels(slow.y), 198);
    EXPECT_EQ(slow.vy, 2);
    update_enemies();
    EXPECT_EQ(to_pixels(slow.y), 200);
    EXPECT_EQ(slow.vy, -4);
}

TEST_F(EnemyBehaviour, AmbusherCrossesTwiceThenWaitsForTheShip) {
    game.ship.y = to_fixed(-200);  // never level with it on the crossings
    Enemy& a = spawn(Ambusher, 100, 0, 0);
    const int h = game.enemy_heights[3];
    std::vector<int> turns;
    // The limit of 400 updates ends the loop if the Ambusher never gets to its waiting state, 2,
    // and the size check below then reports it.
    for (int i = 1; i <= 400 && a.state < 2; ++i) {
        const int before = a.state;
        update_enemies();
        if (a.state != before) turns.push_back(to_pixels(a.y));
    }
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_LT(turns[0], -h);  // turned once past the top edge
    // It moves 3 pixels an update, so it can overshoot the edge by at most 3 before it turns.
    EXPECT_GE(turns[0], -h - 3);
    EXPECT_GT(turns[1], 240);  // and once past the bottom
    EXPECT_LE(turns[1], 243);
    // The second turn sends it up again, so it moves at 3 pixels an update while it waits for the
    // ship.
    EXPECT_EQ(a.vy, -3);
    EXPECT_EQ(a.vx, 0);
}

TEST_F(EnemyBehaviour, AmbusherDashesWhenLevelWithTheHitBox) {
    const int h = game.enemy_heights[3];
    const int s = 100;  // ship's whole-pixel y; its hit box spans s + 5 to s + ship_height - 13
    const int box_bottom = s + game.ship_height - 13;
    struct Case {
        int y;
        bool dash;
    };
    // The Ambusher dashes when its top (y) or its bottom (y + h) lies strictly inside the hit box.
    // With the box starting at 105, a top at 106 dashes and one at 105 does not, though the two
    // overlap there. The cases with - h try the same border with its bottom edge.
    const Case cases[] = {
        {s + 5, false},        {s + 6, true},          {box_bottom - 1, true}, {box_bottom, false},
        {s + 5 - h, false},    {s + 6 - h, true},      {s - 100, false},       {s + 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ambusher y " << c.y);
        game.enemies = {};
        game.ship.y = to_fixed(s);
        Enemy& a = spawn(Ambusher, 200, 0, 0);
        // Puts it straight into the waiting state, and a vy of 0 keeps it at the y under test.
        a.state = 2;
        a.vy = 0;
        a.y = to_fixed(c.y);
        update_enemies();
        EXPECT_EQ(a.state, c.dash ? 3 : 2);
        EXPECT_EQ(a.vx, c.dash ? -8 : 0);
        if (c.dash) {
            update_enemies();
            // The dash speed set in the update before is applied now, 200 - 8 = 192, and its
            // height no longer changes.
            EXPECT_EQ(to_pixels(a.x), 192);
            EXPECT_EQ(to_pixels(a.y), c.y);
        }
    }
}

TEST_F(EnemyBehaviour, BossSlidesInThenBouncesOnA90UpdateCycle) {
    // The boss draws a release number in each update, and 500 releases nothing, so no other enemy
    // joins in.
    ScriptedRand quiet(std::vector<int>(2000, 500));
    Enemy& boss = spawn(Boss, 320, 64);
    // At 3 pixels an update the boss is at 182 after 46 updates and still slides. The 47th brings
    // it to 179, and from then on x stays and only y changes.
    for (int i = 1; i <= 47; ++i) {
        update_enemies();
        ASSERT_EQ(to_pixels(boss.x), 320 - 3 * i);
        ASSERT_EQ(to_pixels(boss.y), 64);
    }
    update_enemies();
    EXPECT_EQ(to_pixels(boss.x), 179);
    EXPECT_EQ(to_pixels(boss.y), 61);

    boss.y = 0;
    boss.vy = 3;
    std::vector<int> expected;
    // The four legs take 30, 15, 30 and 15 updates: down by 3 to 90, by 2 to 120, up by 3 to 30
    // and by 2 to 0.
    for (int y = 3; y <= 90; y += 3) expected.push_back(y);
    for (int y = 92; y <= 120; y += 2) expected.push_back(y);
    for (int y = 117; y >= 30; y -= 3) expected.push_back(y);
    for (int y = 28; y >= 0; y -= 2) expected.push_back(y);
    ASSERT_EQ(expected.size(), 90u);
    std::vector<int> seen;
    for (int i = 0; i < 90; ++i) {
        update_enemies();
        seen.push_back(to_pixels(boss.y));
    }
    EXPECT_EQ(seen, expected);
    // With y back at 0 and the speed back at 3, the next cycle starts just like this one.
    EXPECT_EQ(boss.vy, 3);
    EXPECT_EQ(to_pixels(boss.x), 179);
}

TEST_F(EnemyBehaviour, BossReleasesByItsRandomNumber) {
    struct Case {
        const char* name;
        std::vector<int> script;  // r first, then the numbers the release draws
        bool ambusher_alive;
        int expect_kind;  // -1: nothing released
        int expect_x, expect_y, expect_vy;
    };
    // The boss bounces at (100, 50) moving down 3: after its move it stands at (100, 53), muzzle (100, 73).
    const int h = game.enemy_heights[3];
    // The release depends on r % 1000, so 1999 acts as 999 and 3003 as 3. For 998 and 999 one more
    // number gives the Dart's y: 215 % 210 = 5. For 3 two more are drawn, the first for the edge
    // and the second for x: 42 gives 92 and 199 gives 149, as 50 + n % 100 does. Releases at the
    // muzzle draw nothing further.
    const Case cases[] = {
        {"Dart998", {998, 177}, false, Dart, 320, 177 % 210, 0},
        {"Dart999", {1999, 215}, false, Dart, 320, 5, 0},
        {"AmbusherFromTop", {3003, 1, 42}, false, Ambusher, 92, -h, 3},
        {"AmbusherFromBottom", {3, 4, 199}, false, Ambusher, 149, 240, -3},
        {"AmbusherAlreadyThere", {3}, true, -1, 0, 0, 0},
        {"DartAtMuzzle", {1}, false, Dart, 100, 73, 0},
        {"BouncerAtMuzzle", {1000}, false, Bouncer, 100, 73, 0},
        {"Nothing2", {2}, false, -1, 0, 0, 0},
        {"Nothing997", {997}, false, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.enemies = {};
        std::vector<int> script = c.script;
        script.push_back(sentinel);
        ScriptedRand rand_script(script);
        // Slot 0 stays free for the release, which is therefore not moved in this pass.
        Enemy& boss = game.enemies[1];
        // init_enemy is given no kind and reads it from the record, so the kind must be set first.
        boss.kind = Boss;
        init_enemy(1, 100, 50, 0);
        boss.vy = 3;
        if (c.ambusher_alive) {
            // A living Ambusher anywhere in the table blocks the release of another, and then the
            // numbers for edge and x are not drawn either.
            game.enemies[2].kind = Ambusher;
            init_enemy(2, 300, 0, 0);
            game.enemies[2].state = 3;
        }
        update_enemies();
        EXPECT_EQ(next_rand(), sentinel) << "the release drew the wrong count of numbers";
        if (c.expect_kind < 0) {
            EXPECT_EQ(game.enemies[0].alive, 0);
            // Ambushers are left out of this sum because one of these cases puts its own into the
            // table.
            EXPECT_EQ(count_enemies_of_kind(Dart) + count_enemies_of_kind(Bouncer),
                      0);
            continue;
        }
        const Enemy& e = game.enemies[0];
        EXPECT_EQ(e.alive, 1);
        EXPECT_EQ(e.kind, c.expect_kind);
        EXPECT_EQ(to_pixels(e.x), c.expect_x);
        EXPECT_EQ(to_pixels(e.y), c.expect_y);
        EXPECT_EQ(e.vy, c.expect_vy);
    }
}

TEST_F(EnemyBehaviour, ReleaseIntoALaterSlotMovesInTheSamePass) {
    ScriptedRand script({998, 30, sentinel});
    spawn(Boss, 100, 50);
    update_enemies();
    EXPECT_EQ(game.enemies[1].kind, Dart);
    // The boss sits in slot 0, so the pass reaches the new Dart in slot 1 after its release and
    // moves it at once: 320 - 3 = 317.
    EXPECT_EQ(to_pixels(game.enemies[1].x), 317);
    EXPECT_EQ(next_rand(), sentinel);
}

TEST_F(EnemyBehaviour, FullTableDrawsOnlyTheReleaseNumber) {
    // Each of these numbers would release something if there were room. With the table full, the
    // further draws for a position must not happen, or the numbers that follow would shift.
    for (int r : {999, 3, 1, 0}) {
        SCOPED_TRACE(r);
        game.enemies = {};
        ScriptedRand script({r, sentinel});
        spawn(Boss, 100, 50);
        while (find_free_enemy() != free_slot_none) spawn(Gunner, 400, 100);
        update_enemies();
        EXPECT_EQ(next_rand(), sentinel);
        // The boss and 99 Gunners fill the table, and all of them are still there after the
        // refused release.
        EXPECT_EQ(count_enemies_of_kind(Gunner), 99);
    }
}

TEST_F(EnemyBehaviour, BossContactPushesTheShipBack) {
    ScriptedRand script({500, 17, sentinel});  // no release; push of 17 % 10 = 7 pixels
    Enemy& boss = spawn(Boss, 100, 50);
    // For the boss this flag means a touch and not its end: it costs the ship 1 life and leaves
    // the boss its hit points.
    boss.state = Crashed;
    boss.hit_points = 123;
    game.ship.x = to_fixed(60);
    update_enemies();
    EXPECT_EQ(next_rand(), sentinel);
    EXPECT_EQ(game.ship.life, 1499);
    EXPECT_EQ(to_pixels(game.ship.x), 53);
    // The flag is taken back in the same update, so one contact is charged once.
    EXPECT_EQ(boss.state, 0);
    EXPECT_EQ(boss.alive, 1);
    EXPECT_EQ(boss.hit_points, 123);
    int explosions = 0;
    for (const auto& ev : headless::sound_events()) explosions += ev.sound == game.explosion_sound;
    EXPECT_EQ(explosions, 1);
}

TEST_F(EnemyBehaviour, BossDeathFillsTheEffectsWithBlasts) {
    struct Size {
        int w, h;  // -1: as loaded
    };
    // The loaded picture, one that failed to load, and a wide one that tells width from height.
    for (const Size size : {Size{-1, -1}, Size{0, 0}, Size{50, 30}}) {
        SCOPED_TRACE(testing::Message() << "boss picture " << size.w << " x " << size.h);
        // Kept because the sizes are overwritten below and the next round needs the loaded ones
        // back.
        const int saved_w = game.enemy_widths[4], saved_h = game.enemy_heights[4];
        game.enemies = {};
        game.effects = {};
        game.scene = Play;
        if (size.w >= 0) {
            game.enemy_widths[4] = size.w;
            game.enemy_heights[4] = size.h;
        }
        // Fills every third slot beforehand, so blasts that went only into free slots would leave
        // Wrecks behind and fail the check.
        for (int i = 0; i < effect_slots; i += 3) spawn_effect(1, 2, 3, 4, Wreck);  // whatever was there goes

        // One number for the release, then two for each of 1000 blasts.
        std::vector<int> script(1 + 2000);
        script[0] = 500;  // no release
        for (int n = 1; n <= 2000; ++n) script[n] = n * 7919;
        script.push_back(sentinel);
        ScriptedRand rand_script(script);

        Enemy& boss = spawn(Boss, 100, 50);
        boss.state = Destroyed;
        Enemy& after = spawn(Dart, 300, 100);
        update_enemies();
        EXPECT_EQ(next_rand(), sentinel) << "the death should draw 2000 numbers";

        // Read after the update because the boss moves before it dies: from y 50 to 47.
        const int bx = to_pixels(boss.x), by = to_pixels(boss.y);
        // A picture that failed to load has size 0, and a remainder by 0 is undefined. Counting it
        // as 1 makes every offset 0, so all blasts sit at the boss's position less 32.
        const int w = std::max(1, game.enemy_widths[4]), h = std::max(1, game.enemy_heights[4]);
        for (int s = 0; s < 999; ++s) {
            const Effect& f = game.effects[s];
            ASSERT_EQ(f.alive, 1) << s;
            ASSERT_EQ(f.type, BossBlast) << s;
            ASSERT_EQ(f.counter, 0) << s;
            ASSERT_EQ(f.w, 32);
            ASSERT_EQ(f.h, 32);
            // Slot s holds the blast spawned for j = s + 1: y's number first, then x's.
            const int j = s + 1;
            // Slot 0 is checked against script[3] and script[4], slot 998 against script[1999] and
            // script[2000]. The pair at script[1] and script[2] is drawn as well but shows up in
            // no slot.
            ASSERT_EQ(f.y, by + (script[1 + 2 * j] % h) - 32) << s;
            ASSERT_EQ(f.x, bx + (script[2 + 2 * j] % w) - 32) << s;
        }
        const Effect zero{};
        EXPECT_EQ(0, std::memcmp(&zero, &game.effects[999], sizeof zero));
        EXPECT_EQ(game.scene, BossDefeated);
        // The boss's slot is noted and its record stays alive and flagged, so it can still be
        // found once the scene has changed.
        EXPECT_EQ(game.boss_slot, 0);
        EXPECT_EQ(boss.alive, 1);
        EXPECT_EQ(boss.state, Destroyed);
        EXPECT_EQ(boss.timer, (SlotPair{1, 1}));  // both attack slots ran in the same update
        EXPECT_EQ(to_pixels(after.x), 297);       // the pass went on after the boss
        game.enemy_widths[4] = saved_w;
        game.enemy_heights[4] = saved_h;
    }
}

TEST_F(EnemyBehaviour, EnemiesFarOutsideTheScreenAreRemoved) {
    struct Case {
        int x, y;
        bool removed;
    };
    // The limits themselves already count as outside: -64 is removed and -63 stays, and likewise
    // 480 against 479 across and 320 against 319 down.
    const Case cases[] = {
        {-64, 100, true}, {-63, 100, false}, {480, 100, true}, {479, 100, false},
        {100, -64, true}, {100, -63, false}, {100, 320, true}, {100, 319, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        game.enemies = {};
        // A kind with no movement of its own, given a picture and standing still.
        Enemy& e = spawn(4, c.x, c.y);
        e.image = 1;
        update_enemies();
        EXPECT_EQ(e.alive, c.removed ? 0 : 1);

        game.enemies = {};
        // The same positions again with the image left at 0, so the picture is the only difference
        // between the two runs.
        Enemy& no_picture = spawn(4, c.x, c.y);
        update_enemies();
        EXPECT_EQ(no_picture.alive, 1) << "an enemy without a picture is never removed";
    }
    // Sub-pixel positions count by their whole pixel, rounded down.
    game.enemies = {};
    Enemy& e = spawn(4, 0, 100);
    e.image = 1;
    // One Fixed unit left of -63 rounds down to -64 and is removed. Rounding towards zero would
    // give -63 and keep it.
    e.x = to_fixed(-63) - 1;
    update_enemies();
    EXPECT_EQ(e.alive, 0);
}

TEST_F(EnemyBehaviour, RemovedEnemyFiresNothing) {
    // A Gunner that is due to fire this very update, but leaves the screen in it.
    Enemy& g = spawn(Gunner, -61, 100);
    // A timer that has reached its wait means a shot is due. The move takes the Gunner from -61 to
    // -64 and so out of the table before it can fire.
    g.timer[0] = g.wait[0];
    update_enemies();
    EXPECT_EQ(g.alive, 0);
    EXPECT_EQ(game.enemy_bullets[0].alive, 0);

    // The counterpart: a Gunner just as due but well inside the screen does fire, so the empty
    // bullet slot above comes from the removal and not from a wrong timer.
    Enemy& h = spawn(Gunner, 300, 100);
    h.timer[0] = h.wait[0];
    update_enemies();
    EXPECT_EQ(game.enemy_bullets[0].alive, 1);
    EXPECT_EQ(game.enemy_bullets[0].x, h.x + h.muzzle_dx[0]);  // fired after the move
}

}  // namespace
