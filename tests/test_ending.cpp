// The ending: the ship flying off, the end text's fade and pulse, the music and the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ending.h"
#include "game_fixture.h"
#include "key_codes.h"

namespace {

class EndingTest : public GameTest {
protected:
    // Also called by hand between the cases of one test, so it has to bring the ending back to its
    // start from any scene.
    void SetUp() override {
        GameTest::SetUp();
        game.ship = Ship{to_fixed(200), to_fixed(200), 2, 0};
        // Stars parked off the screen keep the text's pixels alone.
        for (Star& star : game.stars) star = Star{1000, 0, 0, 0, 0};
        reset_ending();
        game.scene = Ending;
    }

    // Runs the frames up to and including frame `last` (ending_frame numbers), each on a
    // cleared picture as the frame loop does.
    void run_through(int last) {
        // An update handles the current frame number and then raises it, so after run_through(80)
        // the next update handles frame 81. Frames already passed are not run again, and the scene
        // check ends the loop once input has left the ending.
        while (game.ending_frame <= last && game.scene == Ending) {
            clear_draw_target();
            update_ending();
        }
    }

    // The brightest pixel where the end text goes.
    std::uint32_t brightest_in_text_box() {
        // The text is grey, with three equal colour bytes, so comparing packed pixels as plain
        // numbers also orders them by brightness.
        std::uint32_t brightest = 0;
        for (int y = 96; y < 96 + 48; ++y)
            for (int x = 8; x < 8 + 12 * 24; ++x) brightest = std::max(brightest, headless::pixel(x, y));
        return brightest;
    }

    // A stop is logged as an event with an empty path, so only events that name a piece count as
    // plays.
    int music_plays() {
        int n = 0;
        for (const headless::MusicEvent& e : headless::music_events())
            if (!e.path.empty()) ++n;
        return n;
    }
};

TEST_F(EndingTest, ResetLevelsTheShipWhereItIs) {
    EXPECT_EQ(game.ship.pose, 0);
    EXPECT_EQ(game.ship.x, to_fixed(200));
    EXPECT_EQ(game.end_text_brightness, 0);
    EXPECT_EQ(game.end_text_step, 1);
    EXPECT_EQ(game.end_text_shown, 0);
}

TEST_F(EndingTest, TextFadesInThenPulsesBetween127And255) {
    struct Row {
        int frame, brightness, step;
    };
    // Brightness climbs by 1 from frame 81 and reaches 255 at frame 335, where the step becomes
    // -2. The 64 frames to 399 take it down by 128 to 127, and another 64 bring it back to 255 at
    // 463. The rows sit on both sides of the turns and must stay in rising frame order, because
    // run_through can't go back.
    const Row rows[] = {{80, 0, 1},    {81, 1, 1},     {334, 254, 1}, {335, 255, -2}, {336, 253, -2},
                        {398, 129, -2}, {399, 127, 2}, {400, 129, 2}, {462, 253, 2},  {463, 255, -2},
                        {527, 127, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        run_through(row.frame);
        EXPECT_EQ(game.end_text_brightness, row.brightness);
        EXPECT_EQ(game.end_text_step, row.step);
        EXPECT_EQ(game.end_text_shown, row.frame >= 81 ? 1 : 0);
        const std::uint32_t b = static_cast<std::uint32_t>(row.brightness);
        // The multiplication copies the brightness into all three colour bytes: 127 becomes
        // 0x7F7F7F.
        EXPECT_EQ(brightest_in_text_box(), b * 0x010101u) << "the text in its grey, on black";
    }
    // Runs on through many more pulses to show that the steps of 2 land on the limits and don't
    // drift past them.
    for (int n = 0; n < 1000; ++n) {
        update_ending();
        ASSERT_GE(game.end_text_brightness, 127);
        ASSERT_LE(game.end_text_brightness, 255);
        ASSERT_LE(std::abs(game.end_text_step), 2);
    }
}

TEST_F(EndingTest, ShipFliesOffAndStopsFarOffTheRightEdge) {
    update_ending();
    EXPECT_EQ(game.ship.x, to_fixed(208));
    for (int n = 0; n < 20000; ++n) update_ending();
    // The window is one 8-pixel step wide: the ship may pass 400 by less than a step and must then
    // stand still, however long the ending runs.
    EXPECT_GE(to_pixels(game.ship.x), 400);
    EXPECT_LT(to_pixels(game.ship.x), 408);
    EXPECT_EQ(game.ship.y, to_fixed(200));
}

TEST_F(EndingTest, BoostSoundOnFrameZeroAndMusicFromFrame450) {
    update_ending();
    // The size is asserted, not just expected, because the next lines index the first event.
    ASSERT_EQ(headless::sound_events().size(), 1u);
    EXPECT_EQ(headless::sound_events()[0].sound, game.boost_sound);
    EXPECT_EQ(headless::sound_events()[0].play_type, 1);
    run_through(449);
    EXPECT_EQ(headless::sound_events().size(), 1u);
    EXPECT_EQ(music_plays(), 0);
    run_through(450);
    EXPECT_EQ(music_plays(), 1);
    // Looks for the file name inside the path, so the folder in front of it doesn't matter.
    EXPECT_NE(headless::current_music().find("FF6_3-16.MID"), std::string::npos);
    run_through(2000);
    EXPECT_EQ(music_plays(), 1) << "started once, then it loops";
}

TEST_F(EndingTest, InputLeavesOnlyOnceTheTextShows) {
    struct Case {
        const char* source;
        void (*hold)();
    };
    const Case cases[] = {
        {"key", [] { headless::set_key(57, true); }},
        {"joypad", [] { headless::set_pad_bits(pad_button_1); }},
        {"mouse", [] { headless::set_mouse_button(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The case before left the scene at Title, so the ending is set up afresh.
        SetUp();
        // The input is held from frame 0 on, which shows that a press made too early still counts
        // once frame 81 comes.
        c.hold();
        run_through(80);
        EXPECT_EQ(game.scene, Ending) << "input is ignored before frame 81";
        const std::int64_t clock_before = headless::clock_ms();
        update_ending();
        EXPECT_EQ(game.scene, Title);
        // The update that leaves still raises the frame number, from 81 to 82.
        EXPECT_EQ(game.ending_frame, 82);
        // Leaving takes 100 ms on the test clock, all of it within this one update.
        EXPECT_EQ(headless::clock_ms() - clock_before, 100);
        EXPECT_EQ(music_plays(), 0) << "left before the music";
        ASSERT_FALSE(headless::music_events().empty());
        EXPECT_TRUE(headless::music_events().back().path.empty());
        // Releases all three sources so that the next case is driven by its own input alone.
        headless::release_all_keys();
        headless::set_pad_bits(0);
        headless::set_mouse_button(false);
    }
}

TEST_F(EndingTest, InputOnFrame450StartsAndStopsTheMusic) {
    run_through(449);
    headless::set_key(28, true);
    // This one update handles frame 450: the music starts first and leaving then stops it, so one
    // play is logged but nothing is left playing.
    update_ending();
    headless::release_all_keys();
    EXPECT_EQ(game.scene, Title);
    EXPECT_EQ(music_plays(), 1);
    EXPECT_TRUE(headless::current_music().empty());
}

}  // namespace
