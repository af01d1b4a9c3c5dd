/*
 * Decides, frame by frame, when an enemy's attack slot fires and with what angle and speed.
 * update_enemies calls through attack_patterns with an enemy and a slot; a firing pattern hands
 * its shot or volley to run_periodic or run_phased, which keep the slot's timer and phase in the
 * Enemy, and fire passes the bullet on to fire_enemy_bullet. Timers are per slot, but e.angle is
 * one value shared by both slots of an enemy.
 */
#include "attack_patterns.h"

#include <algorithm>
#include <cmath>

#include "enemy_bullets.h"
#include "game_state.h"

namespace {

constexpr double fan_speed = 131072.0;
constexpr double ring_speed = 98304.0;
constexpr double wide_burst_speed = 98304.0;
constexpr double straight_speed = 163840.0;
constexpr double narrow_burst_speed = 163840.0;

Fixed muzzle_x(const Enemy& e, int s) { return e.x + e.muzzle_dx[s]; }
Fixed muzzle_y(const Enemy& e, int s) { return e.y + e.muzzle_dy[s]; }

// From the enemy's top-left corner to the ship's.
double direct_aim(const Enemy& e) {
    return std::atan2(static_cast<double>(game.ship.y - e.y), static_cast<double>(game.ship.x - e.x));
}

// From the enemy's top-left corner to the point the muzzle offset away from the ship's.
double offset_aim(const Enemy& e, int s) {
    return std::atan2(static_cast<double>(e.muzzle_dy[s] - e.y + game.ship.y),
                      static_cast<double>(e.muzzle_dx[s] - e.x + game.ship.x));
}

void fire(const Enemy& e, int s, int image_index, double angle, double speed) {
    fire_enemy_bullet(muzzle_x(e, s), muzzle_y(e, s), image_index, angle, speed, e.damage[s]);
}

// A volley each time the timer has counted up to wait.
template <typename Volley>
int run_periodic(int enemy, int s, Volley volley) {
    Enemy& e = game.enemies[enemy];
    // The firing call counts too, so volleys are wait + 1 calls apart: a wait of 60 gives one
    // every 61. The test is for equality, so the timer must not start above wait.
    if (e.timer[s] == e.wait[s]) {
        volley(e);
        e.timer[s] = 0;
    } else {
        e.timer[s] += 1;
    }
    return 0;
}

// Wait, aim once, then a burst of shots every interval frames along that aim.
template <typename Shot>
int run_phased(int enemy, int s, Shot shot) {
    Enemy& e = game.enemies[enemy];
    if (e.phase[s] == 0) {
        e.timer[s] += 1;
        if (e.timer[s] > e.wait[s]) {
            e.phase[s] = 1;
            e.timer[s] = 0;
            e.angle = offset_aim(e, s);
        }
        return 0;
    }
    // No kind has an interval or burst below 1; such a slot is run as if it were 1.
    const int interval = std::max(1, e.interval[s]);
    const int burst_length = std::max(1, e.burst_length[s]);
    // For the boss's wait of 250, interval of 20 and length of 60, 251 waiting calls are followed
    // by shots at timer 0, 20 and 40, and the cycle repeats after 311 calls.
    if (e.timer[s] % interval == 0) shot(e, e.timer[s]);
    e.timer[s] += 1;
    if (e.timer[s] == burst_length) {
        e.phase[s] = 0;
        e.timer[s] = 0;
    }
    return 0;
}

}  // namespace

int fire_nothing(int, int) { return 0; }

int fire_aimed_fan(int enemy, int slot) {
    return run_periodic(enemy, slot, [slot](Enemy& e) {
        const int count = e.volley_count[slot];
        if (count <= 0) return;
        // A count of 3 gives a step of 30 degrees and shots at -30, 0 and +30 around the aim.
        const double step = (half_turn / count) * 0.5;
        double angle = direct_aim(e) - step;
        for (int k = 0; k < count; ++k) {
            fire(e, slot, 0, angle, fan_speed);
            angle += step;
        }
    });
}

int fire_ring(int enemy, int slot) {
    return run_periodic(enemy, slot, [slot](Enemy& e) {
        const int count = e.volley_count[slot];
        if (count <= 0) return;
        const double step = full_turn / count;
        // Five shots are 72 degrees apart, starting directly away from the aim, so the nearest
        // pass 36 degrees either side of it; an even count puts one on the aim.
        double angle = direct_aim(e) - half_turn;
        for (int k = 0; k < count; ++k) {
            fire(e, slot, 0, angle, ring_speed);
            angle += step;
        }
    });
}

int fire_accelerating_stream(int enemy, int slot) {
    return run_phased(enemy, slot, [slot](Enemy& e, int timer) {
        // Speed grows with the burst timer, 65536 at 0 and 98304 at 15, so later shots gain on
        // earlier ones.
        fire(e, slot, 0, e.angle, static_cast<double>(65536 + (timer * 32768) / 15));
    });
}

int fire_wide_burst(int enemy, int slot) {
    return run_phased(enemy, slot, [slot](Enemy& e, int) {
        const int steps = random_up_to(800) - 400;
        fire(e, slot, 0, e.angle + steps * spread_unit, wide_burst_speed);
    });
}

int fire_spiral_line(int enemy, int slot) {
    return run_periodic(enemy, slot, [slot](Enemy& e) {
        // The turn of 0.2 radians stays in e.angle from volley to volley. One volley shares the
        // angle at speeds 65536, 73536, 81536 and so on, which strings it out into a line.
        e.angle += 0.2;
        for (int k = 0; k < e.volley_count[slot]; ++k) {
            fire(e, slot, 0, e.angle, static_cast<double>(65536 + 8000 * k));
        }
    });
}

int fire_straight(int enemy, int slot) {
    return run_periodic(enemy, slot, [slot](Enemy& e) { fire(e, slot, 0, half_turn, straight_speed); });
}

int fire_narrow_burst(int enemy, int slot) {
    return run_phased(enemy, slot, [slot](Enemy& e, int) {
        const int steps = random_up_to(320) - 160;
        fire(e, slot, 1, e.angle + steps * spread_unit, narrow_burst_speed);
    });
}

const std::array<AttackHandler, 8> attack_patterns = {
    fire_nothing, fire_aimed_fan,  fire_ring,        fire_accelerating_stream,
    fire_wide_burst, fire_spiral_line, fire_straight, fire_narrow_burst,
};
