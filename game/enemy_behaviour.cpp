#include "enemy_behaviour.h"

#include <cmath>

#include "attack_patterns.h"
#include "boss_defeat.h"
#include "effects.h"
#include "enemies.h"
#include "game_state.h"
#include "random.h"

namespace {

// Hands a collision flag to the table's own removal; true when the enemy was removed.
bool settle_flag(int i) {
    switch (game.enemies[i].state) {
        case Crashed: crash_enemy(i); return true;
        case Destroyed: destroy_enemy(i); return true;
        default: return false;
    }
}

void update_dart(int i) {
    Enemy& e = game.enemies[i];
    if (e.state == 0 && to_pixels(e.x) < 160) {
        const int cx = to_pixels(e.x) + game.enemy_widths[e.image] / 2;
        const int cy = to_pixels(e.y) + game.enemy_heights[e.image] / 2;
        const int ship_cx = to_pixels(game.ship.x) + game.ship_width / 2;
        const int ship_cy = to_pixels(game.ship.y) + game.ship_height / 2;
        const int dx = ship_cx - cx;
        const int dy = ship_cy - cy;
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        if (d > 0.0) {
            e.vx = static_cast<int>((dx / d) * 8);
            e.vy = static_cast<int>((dy / d) * 8);
        } else {
            // Right on the ship's centre there is no direction: carry on left at full speed.
            e.vx = -8;
            e.vy = 0;
        }
        e.state = 1;
        return;
    }
    settle_flag(i);
}

// Returns false when the enemy was handed over and its update ends here.
bool update_bouncer(int i) {
    if (settle_flag(i)) return false;
    Enemy& e = game.enemies[i];
    if (to_pixels(e.y) <= 16) {
        e.y = to_fixed(16);
        e.vy = 4;
    }
    if (to_pixels(e.y) >= 200) {
        e.y = to_fixed(200);
        e.vy = -4;
    }
    return true;
}

void update_ambusher(int i) {
    Enemy& e = game.enemies[i];
    const int y = to_pixels(e.y);
    const int h = game.enemy_heights[e.image];
    const int ship_y = to_pixels(game.ship.y);
    const bool beyond_far_edge = (e.vy > 0 && y > 240) || (e.vy < 0 && y < -h);
    switch (e.state) {
        case 0:
        case 1:
            if (beyond_far_edge) {
                e.vy = -e.vy;
                e.state += 1;
            }
            break;
        case 2:
            // Level with the ship's hit box, by the strict overlap rule on the vertical axis.
            if ((ship_y + 5 < y && y < ship_y + game.ship_height - 13) || (y < ship_y + 5 && ship_y + 5 < y + h)) {
                e.vx = -8;
                e.vy = 0;
                e.state = 3;
            }
            break;
        default: settle_flag(i); break;
    }
}

void release_from_boss(int boss) {
    const int r = next_rand() % 1000;
    if (r == 998 || r == 999) {
        const int slot = find_free_enemy();
        if (slot == free_slot_none) return;
        game.enemies[slot].kind = Dart;
        const int y = next_rand() % 210;
        init_enemy(slot, 320, y, 0);
    } else if (r == 3) {
        if (count_enemies_of_kind(Ambusher) != 0) return;
        const int slot = find_free_enemy();
        if (slot == free_slot_none) return;
        game.enemies[slot].kind = Ambusher;
        const int parameter = next_rand() % 2;
        const int x = next_rand() % 100 + 50;
        init_enemy(slot, x, 0, parameter);
    } else if (r == 0 || r == 1) {
        const int slot = find_free_enemy();
        if (slot == free_slot_none) return;
        const Enemy& b = game.enemies[boss];
        const int x = to_pixels(b.x) + to_pixels(b.muzzle_dx[0]);
        const int y = to_pixels(b.y) + to_pixels(b.muzzle_dy[0]);
        game.enemies[slot].kind = r == 1 ? Dart : Bouncer;
        init_enemy(slot, x, y, 0);
    }
}

// Fills effect slots 0 to 998 with blasts over the boss's picture; slot 999 ends free.
void blow_up_boss(int boss) {
    const Enemy& b = game.enemies[boss];
    // A picture that failed to load has size 0: still blast, from its corner.
    const int w = game.enemy_widths[b.image] > 0 ? game.enemy_widths[b.image] : 1;
    const int h = game.enemy_heights[b.image] > 0 ? game.enemy_heights[b.image] : 1;
    for (int j = 0; j < effect_slots; ++j) {
        clear_effect(j);
        const int ry = next_rand() % h;
        const int rx = next_rand() % w;
        spawn_effect(to_pixels(b.x) + rx - 32, to_pixels(b.y) + ry - 32, 32, 32, BossBlast);
        game.effects[j].alive = 0;
    }
}

void update_boss(int i) {
    Enemy& e = game.enemies[i];
    if (to_pixels(e.x) >= 180) {
        // Sliding in: left at 3 pixels a frame, at the height it was spawned.
        e.x -= to_fixed(3);
        e.y -= to_fixed(e.vy);
    } else {
        const int y = to_pixels(e.y);
        if (y <= 0) {
            e.y = 0;
            e.vy = 3;
        }
        if (to_pixels(e.y) >= 120) {
            e.y = to_fixed(120);
            e.vy = -3;
        }
        if (to_pixels(e.y) >= 90 && e.vy == 3) e.vy = 2;
        if (to_pixels(e.y) <= 30 && e.vy == -3) e.vy = -2;
    }

    release_from_boss(i);

    if (e.state == Crashed) {
        start_sound(game.explosion_sound, 1, 1);
        game.ship.life -= 1;
        const int k = next_rand() % 10;
        e.state = 0;
        game.ship.x -= to_fixed(k);
    } else if (e.state == Destroyed) {
        blow_up_boss(i);
        start_boss_defeat(i);
        game.scene = BossDefeated;
    }
}

bool far_outside(const Enemy& e) {
    const int x = to_pixels(e.x);
    const int y = to_pixels(e.y);
    return x <= -64 || x >= 480 || y <= -64 || y >= 320;
}

}  // namespace

void update_enemies() {
    for (int i = 0; i < enemy_slots; ++i) {
        Enemy& e = game.enemies[i];
        if (!e.alive) continue;
        e.x += to_fixed(e.vx);
        e.y += to_fixed(e.vy);

        switch (e.kind) {
            case Dart: update_dart(i); break;
            case Bouncer:
                if (!update_bouncer(i)) continue;
                break;
            case Ambusher: update_ambusher(i); break;
            case Boss: update_boss(i); break;
            // No movement of its own, but its collision flags count as a Dart's do.
            case Gunner: settle_flag(i); break;
            default: break;
        }

        if (e.image != 0 && far_outside(e)) clear_enemy(i);
        attack_patterns[e.pattern[0]](i, 0);
        attack_patterns[e.pattern[1]](i, 1);
    }
}
