/*
 * Holds the starting values of each enemy kind and manages the game.enemies slots from entry to
 * removal. A caller stores kind in a free slot and then calls init_enemy, which copies that kind's
 * parameters and marks the slot alive; spawn_enemy does both, or nothing when the table is full.
 * crash_enemy costs the ship life and destroy_enemy adds score; both leave an effect behind and
 * clear the slot.
 */
#include "enemies.h"

#include "effects.h"
#include "game_state.h"

namespace {

// One kind's starting values; offsets in whole pixels.
struct KindParameters {
    // vx and vy are whole pixels per frame, converted by update_enemies as it moves the enemy.
    int vx, vy, image, hit_points, score_value;
    // Element 0 or 1 of each pair belongs to the attack slot of that number.
    SlotPair pattern, muzzle_dx, muzzle_dy, damage, wait, burst_length, interval, volley_count;
};

constexpr KindParameters dart_parameters{-3, 0, 1, 1, 100,
                                         {None, None}, {13, 0}, {17, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
constexpr KindParameters bouncer_parameters{-4, 0, 2, 2, 150,
                                            {AimedFan, None}, {0, 0}, {5, 0}, {10, 0}, {60, 0}, {60, 0}, {2, 0},
                                            {3, 0}};
constexpr KindParameters ambusher_parameters{0, 0, 3, 10, 500,
                                             {Ring, None}, {7, 0}, {21, 0}, {10, 0}, {45, 0}, {0, 0}, {0, 0},
                                             {5, 0}};
// Slot 0 fires aimed bursts at 100 damage a shot while slot 1 sends rings of 20 at 25 damage, each
// on its own timer.
constexpr KindParameters boss_parameters{0, -3, 4, 500, 10000,
                                         {NarrowBurst, Ring}, {0, 22}, {20, 68}, {100, 25}, {250, 25}, {60, 0},
                                         {20, 0}, {10, 20}};
constexpr KindParameters gunner_parameters{-3, 0, 1, 1, 100,
                                           {Straight, None}, {13, 0}, {17, 0}, {10, 0}, {60, 0}, {60, 0}, {5, 0},
                                           {1, 0}};

const KindParameters* parameters_of(int kind) {
    switch (kind) {
        case Dart: return &dart_parameters;
        case Bouncer: return &bouncer_parameters;
        case Ambusher: return &ambusher_parameters;
        case Boss: return &boss_parameters;
        case Gunner: return &gunner_parameters;
        default: return nullptr;
    }
}

SlotPair to_fixed_pair(SlotPair pixels) { return {to_fixed(pixels[0]), to_fixed(pixels[1])}; }

}  // namespace

int find_free_enemy() {
    for (int i = 0; i < enemy_slots; ++i) {
        if (!game.enemies[i].alive) return i;
    }
    return free_slot_none;
}

void spawn_enemy(int kind, int x, int y, int parameter) {
    int slot = find_free_enemy();
    if (slot == free_slot_none) return;
    game.enemies[slot].kind = kind;
    init_enemy(slot, x, y, parameter);
}

void init_enemy(int slot, int x, int y, int parameter) {
    Enemy& e = game.enemies[slot];
    e.x = to_fixed(x);
    e.y = to_fixed(y);
    // The kind must already be stored in the slot, as it picks the parameters. timer and phase are
    // not set here, so an enemy starts with what the slot holds; clear_enemy is what resets them.
    if (const KindParameters* p = parameters_of(e.kind)) {
        e.vx = p->vx;
        e.vy = p->vy;
        e.image = p->image;
        e.hit_points = p->hit_points;
        e.score_value = p->score_value;
        e.pattern = p->pattern;
        e.muzzle_dx = to_fixed_pair(p->muzzle_dx);
        e.muzzle_dy = to_fixed_pair(p->muzzle_dy);
        e.damage = p->damage;
        e.wait = p->wait;
        e.burst_length = p->burst_length;
        e.interval = p->interval;
        e.volley_count = p->volley_count;
        if (e.kind == Bouncer) e.vy = parameter;
        if (e.kind == Ambusher) {
            // Enters from below with parameter 0, else from above, whatever y was asked for.
            if (parameter == 0) {
                e.y = to_fixed(240);
                e.vy = -3;
            } else {
                // One picture height above the top edge, so it starts just out of sight; the
                // picture must have been measured by then.
                e.y = to_fixed(-game.enemy_heights[3]);
                e.vy = 3;
            }
        }
        e.angle = half_turn;
        e.state = 0;
    }
    e.alive = 1;
}

void clear_enemy(int slot) { game.enemies[slot] = Enemy{}; }

void draw_enemies() {
    for (const Enemy& e : game.enemies) {
        if (e.alive) draw_image(to_pixels(e.x), to_pixels(e.y), game.enemy_images[e.image], 1);
    }
}

int count_enemies_of_kind(int kind) {
    int count = 0;
    for (const Enemy& e : game.enemies) {
        if (e.alive && e.kind == kind) ++count;
    }
    return count;
}

void crash_enemy(int slot) {
    const Enemy& e = game.enemies[slot];
    spawn_effect(to_pixels(e.x), to_pixels(e.y), game.enemy_widths[e.image], game.enemy_heights[e.image], Crash);
    game.ship.life -= 50;
    clear_enemy(slot);
}

void destroy_enemy(int slot) {
    // e refers into the table, so the effect and the score must be taken from it before
    // clear_enemy wipes the slot.
    const Enemy& e = game.enemies[slot];
    // A Wreck can be collected by the ship in collect_wrecks; the Crash effect cannot.
    spawn_effect(to_pixels(e.x), to_pixels(e.y), game.enemy_widths[e.image], game.enemy_heights[e.image], Wreck);
    add_score(e.score_value);
    clear_enemy(slot);
}
