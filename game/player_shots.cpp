/*
 * Fires, steers and draws the player's shots, which share one table. fire_player_shots turns held
 * keys into filled slots: four shots per press of the fire key, and a missile every tenth frame
 * while its key is down. update_player_shots then moves whatever is alive, frees what has left the
 * screen sideways and draws the rest.
 */
#include "player_shots.h"

#include "controls.h"
#include "game_state.h"
#include "gamelib.h"

namespace {

// Returns the lowest free slot, or -1 for a full table, not free_slot_none as the enemy search
// does.
int find_free_shot() {
    for (int i = 0; i < player_shot_slots; ++i) {
        if (game.player_shots[i].alive == 0) return i;
    }
    return -1;
}

// An offset from the position centred on the ship, and a velocity per frame, both in whole pixels.
struct VolleyShot {
    int dx, dy, vx, vy;
};
// Two forward, fanning slightly; two backward, fanning more steeply.
constexpr VolleyShot volley[4] = {
    {0, 5, 6, 1},
    {0, -13, 6, -1},
    {-5, 5, -6, 3},
    {-5, -13, -6, -3},
};

void fire_volley() {
    for (const VolleyShot& v : volley) {
        // Searched again for each shot, because the one before has just claimed its slot by
        // setting alive. With two slots left, the forward pair is fired and the backward pair is
        // dropped.
        int slot = find_free_shot();
        if (slot < 0) continue;
        clear_player_shot(slot);
        int ship_w = 0, ship_h = 0, shot_w = 0, shot_h = 0;
        get_image_size(game.ship_images[0], &ship_w, &ship_h);
        get_image_size(game.shot_images[0], &shot_w, &shot_h);
        // Centres one image on the other: a ship 32 pixels wide and a shot 8 wide would give an
        // offset of (32 - 8) / 2 = 12.
        int cx = (ship_w - shot_w) / 2 + to_pixels(game.ship.x);
        int cy = (ship_h - shot_h) / 2 + to_pixels(game.ship.y);
        PlayerShot& shot = game.player_shots[slot];
        shot.x = cx + v.dx;
        shot.y = cy + v.dy;
        shot.vx = v.vx;
        shot.vy = v.vy;
        shot.kind = Spread;
        shot.image = 0;
        shot.damage = 1;
        shot.age = 0;
        shot.alive = 1;
        start_sound(game.shoot_sound, 1, 1);
    }
}

void launch_missile(int slot) {
    int ship_w = 0, ship_h = 0, missile_w = 0, missile_h = 0;
    get_image_size(game.ship_images[0], &ship_w, &ship_h);
    get_image_size(game.shot_images[1], &missile_w, &missile_h);
    clear_player_shot(slot);
    PlayerShot& shot = game.player_shots[slot];
    shot.x = (ship_w - missile_w) / 2 + to_pixels(game.ship.x) + 10;
    shot.y = (ship_h - missile_h) / 2 + to_pixels(game.ship.y);
    shot.vx = 0;
    shot.vy = 1;
    shot.kind = Missile;
    shot.image = 1;
    shot.damage = 5;
    shot.age = 0;
    shot.alive = 1;
    start_sound(game.missile_sound, 1, 1);
}

// A missile sinks, hangs, then accelerates to the right.
void steer_missile(PlayerShot& shot) {
    // vy is 1 from launch, so ages 0 to 12 sink the missile 13 pixels in all; it then hangs until
    // age 22.
    if (shot.age > 12) shot.vy = 0;
    if (shot.age < 16) shot.vx = 0;
    // Age grows by one per call, so each case is met once and vx holds in between: 1 at ages 22
    // and 23, 2 from 24 to 26, and so on up to 7 from 39 onwards.
    switch (shot.age) {
        case 22: shot.vx = 1; break;
        case 24: shot.vx = 2; break;
        case 27: shot.vx = 3; break;
        case 30: shot.vx = 4; break;
        case 33: shot.vx = 5; break;
        case 36: shot.vx = 6; break;
        case 39: shot.vx = 7; break;
        default: break;
    }
    shot.age += 1;
}

}  // namespace

void clear_player_shot(int index) { game.player_shots[index] = PlayerShot{}; }

void fire_player_shots() {
    // Restored on every call, so the slowdown set at the end lasts only while the missile key is
    // held.
    game.base_speed = 3;

    if (fire_held()) {
        if (game.fire_latch == 0) fire_volley();
        game.fire_latch = 1;  // the press is spent even when the table was full
    } else {
        game.fire_latch = 0;
    }

    if (!missile_held()) {
        // Releasing the key ends the wait, so a new press launches at once.
        game.missile_cooldown = 0;
        return;
    }
    if (game.missile_cooldown == 0) {
        int slot = find_free_shot();
        if (slot >= 0) launch_missile(slot);
    }
    // Advances even when no slot was free, so the next attempt still comes ten frames after this
    // one.
    game.missile_cooldown += 1;
    if (game.missile_cooldown == 10) game.missile_cooldown = 0;
    game.base_speed = 1;
}

void update_player_shots() {
    for (int i = 0; i < player_shot_slots; ++i) {
        PlayerShot& shot = game.player_shots[i];
        if (shot.alive == 0) continue;
        if (shot.kind == Missile) steer_missile(shot);
        shot.x += shot.vx;
        shot.y += shot.vy;
        // Only x is tested: a shot off the top or bottom stays until it leaves sideways.
        if (shot.x > 320 || shot.x < -game.shot_widths[shot.kind]) clear_player_shot(i);
        // shot refers to the table entry itself, so one cleared just above reads alive as 0 and is
        // not drawn.
        if (shot.alive != 0) draw_image(shot.x, shot.y, game.shot_images[shot.image], 1);
    }
}
