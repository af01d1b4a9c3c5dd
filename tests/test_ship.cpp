// The ship: controls, poses, the fading boost and the clamp to the screen.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "game_fixture.h"
#include "key_codes.h"
#include "ship.h"

namespace {

// Checks move_ship on its own: each test sets position, speed and held controls, makes one call
// and reads the result. The movement of a frame is the base speed plus whatever boost is left,
// applied along the held directions and then clamped to the screen. boost_frames carries over
// between calls and counts how long the boost has been held, so a test that wants a fresh boost
// sets it to 0 or makes a call with the boost released.
class ShipTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game.base_speed = 3;
    }
    // Replaces everything held before, pad bits included, since leaving the pad argument out sets
    // them to 0. It runs no update: the ship learns of the change at the next move_ship.
    void hold(std::initializer_list<int> keys, int pad = 0) {
        headless::release_all_keys();
        for (int key : keys) headless::set_key(key, true);
        headless::set_pad_bits(pad);
    }
    void place(int x, int y) {
        game.ship.x = to_fixed(x);
        game.ship.y = to_fixed(y);
    }
    // Only starts are counted, not other events of the same sound.
    int boost_sounds() {
        int count = 0;
        for (const auto& e : headless::sound_events()) count += e.sound == game.boost_sound && e.play_type == 1;
        return count;
    }
};

}  // namespace

// Left and right add up to nothing, while up wins over down in both movement and pose. The first
// boost frame adds 4 to the base speed, which gives 7 at full speed and 5 while the missile slows
// the ship. The boost acts only along held directions.
TEST_F(ShipTest, ControlsMoveTheShipAndSetItsPose) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int pad, base_speed, dx, dy, pose;
    };
    const Case cases[] = {
        {"nothing held", {}, 0, 3, 0, 0, 0},
        {"right", {key_right}, 0, 3, 3, 0, 0},
        {"left on keypad", {key_numpad_4}, 0, 3, -3, 0, 0},
        {"left and right cancel", {key_right, key_left}, 0, 3, 0, 0, 0},
        {"up", {key_up}, 0, 3, 0, -3, 1},
        {"down on keypad", {key_numpad_2}, 0, 3, 0, 3, 2},
        {"up and down move up", {key_numpad_8, key_down}, 0, 3, 0, -3, 1},
        {"pad right and down", {}, pad_right | pad_down, 3, 3, 3, 2},
        {"pad left and up", {}, pad_left | pad_up, 3, -3, -3, 1},
        {"slowed by the missile", {key_numpad_6, key_up}, 0, 1, 1, -1, 1},
        {"boost first frame", {key_up, key_right, key_c}, 0, 3, 7, -7, 1},
        {"pad boost, slowed", {key_left}, pad_button_3, 1, -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes each case with a boost key the first frame of its hold, whatever the case before
        // it left behind.
        game.boost_frames = 0;
        game.base_speed = c.base_speed;
        // Starting from pose 2 proves that level flight sets the pose to 0 rather than leaving it
        // alone.
        game.ship.pose = 2;
        // Far enough from the edges that the clamp cannot hide a wrong step.
        place(100, 100);
        headless::release_all_keys();
        for (int key : c.keys) headless::set_key(key, true);
        headless::set_pad_bits(c.pad);
        move_ship();
        EXPECT_EQ(game.ship.x, to_fixed(100 + c.dx));
        EXPECT_EQ(game.ship.y, to_fixed(100 + c.dy));
        EXPECT_EQ(game.ship.pose, c.pose);
    }
}

// The extra speed is 4 - frame / 25 in whole numbers: frame 24 still adds 4, frame 25 adds 3,
// frame 99 adds 1 and frame 100 adds nothing. Holding on past that neither restarts the boost nor
// repeats its sound.
TEST_F(ShipTest, BoostFadesOverAHundredFramesAndSoundsOncePerHold) {
    hold({key_numpad_0, key_right});
    for (int frame = 1; frame <= 150; ++frame) {
        // Going back to 0 before each call makes the new x equal to this frame's speed and keeps
        // the ship off the right edge.
        place(0, 100);
        move_ship();
        int expected = frame < 25 ? 7 : frame < 50 ? 6 : frame < 75 ? 5 : frame < 100 ? 4 : 3;
        ASSERT_EQ(to_pixels(game.ship.x), expected) << "frame " << frame;
    }
    // The count stops at 100 even though the boost was held for 150 frames.
    EXPECT_EQ(game.boost_frames, 100);
    EXPECT_EQ(boost_sounds(), 1);

    // One frame released, then held again: a fresh burst with its sound.
    hold({key_right});
    place(0, 100);
    move_ship();
    EXPECT_EQ(to_pixels(game.ship.x), 3);
    // One call without the boost clears the count, and that is what allows the next hold to start
    // again at full strength.
    EXPECT_EQ(game.boost_frames, 0);
    hold({key_right, key_c});
    place(0, 100);
    move_ship();
    EXPECT_EQ(to_pixels(game.ship.x), 7);
    // The events were not cleared in between, so this is one sound for each of the two holds.
    EXPECT_EQ(boost_sounds(), 2);
}

TEST_F(ShipTest, TheShipIsKeptOnTheScreen) {
    // The limits are for the ship's top left corner and follow from the size of its image.
    const int right_edge = 320 - game.ship_width, bottom_edge = 240 - game.ship_height;
    struct Case {
        const char* name;
        int x, y;
        std::vector<int> keys;
        int end_x, end_y;
    };
    // The clamp comes after the step: from 2, a step of 3 to the left reaches -1 and is set to 0.
    // The last two cases hold no key, so the clamp has to act on a ship that was put outside by
    // something other than its controls.
    const Case cases[] = {
        {"left at the edge", 0, 100, {key_left}, 0, 100},
        {"left past the edge", 2, 100, {key_left}, 0, 100},
        {"up past the top", 100, 1, {key_up}, 100, 0},
        {"right past the edge", right_edge - 1, 100, {key_right}, right_edge, 100},
        {"down past the bottom", 100, bottom_edge - 2, {key_down}, 100, bottom_edge},
        {"pushed far left", -60, 100, {}, 0, 100},
        {"far off the bottom right", 400, 300, {}, right_edge, bottom_edge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.x, c.y);
        // hold takes a literal list and the case has a vector, so this call only lets go of
        // everything and the loop presses the keys.
        hold({});
        for (int key : c.keys) headless::set_key(key, true);
        move_ship();
        EXPECT_EQ(game.ship.x, to_fixed(c.end_x));
        EXPECT_EQ(game.ship.y, to_fixed(c.end_y));
    }
}
