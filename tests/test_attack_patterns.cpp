// The eight attack patterns: timing of the periodic and phased schemes, angles, speeds, spreads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "attack_patterns.h"
#include "enemies.h"
#include "enemy_bullets.h"
#include "game_fixture.h"

namespace {

// Drives one attack handler at a time for enemy 0, attack slot 0, and reads the result from the
// bullet table. Nothing here moves the bullets, so a bullet still has its starting position and
// velocity when it is checked.
class AttackPatterns : public GameTest {
protected:
    // A record with no kind of its own, set up by each test as it needs.
    Enemy& bare_enemy(int pattern, int x = 200, int y = 100) {
        // Tests that loop over cases use enemy 0 again, so the record is cleared before the fields
        // below are set.
        clear_enemy(0);
        // The kind must be set before init_enemy, which gives an unlisted kind only its position
        // and alive; the attack fields are then the test's own.
        game.enemies[0].kind = test_support::unlisted_kind;
        init_enemy(0, x, y, 0);
        Enemy& e = game.enemies[0];
        e.pattern[0] = pattern;
        e.angle = half_turn;
        e.damage[0] = 13;
        e.muzzle_dx[0] = to_fixed(5);
        e.muzzle_dy[0] = to_fixed(7);
        return e;
    }
    int call(int pattern) { return attack_patterns[pattern](0, 0); }
    static int bullets_alive() {
        int n = 0;
        // Summing works as a count because alive is 0 or 1.
        for (const EnemyBullet& b : game.enemy_bullets) n += b.alive;
        return n;
    }
    // Runs from the enemy's corner to the ship's corner and leaves the muzzle offset out.
    static double direct_aim(const Enemy& e) {
        return std::atan2(double(game.ship.y - e.y), double(game.ship.x - e.x));
    }
};

// The velocity a bullet at this angle and speed must get.
void expect_flight(const EnemyBullet& b, double angle, double speed) {
    // The cast drops the fraction toward zero, so a component smaller than one unit becomes
    // exactly 0. Tests below rely on that when they look for vy == 0.
    EXPECT_EQ(b.vx, static_cast<Fixed>(std::cos(angle) * speed)) << "angle " << angle << " speed " << speed;
    EXPECT_EQ(b.vy, static_cast<Fixed>(std::sin(angle) * speed)) << "angle " << angle << " speed " << speed;
}

// The other tests pick handlers by pattern number through this table, so a wrong order here would
// make them test the wrong scheme.
TEST_F(AttackPatterns, TableFollowsThePatternNumbers) {
    const AttackHandler expected[] = {fire_nothing,     fire_aimed_fan,   fire_ring,     fire_accelerating_stream,
                                      fire_wide_burst, fire_spiral_line, fire_straight, fire_narrow_burst};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(attack_patterns[i], expected[i]) << i;
}

// A slot with wait w fires on every (w + 1)th call, as the timer has to count up to w first: wait
// 60 fires on calls 61, 122 and 183, wait 3 on 4, 8, 12 and so on, and wait 0 on every call.
TEST_F(AttackPatterns, PeriodicSlotFiresWhenTheTimerReachesWait) {
    for (int wait : {60, 0, 3}) {
        SCOPED_TRACE(wait);
        game.enemy_bullets = {};
        Enemy& e = bare_enemy(Straight);
        e.wait[0] = wait;
        std::vector<int> fired, expected;
        for (int n = 1; n <= 200; ++n) {
            const int before = bullets_alive();
            EXPECT_EQ(call(Straight), 0);
            if (bullets_alive() != before) fired.push_back(n);
            if (n % (wait + 1) == 0) expected.push_back(n);
        }
        EXPECT_EQ(fired, expected);
    }
}

// One cycle is 311 calls: 250 waiting, one that aims, then 60 of burst with a shot every 20. Call
// 251 aims and calls 252, 272 and 292 shoot; adding 311 gives the second round, 562 and 563, 583,
// 603. The burst ends on call 311, so call 312 is the first to count in the next wait.
TEST_F(AttackPatterns, BossNarrowBurstAimsAndFiresOnItsCycle) {
    game.ship.x = to_fixed(40);
    game.ship.y = to_fixed(100);
    spawn_enemy(Boss, 200, 64, 0);
    Enemy& boss = game.enemies[0];
    // Aim at the point 20 pixels below the ship's top-left corner, from the boss's own corner.
    const double aim = std::atan2(double(to_fixed(20) - boss.y + game.ship.y), double(-boss.x + game.ship.x));
    std::vector<int> aims, shots;
    for (int n = 1; n <= 620; ++n) {
        // An aim from atan2 lies between -pi and pi, so 100 can never be one. If the value has
        // changed after the call, that call aimed; if it has not, a shot left the stored angle
        // alone.
        boss.angle = 100.0;
        const int before = bullets_alive();
        fire_narrow_burst(0, 0);
        if (boss.angle != 100.0) {
            aims.push_back(n);
            EXPECT_DOUBLE_EQ(boss.angle, aim);
        }
        if (bullets_alive() != before) shots.push_back(n);
        if (n == 310) {
            EXPECT_EQ(boss.phase[0], 1);
            EXPECT_EQ(boss.timer[0], 59);
        }
        if (n == 312) {
            EXPECT_EQ(boss.phase[0], 0);
            EXPECT_EQ(boss.timer[0], 1);
        }
    }
    EXPECT_EQ(aims, (std::vector<int>{251, 562}));
    EXPECT_EQ(shots, (std::vector<int>{252, 272, 292, 563, 583, 603}));
    for (int i = 0; i < 6; ++i) {
        const EnemyBullet& b = game.enemy_bullets[i];
        EXPECT_EQ(b.image, 1);
        EXPECT_EQ(b.damage, 100);
        EXPECT_EQ(b.x, boss.x);
        EXPECT_EQ(b.y, boss.y + to_fixed(20));
    }
}

// A single call is enough because the wait is 0: it stores the aim and moves to phase 1.
TEST_F(AttackPatterns, OffsetAimWithoutMuzzleOffsetIsTheDirectAim) {
    game.ship.x = to_fixed(30);
    game.ship.y = to_fixed(190);
    Enemy& e = bare_enemy(AcceleratingStream, 250, 40);
    e.muzzle_dx[0] = e.muzzle_dy[0] = 0;
    call(AcceleratingStream);
    EXPECT_EQ(e.phase[0], 1);
    EXPECT_DOUBLE_EQ(e.angle, direct_aim(e));
}

// One volley and the bullets it must produce, listed in the order of the table slots they fill.
struct VolleyCase {
    const char* name;
    int pattern, volley_count;
    // Angle and speed of every bullet the volley must start, given the direct aim.
    std::function<std::vector<std::pair<double, double>>(double aim)> bullets;
};

// Adds the step again for each bullet. Repeated addition can round differently from first + k *
// step, and the velocities are compared exactly.
std::vector<std::pair<double, double>> running(double first, double step, int n, double speed) {
    std::vector<std::pair<double, double>> out;
    double a = first;
    for (int k = 0; k < n; ++k, a += step) out.push_back({a, speed});
    return out;
}

// The wait is 0, so the first call fires. A fan of n starts half_turn / (2n) before the aim and
// uses that same angle as its step, so a fan of 3 covers aim - 30, aim and aim + 30 degrees, while
// a fan of 1 leaves 90 degrees off the aim. A ring starts opposite the aim. Straight and
// SpiralLine do not use the ship's position: they go by the stored angle, and Straight fires one
// bullet even with a volley count of 5.
TEST_F(AttackPatterns, VolleysLeaveAtTheirAnglesAndSpeeds) {
    const VolleyCase cases[] = {
        {"FanOf3", AimedFan, 3, [](double aim) { return running(aim - half_turn / 6, half_turn / 6, 3, 131072.0); }},
        {"FanOf1", AimedFan, 1, [](double aim) { return running(aim - half_turn / 2, 0, 1, 131072.0); }},
        {"FanOf4", AimedFan, 4, [](double aim) { return running(aim - half_turn / 8, half_turn / 8, 4, 131072.0); }},
        {"RingOf5", Ring, 5, [](double aim) { return running(aim - half_turn, full_turn / 5, 5, 98304.0); }},
        {"RingOf20", Ring, 20, [](double aim) { return running(aim - half_turn, full_turn / 20, 20, 98304.0); }},
        {"Straight", Straight, 5, [](double) { return running(half_turn, 0, 1, 163840.0); }},
        {"Spiral", SpiralLine, 3,
         [](double) {
             // The spiral turns by 0.2 before it fires, and its bullets share one angle, each 8000
             // faster than the one before.
             return std::vector<std::pair<double, double>>{
                 {half_turn + 0.2, 65536.0}, {half_turn + 0.2, 73536.0}, {half_turn + 0.2, 81536.0}};
         }},
    };
    game.ship.x = to_fixed(50);
    game.ship.y = to_fixed(160);
    for (const VolleyCase& c : cases) {
        SCOPED_TRACE(c.name);
        game.enemy_bullets = {};
        Enemy& e = bare_enemy(c.pattern);
        e.volley_count[0] = c.volley_count;
        e.wait[0] = 0;
        call(c.pattern);
        const auto expected = c.bullets(direct_aim(e));
        ASSERT_EQ(bullets_alive(), static_cast<int>(expected.size()));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "bullet " << k);
            const EnemyBullet& b = game.enemy_bullets[k];
            expect_flight(b, expected[k].first, expected[k].second);
            // 5 and 7 are the muzzle offsets that bare_enemy sets.
            EXPECT_EQ(b.x, e.x + to_fixed(5));
            EXPECT_EQ(b.y, e.y + to_fixed(7));
            EXPECT_EQ(b.image, 0);
            EXPECT_EQ(b.damage, 13);
        }
    }
}

