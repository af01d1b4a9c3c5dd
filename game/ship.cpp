/*
 * Moves the ship by the held keys, chooses its pose and keeps it on the 320 by 240 screen. The
 * speed is base_speed, which the shot code sets, plus a bonus that shrinks the longer the boost
 * key is held.
 */
#include "ship.h"

#include "controls.h"
#include "game_state.h"
#include "gamelib.h"

namespace {

// The boost is a burst: 4 extra pixels on its first frame, fading to none over 100 frames.
int boost_bonus() {
    if (!boost_held()) {
        game.boost_frames = 0;
        return 0;
    }
    game.boost_frames += 1;
    if (game.boost_frames > 100) {
        game.boost_frames = 100;
    } else if (game.boost_frames == 1) {
        start_sound(game.boost_sound, 1, 1);
    }
    // Integer division lowers the bonus in steps: 4 for frames 1 to 24, 3 from 25, 2 from 50, 1
    // from 75 and 0 at 100.
    return 4 - game.boost_frames / 25;
}

}  // namespace

void move_ship() {
    int speed = game.base_speed;
    Ship& ship = game.ship;
    ship.pose = 0;
    int step = speed + boost_bonus();
    Fixed delta = to_fixed(step);

    // Left and right together cancel out, whereas up wins over down.
    if (right_held()) ship.x += delta;
    if (left_held()) ship.x -= delta;
    if (up_held()) {
        ship.y -= delta;
        ship.pose = 1;
    } else if (down_held()) {
        ship.y += delta;
        ship.pose = 2;
    }

    if (ship.y < 0) ship.y = 0;
    if (to_pixels(ship.y) > 240 - game.ship_height) ship.y = to_fixed(240 - game.ship_height);
    if (ship.x < 0) ship.x = 0;
    if (to_pixels(ship.x) > 320 - game.ship_width) ship.x = to_fixed(320 - game.ship_width);
}

void draw_ship() {
    draw_image(to_pixels(game.ship.x), to_pixels(game.ship.y), game.ship_images[game.ship.pose], 1);
}
