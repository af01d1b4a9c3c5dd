// Player shots: the spread volley with its latch, the missiles with their cadence and path,
// the full table and the removal at the sides.
#include <gtest/gtest.h>

#include <vector>

#include "game_fixture.h"
#include "key_codes.h"
#include "player_shots.h"

namespace {

// Tests firing and shot movement apart from the rest of the game. fire_player_shots reads the held
// keys and fills free slots of game.player_shots; update_player_shots moves, draws and removes
// what is there. Neither calls the other, so a test that only fires keeps its shots in place and
// can count volleys by the number of live slots. The fire latch, the missile cooldown and the
// ship's base speed live in the game state and carry over from one call to the next.
class PlayerShots : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game.base_speed = 3;
        // The ship's position is fixed point while the shots' positions are whole pixels, so 100
        // and 120 turn up unscaled in the expected values.
        game.ship.x = to_fixed(100);
        game.ship.y = to_fixed(120);
    }
    // Counts events of any play type since the last clear_events.
    int sounds(SoundHandle sound) {
        int count = 0;
        for (const auto& e : headless::sound_events()) count += e.sound == sound;
        return count;
    }
    int alive_shots() {
        int count = 0;
        for (const PlayerShot& s : game.player_shots) count += s.alive != 0;
        return count;
    }
    // Top left corner that centres the spread image on the ship. The halving is an integer
    // division done before the offset is added: a ship 32 wide with a shot 8 wide would give 12 +
    // 100 = 112. The missile has another image size and works out its own corner in its test.
    int cx() { return (game.ship_width - game.shot_widths[0]) / 2 + 100; }
    int cy() { return (game.ship_height - game.shot_heights[0]) / 2 + 120; }
};

}  // namespace

