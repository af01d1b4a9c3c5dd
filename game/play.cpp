/*
 * Runs one frame of the play scene per update_play call. The stars, scores and life bar are drawn
 * first, then play_state selects the live game, the pause picture or the game-over sequence.
 * Death, the pause key and Escape are checked after that, so a change made there shows from the
 * next frame on. start_play must come before a round, since it empties the tables and resets the
 * counters that these handlers read.
 */
#include "play.h"

#include "collisions.h"
#include "effects.h"
#include "enemies.h"
#include "enemy_behaviour.h"
#include "enemy_bullets.h"
#include "game_state.h"
#include "gamelib.h"
#include "key_codes.h"
#include "player_shots.h"
#include "ship.h"
#include "stage.h"
#include "stars.h"
#include "status_display.h"
#include "title.h"

namespace {

// The order decides what is drawn over what and the order of the random draws.
void play_one_frame() {
    move_stars();
    // Uses the base_speed left by the previous frame's fire_player_shots, so the missile slowdown
    // reaches the ship one frame after the key.
    move_ship();
    draw_ship();
    // Shots start from the position the ship has just moved to, and the next call already moves
    // and draws them in this same frame.
    fire_player_shots();
    update_player_shots();
    run_stage_script();
    update_effects();
    update_enemies();
    draw_enemies();
    update_enemy_bullets();
    hit_enemies_with_shots();
    hit_ship_with_enemies();
    hit_ship_with_bullets();
    collect_wrecks();
}

void paused_frame() {
    draw_enemies();
    // The stage script is not run here, so stage_frame stands still and the timeline resumes where
    // it stopped.
    print_text(120, 64, "PAUSE", game.white, 0);
}

void game_over_frame() {
    move_stars();
    draw_enemies();
    // Frames 0 to 15 show the explosion; frames 16 to 31 show neither ship nor banner.
    if (game.game_over_frame < explosion_frame_count) {
        draw_image(to_pixels(game.ship.x), to_pixels(game.ship.y), game.explosion_frames[game.game_over_frame], 1);
    }
    if (game.game_over_frame >= 32) {
        draw_image(game.banner_x, game.banner_y, game.game_over_image, 1);
        // Climbing 5 pixels a frame from 240, the banner reaches 80 after 32 frames, and the frame
        // after that takes the else branch.
        if (game.banner_y > 80) {
            game.banner_y -= 5;
        } else {
            wait_milliseconds(2500);
            return_to_title();
        }
    }
    game.game_over_frame += 1;
}

void start_game_over() {
    start_sound(game.explosion_sound, 1, 1);
    halt_music();
    halt_sound(game.warning_sound);
    // No bullet pass runs during game over, so the bullets are dropped here; the enemies stay
    // because game_over_frame still draws them.
    for (EnemyBullet& bullet : game.enemy_bullets) bullet.alive = 0;
    game.game_over_frame = 0;
    game.play_state = GameOver;
}

void toggle_pause_on_enter() {
    if (is_key_down(key_enter) == 1) {
        if (game.enter_latch == 0) {
            if (game.paused == 0) {
                game.saved_play_state = game.play_state;
                game.play_state = Paused;
                game.paused = 1;
            } else {
                game.play_state = game.saved_play_state;
                game.paused = 0;
            }
            game.enter_latch = 1;
        }
    } else {
        game.enter_latch = 0;
    }
}

}  // namespace

int start_play() {
    // Only the flag is reset here; the music itself starts on the first update_play.
    game.stage_music_started = 0;
    game.ship.x = to_fixed(10);
    game.ship.y = to_fixed(120);
    for (int i = 0; i < player_shot_slots; ++i) clear_player_shot(i);
    for (int i = 0; i < effect_slots; ++i) clear_effect(i);
    for (int i = 0; i < enemy_slots; ++i) clear_enemy(i);
    for (int i = 0; i < enemy_bullet_slots; ++i) clear_enemy_bullet(i);
    game.score = 0;
    game.play_state = Playing;
    game.stage_frame = 0;
    game.enter_latch = 0;
    game.paused = 0;
    game.game_over_frame = 0;
    game.banner_x = 10;
    // Just below the 240-line screen, where the game-over banner begins its climb.
    game.banner_y = 240;
    game.ship.life = 1500;
    game.base_speed = 3;
    game.fire_latch = 1;  // a fire key held from the title must be released first
    return 1;
}

int update_play() {
    draw_stars();
    if (game.stage_music_started == 0) {
        play_music_file("SaveData\\KONTYU.mid", 3);
        game.stage_music_started = 1;
    }
    draw_scores();
    draw_life_bar();

    switch (game.play_state) {
        case Playing: play_one_frame(); break;
        case Paused: paused_frame(); break;
        case GameOver: game_over_frame(); break;
        default: break;
    }

    // After the collision passes, so a wreck collected this frame can still save the ship.
    if (game.ship.life <= 0 && game.play_state != GameOver) start_game_over();

    toggle_pause_on_enter();

    // Tested in every play state, so Escape also leaves a paused game or the game-over sequence.
    if (is_key_down(key_escape) == 1) {
        halt_music();
        halt_sound(game.warning_sound);
        wait_milliseconds(1500);
        return_to_title();
    }
    return 1;
}
