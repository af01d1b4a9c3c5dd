/*
 * Compares pixel rectangles of the ship, enemies, shots, bullets and wrecks, and records the
 * outcome in game. Enemies that are hit are not removed here: a pass sets state to Destroyed or
 * Crashed, and update_enemies acts on it later. Shots and bullets are freed on the spot by
 * clearing alive. All four passes rely on test_overlap through overlap.
 */
#include "collisions.h"

#include "effects.h"
#include "game_state.h"

namespace {

struct Rect {
    int x, y, w, h;
};

// Strict comparisons mean that spans which merely touch, or start at the same pixel, do not
// overlap: 10 to 15 against 15 to 20 is a miss.
bool spans_overlap(int a, int p, int b, int q) { return (b < a && a < b + q) || (a < b && b < a + p); }

bool overlap(const Rect& a, const Rect& b) { return test_overlap(a.x, a.y, a.w, a.h, b.x, b.y, b.w, b.h); }

// The ship's image less its margins: 13 left, 5 right, 5 top, 13 bottom.
Rect ship_hit_box() {
    // Both 18s are the two margins of that axis added, 13 + 5.
    return {to_pixels(game.ship.x) + 13, to_pixels(game.ship.y) + 5, game.ship_width - 18, game.ship_height - 18};
}

Rect enemy_rect(const Enemy& e) {
    return {to_pixels(e.x), to_pixels(e.y), game.enemy_widths[e.image], game.enemy_heights[e.image]};
}

// The spread shot hits without its top two rows and its bottom row.
Rect shot_rect(const PlayerShot& s) {
    if (s.image == 0) return {s.x, s.y + 2, game.shot_widths[0], game.shot_heights[0] - 3};
    return {s.x, s.y, game.shot_widths[s.image], game.shot_heights[s.image]};
}

Rect bullet_rect(const EnemyBullet& b) {
    return {to_pixels(b.x), to_pixels(b.y), game.bullet_widths[b.image], game.bullet_heights[b.image]};
}

}  // namespace

bool test_overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
    return spans_overlap(ax, aw, bx, bw) && spans_overlap(ay, ah, by, bh);
}

void hit_enemies_with_shots() {
    for (PlayerShot& shot : game.player_shots) {
        if (!shot.alive) continue;
        const Rect shot_box = shot_rect(shot);
        // Once it has hit, the shot still goes on through the rest of the table this frame.
        for (Enemy& e : game.enemies) {
            if (!e.alive || !overlap(enemy_rect(e), shot_box)) continue;
            e.hit_points -= shot.damage;
            shot.alive = 0;
            if (e.hit_points <= 0) {
                e.state = Destroyed;
            } else {
                spawn_effect(shot.x, shot.y, game.shot_widths[shot.image], game.shot_heights[shot.image], Spark);
            }
        }
    }
}

void hit_ship_with_enemies() {
    const Rect ship_box = ship_hit_box();
    for (Enemy& e : game.enemies) {
        // This replaces whatever state was there, Destroyed included, so the order of this pass
        // and hit_enemies_with_shots decides which flag stands.
        if (e.alive && overlap(enemy_rect(e), ship_box)) e.state = Crashed;
    }
}

void hit_ship_with_bullets() {
    const Rect ship_box = ship_hit_box();
    for (EnemyBullet& b : game.enemy_bullets) {
        if (!b.alive) continue;
        const Rect box = bullet_rect(b);
        if (!overlap(box, ship_box)) continue;
        spawn_effect(box.x, box.y, box.w, box.h, Spark);
        game.ship.life -= b.damage;
        b.alive = 0;
    }
}

void collect_wrecks() {
    const Rect ship_box = ship_hit_box();
    for (int i = 0; i < effect_slots; ++i) {
        const Effect& f = game.effects[i];
        if (!f.alive || f.type != Wreck || !overlap({f.x, f.y, f.w, f.h}, ship_box)) continue;
        start_sound(game.pickup_sound, 1, 1);
        game.ship.life += 10;
        add_score(100);
        // Clearing the slot at once means each wreck pays out its 10 life and 100 points a single
        // time.
        clear_effect(i);
    }
}