// In a fan of two or more, bullet 1 runs along the aim, because the start offset equals the step.
// Only a fan of 3 is centred on it: a fan of 5 goes from -18 to +54 degrees. A ring starts at the
// far side, so bullet n / 2 meets the aim when n is even; with 5 bullets the 72 degree steps pass
// it by.
TEST_F(AttackPatterns, WhichBulletRunsAlongTheAim) {
    // Ship straight to the left, so the direct aim is exactly pi and a bullet's vy gives its side.
    game.ship.x = to_fixed(20);
    game.ship.y = to_fixed(100);
    struct Case {
        int pattern, count;
        int along_aim;   // -1: none
        bool symmetric;  // fans only
    };
    const Case cases[] = {{AimedFan, 3, 1, true}, {AimedFan, 2, 1, false}, {AimedFan, 5, 1, false},
                          {Ring, 4, 2, true},     {Ring, 20, 10, true},    {Ring, 5, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " of " << c.count);
        game.enemy_bullets = {};
        Enemy& e = bare_enemy(c.pattern, 200, 100);
        e.muzzle_dx[0] = e.muzzle_dy[0] = 0;
        e.volley_count[0] = c.count;
        e.wait[0] = 0;
        call(c.pattern);
        for (int k = 0; k < c.count; ++k) {
            const EnemyBullet& b = game.enemy_bullets[k];
            // The sine of pi is not quite 0 in floating point, but the cast to Fixed cuts the tiny
            // product to 0.
            const bool on_aim = b.vx < 0 && b.vy == 0;
            EXPECT_EQ(on_aim, k == c.along_aim) << "bullet " << k;
        }
        if (c.pattern == AimedFan) {
            const EnemyBullet& first = game.enemy_bullets[0];
            const EnemyBullet& last = game.enemy_bullets[c.count - 1];
            EXPECT_EQ(c.symmetric, first.vy == -last.vy && first.vx == last.vx);
        }
    }
    // An odd ring sends one bullet straight away from the ship.
    game.enemy_bullets = {};
    Enemy& e = bare_enemy(Ring, 200, 100);
    e.muzzle_dx[0] = e.muzzle_dy[0] = 0;
    e.volley_count[0] = 5;
    e.wait[0] = 0;
    call(Ring);
    // The limit lies a little under the full speed of 98304, since half_turn is not exactly pi and
    // the cast rounds down.
    EXPECT_GT(game.enemy_bullets[0].vx, 98300);
}

