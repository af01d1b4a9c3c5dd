// The title: the intro's timing and skip, the menu's cooldown, confirm and quit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game_fixture.h"
#include "key_codes.h"
#include "title.h"

namespace {

// Tests drive the title one frame at a time from the state reset_title leaves. Time is the
// device's virtual clock, so waits can be checked to the millisecond.
class TitleTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game.white = make_color(255, 255, 255);
        reset_title();
    }
    // One frame as the frame loop runs it; returns the virtual milliseconds it spent waiting.
    std::int64_t frame() {
        std::int64_t before = headless::clock_ms();
        clear_draw_target();
        update_title();
        return headless::clock_ms() - before;
    }
    // Keys set before this call are held through every intro frame. It returns only once the menu
    // is shown, so a test that needs a free cooldown must still run menu frames afterwards.
    void run_intro() {
        while (game.menu_shown == 0) frame();
    }
    // The event log keeps growing during a test, so callers that want the sounds of one frame
    // compare the count before and after it.
    int count(SoundHandle sound, int play_type) {
        int n = 0;
        for (const auto& e : headless::sound_events()) n += e.sound == sound && e.play_type == play_type;
        return n;
    }
};

}  // namespace

TEST_F(TitleTest, TheIntroTakes72FramesAndPutsTheShipBesideStart) {
    std::vector<int> logo_drawn_at;
    int frames = 0;
    std::int64_t waited = 0;
    while (game.menu_shown == 0) {
        // Read before the frame moves the logo: 71 steps of 5 take it from -360 to -5, and the
        // 72nd brings it to 0, which is seen only after the loop.
        logo_drawn_at.push_back(game.logo_x);
        waited = frame();
        ++frames;
        if (frames < 72) {
            ASSERT_EQ(waited, 0) << frames;
        }
    }
    EXPECT_EQ(frames, 72);
    EXPECT_EQ(waited, 50);
    EXPECT_EQ(logo_drawn_at.front(), -360);
    EXPECT_EQ(logo_drawn_at.back(), -5);
    EXPECT_EQ(game.logo_x, 0);
    EXPECT_EQ(game.ship.x, to_fixed(92));
    EXPECT_EQ(game.ship.y, to_fixed(172));
    EXPECT_EQ(game.menu_selection, 1);
}

TEST_F(TitleTest, KeysOtherThanEscapeDoNothingDuringTheIntro) {
    headless::set_key(key_z, true);
    headless::set_key(key_enter, true);
    headless::set_key(key_down, true);
    run_intro();
    EXPECT_EQ(game.title_timer, 72);
    EXPECT_EQ(game.scene, Title);
    EXPECT_EQ(game.quit_requested, 0);
    EXPECT_EQ(headless::sound_events().size(), 0u);
}

// The button is never released. The skipping frame only opens the menu, and the next one confirms
// START at once, since confirming does not wait for the cooldown that holds back the directions.
TEST_F(TitleTest, PadButtonSkipsTheIntroAndHeldOnConfirmsStart) {
    frame();
    frame();
    headless::set_pad_bits(pad_button_1);
    EXPECT_EQ(frame(), 150);  // the skip's 100 ms and the intro's closing 50 ms
    EXPECT_EQ(game.menu_shown, 1);
    EXPECT_EQ(game.logo_x, 0);
    EXPECT_EQ(game.scene, Title);
    frame();
    EXPECT_EQ(game.scene, Play);
    EXPECT_EQ(count(game.confirm_sound, 0), 1);
    EXPECT_EQ(game.ship.life, 1500) << "start_play ran";
}

