/*
 * Prints the score figures and paints the life bar, green over red, from the values in game.
 */
#include "status_display.h"

#include "game_state.h"
#include "gamelib.h"

void draw_scores() {
    print_text(120, 0, "HISCORE", game.white, 0);
    print_text(240, 0, "SCORE", game.white, 0);
    print_formatted_text(120, 16, game.white, "%d", game.hiscore);
    print_formatted_text(240, 16, game.white, "%d", game.score);
}

void draw_life_bar() {
    print_text(20, 0, "LIFE", game.white, 0);
    if (game.ship.life < 0) game.ship.life = 0;
    draw_rectangle(20, 20, 100, 24, make_color(255, 0, 0), 1);
    // A life of 750 gives 40, ending the green at x = 60; 1500 covers the red's 80 pixels.
    int length = static_cast<int>(game.ship.life / 1500.0 * 80.0);
    draw_rectangle(20, 20, 20 + length, 24, make_color(0, 255, 0), 1);
}