// The timer already equals the wait, so the call is due to fire. With a count of 0 the timer still
// starts again and the spiral still turns, while a fan or ring leaves the stored angle as it was.
TEST_F(AttackPatterns, EmptyVolleyStillRestartsTheTimer) {
    for (int pattern : {AimedFan, Ring, SpiralLine}) {
        SCOPED_TRACE(pattern);
        game.enemy_bullets = {};
        Enemy& e = bare_enemy(pattern);
        e.volley_count[0] = 0;
        e.wait[0] = 4;
        e.timer[0] = 4;
        call(pattern);
        EXPECT_EQ(bullets_alive(), 0);
        EXPECT_EQ(e.timer[0], 0);
        EXPECT_DOUBLE_EQ(e.angle, pattern == SpiralLine ? half_turn + 0.2 : half_turn);
    }
}

TEST_F(AttackPatterns, SpiralTurnsByAFifthOfARadianEachVolley) {
    Enemy& e = bare_enemy(SpiralLine);
    e.volley_count[0] = 1;
    e.wait[0] = 1;
    const double expected[] = {3.34159, 3.54159, 3.74159};
    for (int v = 0; v < 3; ++v) {
        call(SpiralLine);  // counts up
        call(SpiralLine);  // fires
        EXPECT_NEAR(e.angle, expected[v], 1e-12);
        expect_flight(game.enemy_bullets[v], e.angle, 65536.0);
    }
}

