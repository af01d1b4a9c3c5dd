/*
 * Drifts a fixed set of coloured pixels leftwards, giving each a new height, speed and colour when
 * it wraps to the right edge. reset_star leaves x to its callers, so it serves both the initial
 * scatter and the wrap.
 */
#include "stars.h"

#include "game_state.h"
#include "gamelib.h"
#include "random.h"

void reset_star(int i) {
    Star& star = game.stars[i];
    star.y = next_rand() % 240;
    star.dx = -1 - next_rand() % 2;
    star.dy = 0;
    // Channels are drawn blue first; slow stars are the dimmer ones.
    int blue, green, red;
    if (star.dx == -1) {
        blue = next_rand() % 80;
        green = next_rand() % 80;
        red = next_rand() % 80;
    } else {
        blue = next_rand() % 120 + 20;
        green = next_rand() % 120 + 20;
        red = next_rand() % 120 + 20;
    }
    star.colour = make_color(red, green, blue);
}

void init_stars() {
    for (int i = 0; i < star_slots; ++i) {
        game.stars[i].x = next_rand() % 320;
        reset_star(i);
    }
}

void move_stars() {
    for (int i = 0; i < star_slots; ++i) {
        Star& star = game.stars[i];
        star.x += star.dx;
        star.y += star.dy;
        // A star at x = 1 with dx = -2 lands on -1, so equality with 0 would miss it.
        if (star.x <= 0) {
            star.x = 320;
            reset_star(i);
        }
    }
}

void draw_stars() {
    for (const Star& star : game.stars) plot_pixel(star.x, star.y, star.colour);
}