// A move needs a cooldown above 5 at the start of the frame. Counting from 0, six frames bring it
// to 6 and the seventh moves, leaving it at 1; five more frames reach 6 again, so the next moves
// fall on frames 13 and 19.
TEST_F(TitleTest, AHeldDirectionMovesOnTheSeventhMenuFrameThenEverySixth) {
    run_intro();
    headless::set_key(key_down, true);
    std::vector<int> move_frames, selections;
    for (int menu_frame = 1; menu_frame <= 20; ++menu_frame) {
        int before = count(game.cursor_sound, 0);
        std::int64_t waited = frame();
        if (count(game.cursor_sound, 0) > before) {
            move_frames.push_back(menu_frame);
            selections.push_back(game.menu_selection);
            EXPECT_EQ(waited, headless::sound_length_ms(game.cursor_sound));
        }
    }
    EXPECT_EQ(move_frames, (std::vector<int>{7, 13, 19}));
    EXPECT_EQ(selections, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(game.ship.y, to_fixed(212));

    // Up and down together: still one move per cooldown period.
    headless::set_key(key_up, true);
    // Frame 20 left the cooldown at 2, so of these twelve frames the fifth and the eleventh move.
    int before = count(game.cursor_sound, 0);
    for (int i = 0; i < 12; ++i) frame();
    EXPECT_EQ(count(game.cursor_sound, 0) - before, 2);
}

// Selection 1 is START and 0 is END. With down and Z in one frame the move comes first, so the
// confirm quits; were the confirm read first, it would start play. Up from START, the upper entry,
// also lands on END.
TEST_F(TitleTest, ConfirmActsOnTheEntryADirectionMovedToInTheSameFrame) {
    struct Case {
        const char* name;
        int direction, confirm;
        int scene, quit, selection;
    };
    const Case cases[] = {
        {"down and Z: END", key_numpad_2, key_z, Title, 1, 0},
        {"Enter alone: START", 0, key_enter, Play, 0, 1},
        {"up twice round to START", key_up, 0, Title, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left the scene at Play or the quit flag set, and its keys still
        // held. The keys must be up before the intro and the six waiting frames, or a confirm
        // would act too early.
        game.scene = Title;
        game.quit_requested = 0;
        reset_title();
        headless::release_all_keys();
        run_intro();
        for (int i = 0; i < 6; ++i) frame();  // the cooldown has just passed 5
        if (c.direction != 0) headless::set_key(c.direction, true);
        if (c.confirm != 0) headless::set_key(c.confirm, true);
        frame();
        EXPECT_EQ(game.scene, c.scene);
        EXPECT_EQ(game.quit_requested, c.quit);
        EXPECT_EQ(game.menu_selection, c.selection);
    }
}

// Escape in the intro asks to quit without opening the menu. The flag and key are then cleared by
// hand, so the same intro can run on and the menu be tested too.
TEST_F(TitleTest, EscapeQuitsFromTheIntroAndTheMenu) {
    frame();
    headless::set_key(key_escape, true);
    frame();
    EXPECT_EQ(game.quit_requested, 1);
    EXPECT_EQ(game.menu_shown, 0);

    game.quit_requested = 0;
    headless::set_key(key_escape, false);
    run_intro();
    frame();
    EXPECT_EQ(game.quit_requested, 0);
    headless::set_key(key_escape, true);
    frame();
    EXPECT_EQ(game.quit_requested, 1);
}

// At 32767, the largest signed 16-bit value, the count drops to 10000 and is then raised to 10001.
// That is still far above 5, so a direction pressed after a long idle time moves at once and
// leaves the cooldown at 1.
TEST_F(TitleTest, TheCooldownNeverOverflowsAndStaysPastFive) {
    run_intro();
    game.menu_cooldown = 32766;
    frame();
    EXPECT_EQ(game.menu_cooldown, 32767);
    frame();
    EXPECT_EQ(game.menu_cooldown, 10001);
    headless::set_key(key_down, true);
    frame();
    EXPECT_EQ(game.menu_selection, 0);
    EXPECT_EQ(game.menu_cooldown, 1);
}

TEST_F(TitleTest, TheMenuFrameShowsTheLogoTextAndCursor) {
    run_intro();
    frame();
    // The two entries are white text on their rows; the ship is drawn beside START.
    auto white_pixels = [](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (headless::pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return n;
    };
    EXPECT_GT(white_pixels(120, 180, 232, 196), 20) << " START ";
    EXPECT_GT(white_pixels(120, 220, 232, 236), 10) << "  END  ";
    EXPECT_GT(white_pixels(120, 0, 232, 32), 20) << "the scores";
    int ship_pixels = 0;
    for (int y = 172; y < 172 + game.ship_height; ++y)
        for (int x = 92; x < 92 + game.ship_width; ++x) ship_pixels += (headless::pixel(x, y) & 0xFFFFFF) != 0;
    // The bound is loose because black pixels within the ship's box are not counted.
    EXPECT_GT(ship_pixels, game.ship_width * game.ship_height / 8);
}
