/*
 * Runs the scene after the boss falls. start_boss_defeat resets the counters and remembers the
 * boss's slot; update_boss_defeat, called each frame, removes the boss when effect slot 20 is
 * alive, then lets the blasts and the shock wave play while defeat_frame counts up. That counter
 * drives run_tally, which turns remaining life into score, and a life of 0 opens the ending.
 */
#include "boss_defeat.h"

#include "effects.h"
#include "ending.h"
#include "game_state.h"
#include "key_codes.h"
#include "ship.h"
#include "shock_wave.h"
#include "stars.h"
#include "status_display.h"
#include "title.h"

namespace {

// The Boss's death leaves blasts in effect slots 0 to 998; slot 20 still alive means the
// Boss has not been removed yet.
constexpr int removal_effect = 20;

void remove_boss() {
    Enemy& boss = game.enemies[game.boss_slot];
    game.effects[removal_effect].alive = 0;
    // The slot keeps its position and image, which the shock wave below still needs.
    boss.alive = 0;
    halt_sound(game.explosion_sound);
    spawn_shock_wave(game.enemy_widths[boss.image] / 2 + to_pixels(boss.x),
                     game.enemy_heights[boss.image] / 2 + to_pixels(boss.y));
    ++game.defeat_frame;
}

void run_tally(int count) {
    int& life = game.ship.life;
    if (count >= 10 && count <= 29) {
        add_score(500);
    } else if (count == 35) {
        // Leaves enough frames for the drain that starts at 60: a life of 95 gives an end of 109,
        // and uses 9 steps of 10 and 5 of 1, 14 of the 49 frames.
        game.tally_end = life > 10 ? life / 10 + 100 : 120;
    } else if (count >= 60 && count < game.tally_end) {
        if (life > 10) {
            // Tens stop while at least 1 is left, so the single steps land exactly on the 0 that
            // update_boss_defeat tests for.
            life -= 10;
            add_score(200);
        } else if (life > 0) {
            life -= 1;
            add_score(20);
        }
    }
}

}  // namespace

int start_boss_defeat(int slot) {
    halt_music();
    game.defeat_frame = 0;
    game.tally_end = 0;
    game.boss_slot = slot;
    game.base_speed = 3;
    return 1;
}

int update_boss_defeat() {
    set_blend_mode(0, 255);
    draw_stars();
    move_stars();
    draw_life_bar();
    draw_scores();

    const Enemy& boss = game.enemies[game.boss_slot];
    if (boss.alive) draw_image(to_pixels(boss.x), to_pixels(boss.y), game.enemy_images[boss.image], 1);

    move_ship();
    draw_ship();

    if (game.effects[removal_effect].alive) {
        remove_boss();
    } else {
        update_effects();
    }

    if (game.defeat_frame > 0) {
        update_shock_waves();
        ++game.defeat_frame;
    }
    set_blend_mode(0, 255);

    run_tally(game.defeat_frame);

    if (game.ship.life == 0) {
        reset_ending();
        game.scene = Ending;
    }
    if (is_key_down(key_escape) == 1) {
        halt_music();
        wait_milliseconds(500);
        return_to_title();
    }
    return 1;
}
