/*
 * Plays the closing scene: the ship flies off to the right, then the end text pulses and music
 * starts. reset_ending must run first, as update_ending times everything by ending_frame from 0.
 * Input returns to the title once the text has been shown.
 */
#include "ending.h"

#include "game_state.h"
#include "status_display.h"
#include "ship.h"
#include "stars.h"
#include "title.h"

namespace {

constexpr int text_from_frame = 81;
constexpr int music_frame = 450;
constexpr int fly_speed = 8;
// The ship stops once it is well past the right edge, so its Fixed x cannot overflow
// however long the ending waits.
constexpr int fly_until_x = 400;

void step_text_brightness() {
    int b = game.end_text_brightness + game.end_text_step;
    game.end_text_brightness = b;
    if (b >= 255) {
        // At the top a step of 1 becomes -2 and a step of 2 becomes -3, which the limits below cut
        // to -2. At 127 a step of -2 becomes 3, cut to 2. The text therefore climbs from 0 by 1,
        // then swings between 255 and 127 by 2.
        game.end_text_step = -1 - game.end_text_step;
        game.end_text_brightness = 255;
    } else if (b <= 127 && game.end_text_step <= -2) {
        game.end_text_step = 1 - game.end_text_step;
        game.end_text_brightness = 127;
    }
    if (game.end_text_step >= 3) game.end_text_step = 2;
    if (game.end_text_step <= -3) game.end_text_step = -2;
}

}  // namespace

int reset_ending() {
    game.ship.pose = 0;
    game.ending_frame = 0;
    game.end_text_shown = 0;
    game.end_text_brightness = 0;
    game.end_text_step = 1;
    return 1;
}

int update_ending() {
    draw_stars();
    move_stars();
    draw_scores();
    draw_ship();
    if (game.ending_frame == 0) start_sound(game.boost_sound, 1, 1);
    if (to_pixels(game.ship.x) < fly_until_x) game.ship.x += to_fixed(fly_speed);

    if (game.ending_frame >= text_from_frame) {
        step_text_brightness();
        const int b = game.end_text_brightness;
        print_text_with_font(8, 96, "T H E  E N D", make_color(b, b, b), game.end_font, 0, 0);
        game.end_text_shown = 1;
    }
    if (game.ending_frame == music_frame) {
        halt_music();
        play_music_file("SaveData\\FF6_3-16.MID", 3);
    }
    if (check_any_input(7) != 0 && game.end_text_shown == 1) {
        halt_music();
        return_to_title();
        wait_milliseconds(100);
    }
    ++game.ending_frame;
    return 1;
}