// Speed grows with the position t in the burst, as 65536 + 131072 * t / 60 with the fraction
// dropped. At interval 25 the shots fall at t = 0, 25 and 50, which gives 65536, 120149 and
// 174762. The direction stays the one stored by the aiming call.
TEST_F(AttackPatterns, AcceleratingStreamSpeedsUpAlongOneAim) {
    game.ship.x = to_fixed(20);
    game.ship.y = to_fixed(100);  // straight left: vx is minus the speed exactly
    struct Case {
        int interval;
        std::vector<int> speeds;
    };
    const Case cases[] = {
        {15, {65536, 98304, 131072, 163840}},
        {10, {65536, 87381, 109226, 131072, 152917, 174762}},
        {25, {65536, 120149, 174762}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        game.enemy_bullets = {};
        Enemy& e = bare_enemy(AcceleratingStream, 200, 100);
        e.muzzle_dx[0] = e.muzzle_dy[0] = 0;
        e.wait[0] = 0;
        e.interval[0] = c.interval;
        e.burst_length[0] = 60;
        for (int n = 0; n < 61; ++n) call(AcceleratingStream);  // one aiming call, then the burst
        EXPECT_EQ(e.phase[0], 0);
        ASSERT_EQ(bullets_alive(), static_cast<int>(c.speeds.size()));
        for (std::size_t k = 0; k < c.speeds.size(); ++k) {
            EXPECT_EQ(game.enemy_bullets[k].vx, -c.speeds[k]) << k;
            EXPECT_EQ(game.enemy_bullets[k].vy, 0) << k;
        }
    }
}

// Each shot leaves at the stored aim plus a random whole number of spread units, up to 400 either
// way for the wide burst and 160 for the narrow one. The test works that number back out of the
// velocity.
TEST_F(AttackPatterns, BurstsSpreadInWholeStepsAroundTheStoredAim) {
    struct Case {
        int pattern, steps, image;
        double speed;
    };
    const Case cases[] = {{WideBurst, 400, 0, 98304.0}, {NarrowBurst, 160, 1, 163840.0}};
    game.ship.x = to_fixed(20);
    game.ship.y = to_fixed(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Enemy& e = bare_enemy(c.pattern, 200, 100);
        e.muzzle_dx[0] = e.muzzle_dy[0] = 0;  // stored aim exactly pi
        e.wait[0] = 0;
        e.interval[0] = 1;
        // Long enough that the 4000 calls below stay inside one burst and never aim again.
        e.burst_length[0] = 100000;
        call(c.pattern);
        ASSERT_EQ(e.phase[0], 1);
        int lowest = 1000, highest = -1000;
        for (int n = 0; n < 4000; ++n) {
            // Frees slot 0 so that the next shot lands there; without this the table would fill
            // and the check would read an old bullet.
            game.enemy_bullets[0] = {};
            call(c.pattern);
            const EnemyBullet& b = game.enemy_bullets[0];
            ASSERT_EQ(b.alive, 1);
            ASSERT_EQ(b.image, c.image);
            // Offset from pi, recovered from the velocity.
            const double offset = std::atan2(-double(b.vy), -double(b.vx)) / spread_unit;
            // Negating both velocity components turns the direction by pi, so the offset is
            // measured around 0 and does not jump between pi and -pi. The tolerance below allows
            // for the fraction lost in the cast to Fixed.
            const int steps = static_cast<int>(std::lround(offset));
            ASSERT_NEAR(offset, steps, 0.05);
            ASSERT_NEAR(std::hypot(double(b.vx), double(b.vy)), c.speed, 2.0);
            lowest = std::min(lowest, steps);
            highest = std::max(highest, steps);
        }
        EXPECT_GE(lowest, -c.steps);
        EXPECT_LE(highest, c.steps);
        // Staying within the limits is not enough: the draws must also pass 90% of the range on
        // both sides, below -360 and above 360 for the wide burst.
        EXPECT_LT(lowest, -c.steps * 9 / 10);
        EXPECT_GT(highest, c.steps * 9 / 10);
        EXPECT_EQ(e.angle, std::atan2(0.0, -double(to_fixed(180))));  // the stored aim never moves
    }
}

// A shot that finds no free slot must still use its random number and its turn in the cycle;
// otherwise a full table would change all later random events.
TEST_F(AttackPatterns, FullBulletTableKeepsTimingAndRandomDraws) {
    for (int i = 0; i < enemy_bullet_slots; ++i) fire_enemy_bullet(0, 0, 0, 0.0, 0.0, 0);
    const auto full = game.enemy_bullets;

    seed_library_random(4242);
    std::vector<int> reference;
    // Records what the seed yields, and the same seed is then set again. If the boss's cycle uses
    // exactly three numbers, the next draw is the fourth one recorded.
    for (int i = 0; i < 4; ++i) reference.push_back(random_up_to(320));
    seed_library_random(4242);

    spawn_enemy(Boss, 200, 64, 0);
    Enemy& boss = game.enemies[0];
    for (int n = 1; n <= 312; ++n) fire_narrow_burst(0, 0);  // one whole cycle and a step
    EXPECT_EQ(boss.phase[0], 0);
    EXPECT_EQ(boss.timer[0], 1);
    // Three shots drew three numbers, and no other call drew any.
    EXPECT_EQ(random_up_to(320), reference[3]);
    EXPECT_EQ(0, std::memcmp(&full, &game.enemy_bullets, sizeof full));

    // Volleys into a full table: nothing starts, the timer goes on.
    boss.timer[1] = boss.wait[1];
    // The timer was just set to its wait, so the boss's second attack slot is due on this very
    // call.
    fire_ring(0, 1);
    EXPECT_EQ(boss.timer[1], 0);
    EXPECT_EQ(0, std::memcmp(&full, &game.enemy_bullets, sizeof full));
}

// Values of 0 act as 1, so aiming and shooting alternate. Calls 1, 3 and 5 aim and calls 2, 4 and
// 6 shoot, which leaves three bullets and the slot back at the start of its wait.
TEST_F(AttackPatterns, PhasedSlotWithIntervalOrBurstBelowOneRunsAsOne) {
    Enemy& e = bare_enemy(AcceleratingStream);
    e.wait[0] = 0;
    e.interval[0] = 0;
    e.burst_length[0] = 0;
    for (int n = 0; n < 6; ++n) call(AcceleratingStream);  // aim, shot, aim, shot, ...
    EXPECT_EQ(bullets_alive(), 3);
    EXPECT_EQ(e.phase[0], 0);
    EXPECT_EQ(e.timer[0], 0);
}

}  // namespace