// Two shots go forward and two go back. Each pair starts 18 pixels apart, at +5 and -13 from the
// centred row, and the backward pair starts 5 pixels further left and spreads faster. The order is
// part of the contract, since a nearly full table drops the later shots.
TEST_F(PlayerShots, AVolleyIsFourShotsCentredOnTheShip) {
    headless::set_key(key_z, true);
    fire_player_shots();
    struct Expect {
        int x, y, vx, vy;
    };
    const Expect expected[4] = {
        {cx(), cy() + 5, 6, 1}, {cx(), cy() - 13, 6, -1}, {cx() - 5, cy() + 5, -6, 3}, {cx() - 5, cy() - 13, -6, -3}};
    for (int n = 0; n < 4; ++n) {
        // The table starts empty, so shot n of the volley lands in slot n.
        const PlayerShot& s = game.player_shots[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(s.x, expected[n].x);
        EXPECT_EQ(s.y, expected[n].y);
        EXPECT_EQ(s.vx, expected[n].vx);
        EXPECT_EQ(s.vy, expected[n].vy);
        EXPECT_EQ(s.alive, 1);
        EXPECT_EQ(s.kind, Spread);
        EXPECT_EQ(s.image, 0);
        EXPECT_EQ(s.damage, 1);
    }
    EXPECT_EQ(alive_shots(), 4);
    // The sound is played per shot, not per volley.
    EXPECT_EQ(sounds(game.shoot_sound), 4);
    // Firing the spread leaves the ship's speed alone; only the missile slows it.
    EXPECT_EQ(game.base_speed, 3);
}

// The latch is set by a press and cleared by a call that sees the key up. Held for three frames
// gives one volley, the release in the fourth adds none, and the fifth fires the second.
TEST_F(PlayerShots, OneVolleyPerPress) {
    std::vector<int> volleys_by_frame;
    const bool held[] = {true, true, true, false, true, true};
    for (bool h : held) {
        headless::set_key(key_z, h);
        fire_player_shots();
        // Nothing moves the shots here, so none leave the table and the live count divided by 4 is
        // the number of volleys so far.
        volleys_by_frame.push_back(alive_shots() / 4);
    }
    EXPECT_EQ(volleys_by_frame, (std::vector<int>{1, 1, 1, 1, 2, 2}));

    // A press that starts with the latch set (a run begun with fire held) fires nothing.
    game.player_shots = {};
    // The key is still down from the last entry of the list above, so only the latch stops this
    // call from firing.
    game.fire_latch = 1;
    fire_player_shots();
    EXPECT_EQ(alive_shots(), 0);
}

// 97 of the 100 slots are taken, so the fourth shot of the volley finds no room and is dropped
// without a sound.
TEST_F(PlayerShots, AVolleyIntoANearlyFullTableFiresWhatFits) {
    // A position of 500 is outside the screen, but these shots stay because the test never runs
    // the update that would remove them.
    for (int i = 0; i < 97; ++i) game.player_shots[i] = {500, 500, 0, 0, 1, 0, Spread, 0, 1};
    headless::set_key(key_z, true);
    fire_player_shots();
    EXPECT_EQ(alive_shots(), 100);
    EXPECT_EQ(game.player_shots[97].y, cy() + 5);  // shots 0, 1 and 2 of the volley
    EXPECT_EQ(game.player_shots[98].y, cy() - 13);
    EXPECT_EQ(game.player_shots[99].x, cx() - 5);
    EXPECT_EQ(game.player_shots[99].vy, 3);
    EXPECT_EQ(sounds(game.shoot_sound), 3);

    // Full table: nothing fires, no sound, and the press is spent all the same.
    headless::set_key(key_z, false);
    // A call with the key up clears the latch; without it the next press would count as the old
    // hold.
    fire_player_shots();
    headless::clear_events();
    headless::set_key(key_z, true);
    fire_player_shots();
    EXPECT_EQ(sounds(game.shoot_sound), 0);
    EXPECT_EQ(game.fire_latch, 1);
    // A slot comes free while the key is still held. The press was used up on the full table, so
    // the slot has to stay empty.
    game.player_shots[0].alive = 0;
    fire_player_shots();
    EXPECT_EQ(game.player_shots[0].alive, 0);
}

// The volley is placed before the missile within one call, which is why the missile ends up in
// slot 4 and not in slot 0.
TEST_F(PlayerShots, FireAndMissileInOneFrameTakeTheFirstFiveSlots) {
    headless::set_key(key_z, true);
    headless::set_key(key_x, true);
    fire_player_shots();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(game.player_shots[i].kind, Spread) << i;
    EXPECT_EQ(game.player_shots[4].kind, Missile);
    EXPECT_EQ(game.player_shots[4].alive, 1);
    EXPECT_EQ(alive_shots(), 5);
}

// The missile has no latch: holding its key launches again after every ten frames, at 1, 11 and
// 21. The ship's speed stays at 1 in the frames between launches as well.
TEST_F(PlayerShots, MissilesLeaveEveryTenFramesWhileTheShipIsSlowed) {
    std::vector<int> launch_frames;
    for (int frame = 1; frame <= 25; ++frame) {
        headless::set_key(key_numpad_1, true);
        // A launch is recognised by its sound, so the test does not depend on which slot the
        // missile takes.
        int before = sounds(game.missile_sound);
        fire_player_shots();
        if (sounds(game.missile_sound) > before) launch_frames.push_back(frame);
        ASSERT_EQ(game.base_speed, 1) << frame;
    }
    EXPECT_EQ(launch_frames, (std::vector<int>{1, 11, 21}));
    // Frames 21 to 25 are five of the ten that lie between two launches.
    EXPECT_EQ(game.missile_cooldown, 5);

    // Released for one frame: full speed, and the next hold launches at once.
    headless::set_key(key_numpad_1, false);
    // A single call without the key brings back full speed and drops the rest of the cooldown, so
    // tapping launches faster than holding.
    fire_player_shots();
    EXPECT_EQ(game.base_speed, 3);
    EXPECT_EQ(game.missile_cooldown, 0);
    int before = sounds(game.missile_sound);
    // The pad button takes the same path as the keys.
    headless::set_pad_bits(pad_button_2);
    fire_player_shots();
    EXPECT_EQ(sounds(game.missile_sound), before + 1);
}

TEST_F(PlayerShots, AMissileSinksHangsAndAccelerates) {
    headless::set_key(key_x, true);
    fire_player_shots();
    headless::set_key(key_x, false);
    // A reference to the slot, so each update below is visible through it.
    const PlayerShot& m = game.player_shots[0];
    // Missiles start 10 pixels to the right of the ship's centre, with their own image's size.
    const int launch_x = (game.ship_width - game.shot_widths[1]) / 2 + 100 + 10;
    const int launch_y = (game.ship_height - game.shot_heights[1]) / 2 + 120;
    EXPECT_EQ(m.damage, 5);
    EXPECT_EQ(m.image, 1);

    // Movement per update, counted from the launch frame's update.
    struct Stretch {
        int first, last, dx, dy;
    };
    // The missile sinks for 13 updates, hangs for 9, and then gains a pixel of speed about every
    // third update up to 7. By the end of update 39 it has flown 2 + 6 + 9 + 12 + 15 + 18 = 62
    // pixels to the right, and from there on 7 more each time.
    const Stretch path[] = {{1, 13, 0, 1},  {14, 22, 0, 0}, {23, 24, 1, 0}, {25, 27, 2, 0}, {28, 30, 3, 0},
                            {31, 33, 4, 0}, {34, 36, 5, 0}, {37, 39, 6, 0}, {40, 60, 7, 0}};
    int x = launch_x, y = launch_y;
    for (const Stretch& s : path) {
        for (int update = s.first; update <= s.last; ++update) {
            update_player_shots();
            x += s.dx;
            y += s.dy;
            // Past 320 the update clears the slot, so there is no position left to compare.
            if (x > 320) break;
            ASSERT_EQ(m.alive, 1) << update;
            ASSERT_EQ(m.x, x) << update;
            ASSERT_EQ(m.y, y) << update;
        }
    }
    EXPECT_EQ(y, launch_y + 13);
}

// The limits are tested after the move, and touching them is allowed: 314 + 6 = 320 stays, 315 + 6
// = 321 goes. On the left a shot stays at minus its own width, where its last column has just left
// the screen, and goes one pixel beyond. Height plays no part.
TEST_F(PlayerShots, ShotsLeaveOnlyThroughTheSides) {
    const int w = game.shot_widths[0];
    struct Case {
        const char* name;
        int x, y, vx, vy;
        bool stays;
    };
    const Case cases[] = {
        {"reaches 320", 314, 100, 6, 0, true},
        {"passes 320", 315, 100, 6, 0, false},
        {"reaches minus its width", -w + 6, 100, -6, 0, true},
        {"one pixel further left", -w + 5, 100, -6, 0, false},
        {"off the top, still in the table", 100, -40, 6, -1, true},
        {"off the bottom, still in the table", 100, 300, -6, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.player_shots = {};
        // Slot 7 with free slots before it, so the update has to pass over empty records to find
        // it.
        game.player_shots[7] = {c.x, c.y, c.vx, c.vy, 1, 0, Spread, 0, 1};
        update_player_shots();
        const PlayerShot& s = game.player_shots[7];
        EXPECT_EQ(s.alive, c.stays ? 1 : 0);
        if (!c.stays) {
            EXPECT_EQ(s.x, 0) << "a removed shot's slot is cleared";
        }
        if (c.stays) {
            EXPECT_EQ(s.x, c.x + c.vx);
        }
    }
}

// The shot moves first and is drawn afterwards: from 40, 50 with a speed of 6, 1 it has to appear
// at 46, 51. Comparing the whole picture also shows that the empty slots draw nothing.
TEST_F(PlayerShots, AShotIsDrawnWhereItMovedTo) {
    game.player_shots[3] = {40, 50, 6, 1, 1, 0, Spread, 0, 1};
    update_player_shots();
    std::vector<std::uint32_t> drawn(headless::back_buffer(), headless::back_buffer() + 320 * 240);
    clear_draw_target();
    draw_image(46, 51, game.shot_images[0], 1);
    std::vector<std::uint32_t> reference(headless::back_buffer(), headless::back_buffer() + 320 * 240);
    EXPECT_EQ(drawn, reference);
}
