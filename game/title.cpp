/*
 * Runs the title scene one frame at a time, with its whole state kept in game. reset_title parks
 * the ship and logo off the left edge, the intro slides them in, and menu_shown then hands the
 * following frames to the menu, where the ship serves as the cursor. Selection 1 is START at row
 * 172 and 0 is END at row 212.
 */
#include "title.h"

#include "controls.h"
#include "game_state.h"
#include "gamelib.h"
#include "key_codes.h"
#include "play.h"
#include "ship.h"
#include "stars.h"
#include "status_display.h"

namespace {

// With two entries a move in either direction is the same toggle, so up and down share this.
void move_selection() {
    start_sound(game.cursor_sound, 0, 1);
    game.ship.x = to_fixed(92);
    if (game.menu_selection == 1) {
        game.ship.y = to_fixed(212);
        game.menu_selection = 0;
    } else {
        game.ship.y = to_fixed(172);
        game.menu_selection = 1;
    }
    game.menu_cooldown = 0;
}

void run_intro() {
    game.ship.x += to_fixed(5);
    game.logo_x += 5;
    if ((read_joypad_bits(1) & pad_button_1) != 0) {
        // 72 is already past the limit below, so the intro ends in this same frame. Logo x = 0 is
        // also where 72 unskipped steps of 5 from -360 arrive.
        game.title_timer = 72;
        game.logo_x = 0;
        wait_milliseconds(100);
    }
    game.title_timer += 1;
    if (game.title_timer > 71) {
        wait_milliseconds(50);
        game.ship.x = to_fixed(92);
        game.ship.y = to_fixed(172);
        game.menu_shown = 1;
    }
}

// True when the menu confirmed an entry; the frame ends there.
bool run_menu() {
    print_text(120, 180, " START ", game.white, 0);
    print_text(120, 220, "  END  ", game.white, 0);
    if (up_held() && game.menu_cooldown > 5) move_selection();
    // If both directions are held, the first move has zeroed the cooldown and this one does
    // nothing.
    if (down_held() && game.menu_cooldown > 5) move_selection();
    draw_ship();  // the cursor at its new row this same frame
    if (confirm_held()) {
        if (game.menu_selection == 1) {
            start_sound(game.confirm_sound, 0, 1);
            start_play();
            game.scene = Play;
        } else {
            game.quit_requested = 1;
        }
        return true;
    }
    // Past 5 the counter only has to stay past 5, so it never overflows.
    game.menu_cooldown = game.menu_cooldown == 32767 ? 10001 : game.menu_cooldown + 1;
    return false;
}

}  // namespace

int reset_title() {
    game.ship.pose = 0;
    game.title_timer = 0;
    game.menu_shown = 0;
    game.menu_cooldown = 0;
    game.ship.x = to_fixed(-40);
    game.ship.y = to_fixed(88);
    game.logo_x = -360;
    game.logo_y = 64;
    game.menu_selection = 1;
    return 1;
}

void return_to_title() {
    reset_title();
    game.scene = Title;
}

int update_title() {
    draw_stars();
    move_stars();
    draw_scores();
    draw_ship();
    draw_image(game.logo_x, game.logo_y, game.title_image, 1);

    if (game.menu_shown == 0) {
        run_intro();
    } else if (game.menu_shown == 1) {
        // A confirmed entry skips the Escape check for this frame.
        if (run_menu()) return 1;
    }

    if (is_key_down(key_escape) == 1) game.quit_requested = 1;
    return 1;
}
