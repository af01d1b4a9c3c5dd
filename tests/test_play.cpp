// The play scene: a run's start, the sub-states with pause and game over, Escape, the status display.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game_fixture.h"
#include "key_codes.h"
#include "play.h"
#include "status_display.h"
#include "title.h"

namespace {

// Steps the play scene one frame at a time on the headless device and compares state, recorded
// events and pixels. SetUp puts a fresh run into the global game state. After that, the tests
// plant values there by hand, hold or release keys, and call frame(), which clears the picture,
// runs update_play and returns the time that passed on the headless clock. Sound and music events
// pile up across frames, so a test that counts what one frame did has to call clear_events just
// before it.
class PlayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The pause test counts pixels of exactly 0xFFFFFF, so the colour has to be in place
        // before a frame draws text.
        game.white = make_color(255, 255, 255);
        game.scene = Play;
        start_play();
    }
    // The result is the time the update itself spent waiting: 0 for an ordinary frame, 1500 when
    // Escape leaves the scene, 2500 on the last frame of the game-over sequence.
    std::int64_t frame() {
        std::int64_t before = headless::clock_ms();
        // Without the clear, pixels of the frame before would still stand in the buffer and be
        // counted as drawn by this one.
        clear_draw_target();
        update_play();
        return headless::clock_ms() - before;
    }
    // The key is down for one update, and the release is seen only by the next one. Two calls in a
    // row without a frame() between them therefore look like one long hold, and a pause would
    // toggle once, not twice.
    void press(int key) {
        headless::set_key(key, true);
        frame();
        headless::set_key(key, false);
    }
    // Counts since the last clear_events. The play type keeps starts (1) apart from halts (-1) of
    // the same sound.
    int count(SoundHandle sound, int play_type) {
        int n = 0;
        for (const auto& e : headless::sound_events()) n += e.sound == sound && e.play_type == play_type;
        return n;
    }
    // Row 21 runs through the bar, and the whole screen width is scanned so that a bar longer than
    // its 80-pixel background is measured too. The mask drops the top byte, which is not part of
    // the colour.
    int green_pixels_in_bar() {
        int n = 0;
        for (int x = 0; x < 320; ++x) n += (headless::pixel(x, 21) & 0xFFFFFF) == 0x00FF00;
        return n;
    }
};

}  // namespace

// Every record gets its alive flag and one more field set, so a reset that cleared the flags alone
// would fail here. The single values fall into two groups: those a new run sets, and those that
// have to survive it, namely the high score, saved_play_state and boost_frames.
TEST_F(PlayTest, StartPlayEmptiesEveryTableAndSetsUpTheRun) {
    for (auto& s : game.player_shots) s.alive = 1, s.x = 5;
    for (auto& e : game.effects) e.alive = 1, e.w = 5;
    for (auto& e : game.enemies) e.alive = 1, e.hit_points = 5;
    for (auto& b : game.enemy_bullets) b.alive = 1, b.vx = 5;
    game.score = 120;
    game.hiscore = 500;
    game.saved_play_state = Paused;
    game.boost_frames = 40;
    game.play_state = GameOver;
    game.stage_frame = 77;
    start_play();
    for (auto& s : game.player_shots) ASSERT_TRUE(s.alive == 0 && s.x == 0);
    for (auto& e : game.effects) ASSERT_TRUE(e.alive == 0 && e.w == 0);
    for (auto& e : game.enemies) ASSERT_TRUE(e.alive == 0 && e.hit_points == 0);
    for (auto& b : game.enemy_bullets) ASSERT_TRUE(b.alive == 0 && b.vx == 0);
    EXPECT_EQ(game.ship.x, to_fixed(10));
    EXPECT_EQ(game.ship.y, to_fixed(120));
    EXPECT_EQ(game.ship.life, 1500);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.hiscore, 500);
    EXPECT_EQ(game.play_state, Playing);
    EXPECT_EQ(game.saved_play_state, Paused);
    EXPECT_EQ(game.stage_frame, 0);
    EXPECT_EQ(game.boost_frames, 40);
    // 240 is the first row below the screen, so the banner starts out of sight.
    EXPECT_EQ(game.banner_y, 240);
    EXPECT_EQ(game.base_speed, 3);
    // The latch starts set, so a fire key still held from the title shoots nothing until it has
    // been let go once.
    EXPECT_EQ(game.fire_latch, 1);
}

// start_play alone starts no music; the first update does. Five frames are run so that a start
// repeated on each update would show up as a count above 1.
TEST_F(PlayTest, StageMusicStartsOnTheFirstFrameOnly) {
    for (int i = 0; i < 5; ++i) frame();
    // An ASSERT, because the next lines read element 0.
    ASSERT_GE(headless::music_events().size(), 1u);
    EXPECT_EQ(headless::music_events()[0].path, "SaveData\\KONTYU.mid");
    EXPECT_EQ(headless::music_events()[0].frame, 0);
    int starts = 0;
    for (const auto& e : headless::music_events()) starts += e.path == "SaveData\\KONTYU.mid";
    EXPECT_EQ(starts, 1);
}

TEST_F(PlayTest, EnterTogglesThePauseOncePerPressAndNothingMovesWhilePaused) {
    headless::set_key(key_enter, true);
    frame();
    EXPECT_EQ(game.play_state, Paused);
    EXPECT_EQ(game.paused, 1);
    // The state to return to is stored at the moment of pausing; the second press reads it back.
    EXPECT_EQ(game.saved_play_state, Playing);
    for (int i = 0; i < 5; ++i) frame();  // held: no second toggle
    EXPECT_EQ(game.play_state, Paused);

    // Enter has to be seen released for one update before it counts as a new press; the frame
    // below provides that update. Right is held from here on, so the ship would move if a paused
    // frame still ran the controls, and it has to move once the pause ends.
    headless::set_key(key_enter, false);
    headless::set_key(key_right, true);
    // A copy, not a reference, so that it keeps the positions from before the paused frame.
    auto stars = game.stars;
    Fixed x = game.ship.x;
    int stage_frame = game.stage_frame;
    frame();
    EXPECT_EQ(game.ship.x, x);
    EXPECT_EQ(game.stage_frame, stage_frame);
    for (std::size_t i = 0; i < stars.size(); ++i) ASSERT_EQ(game.stars[i].x, stars[i].x);
    // The box is 40 by 16 pixels, 640 in all. Asking for more than 20 pure white ones proves that
    // text is there without tying the test to the exact shape of the letters.
    int pause_text = 0;
    for (int y = 64; y < 80; ++y)
        for (int px = 120; px < 160; ++px) pause_text += (headless::pixel(px, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(pause_text, 20) << "PAUSE";

    press(key_enter);
    EXPECT_EQ(game.play_state, Playing);
    EXPECT_EQ(game.paused, 0);
    // One more frame after the one that ends the pause, so the check does not depend on whether
    // that frame already moves the ship.
    frame();
    EXPECT_GT(game.ship.x, x);
}

// The sequence frames are numbered from 0, the frame after the one that notices life 0. For frames
// 0 to 31 no banner shows. From 32 on it rises 5 pixels a frame: 240 at frame 32, 235 at 33, and
// 240 - 5 * 32 = 80 at 64. Frame 64 also waits 2500 ms and goes to the title.
TEST_F(PlayTest, TheGameOverSequenceFrameByFrame) {
    game.ship.life = 0;
    // A live bullet with a speed of 7, used to tell clearing the alive flag from clearing the
    // whole record.
    game.enemy_bullets[5] = {to_fixed(50), to_fixed(60), 7, 8, 1, 0, 30};
    headless::clear_events();
    frame();  // the check at the end of this frame starts the sequence
    ASSERT_EQ(game.play_state, GameOver);
    EXPECT_EQ(count(game.explosion_sound, 1), 1);
    EXPECT_EQ(game.enemy_bullets[5].alive, 0);
    EXPECT_EQ(game.enemy_bullets[5].vx, 7) << "only the alive flags are cleared";
    EXPECT_TRUE(headless::current_music().empty());

    // banner_y as drawn in each sequence frame; -1 where the banner does not show.
    for (int n = 0; n <= 64; ++n) {
        // Read before frame() runs, because the update draws the banner at this value and moves it
        // afterwards.
        int drawn_at = n >= 32 ? game.banner_y : -1;
        int expected = n < 32 ? -1 : 240 - 5 * (n - 32);
        ASSERT_EQ(drawn_at, expected) << n;
        std::int64_t waited = frame();
        ASSERT_EQ(waited, n == 64 ? 2500 : 0) << n;
        ASSERT_EQ(game.scene, n == 64 ? Title : Play) << n;
    }
    EXPECT_EQ(game.logo_x, -360) << "the title was reset";
}

// The explosion has one picture for each of its sixteen frames, laid over the 32 by 32 box whose
// top left corner is the ship's position. Two further frames are run to see that it ends.
TEST_F(PlayTest, TheExplosionPlaysOverTheShipForSixteenFrames) {
    game.ship.x = to_fixed(150);
    game.ship.y = to_fixed(100);
    game.ship.life = 0;
    frame();
    for (int n = 0; n < 18; ++n) {
        // Repeated on each pass, since the update may put new enemies into the table.
        game.enemies = {};  // keep the picture clean: only stars, status and the explosion
        frame();
        int lit = 0;
        for (int y = 100; y < 132; ++y)
            for (int x = 150; x < 182; ++x) lit += (headless::pixel(x, y) & 0xFFFFFF) != 0;
        if (n < 16) {
            // The picture has to be copied out first: the reference below is drawn into the same
            // back buffer.
            std::vector<std::uint32_t> shown(headless::back_buffer(), headless::back_buffer() + 320 * 240);
            clear_draw_target();
            draw_image(150, 100, game.explosion_frames[n], 1);
            for (int y = 100; y < 132; ++y)
                for (int x = 150; x < 182; ++x) {
                    std::uint32_t want = headless::pixel(x, y) & 0xFFFFFF;
                    // Black pixels of the reference are skipped because a star or the status
                    // display may show there. Only where the explosion itself has colour must the
                    // two pictures agree.
                    if (want != 0) {
                        ASSERT_EQ(shown[y * 320 + x] & 0xFFFFFF, want) << n;
                    }
                }
        } else {
            EXPECT_LT(lit, 20) << "only stars after the explosion, frame " << n;
        }
    }
}

// While paused, the state is no longer GameOver, so the check for life 0 starts the sequence a
// second time, with its sound and a frame count of 0. The banner position is not part of that
// restart.
TEST_F(PlayTest, PauseDuringTheGameOverRestartsTheSequence) {
    game.ship.life = 0;
    frame();
    for (int n = 0; n < 40; ++n) frame();
    headless::clear_events();
    press(key_enter);  // saves GameOver, pauses
    EXPECT_EQ(game.play_state, Paused);
    // Taken after the pausing frame, so that any step the banner made in that frame is already
    // included.
    const int banner_y = game.banner_y;
    ASSERT_LT(banner_y, 240);
    frame();  // paused frame; the check finds life 0 and not GameOver
    EXPECT_EQ(game.play_state, GameOver);
    EXPECT_EQ(game.game_over_frame, 0);
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(count(game.explosion_sound, 1), 1);
    // Sequence frames 0 to 32. Only the last of them moves the banner, hence a difference of one
    // 5-pixel step.
    for (int n = 0; n < 33; ++n) frame();
    EXPECT_EQ(game.banner_y, banner_y - 5) << "the banner goes on from where it stood";

    // The paused flag was still 1 although the state had gone back to GameOver. This press takes
    // the way out of a pause, loads the saved GameOver and clears the flag.
    press(key_enter);  // restores GameOver: no visible change
    EXPECT_EQ(game.play_state, GameOver);
    EXPECT_EQ(game.paused, 0);
}

TEST_F(PlayTest, EscapeReturnsToTheTitleFromEverySubState) {
    for (int state : {Playing, Paused, GameOver}) {
        SCOPED_TRACE(state);
        game.scene = Play;
        start_play();
        // Any value but 0 will do; it shows that leaving the scene resets the title's timer.
        game.title_timer = 9;
        // One normal frame starts the stage music, so the later check for silence has something to
        // prove.
        frame();
        game.play_state = state;
        // The flag and the state have to agree, as they do after a real press of Enter.
        game.paused = state == Paused;
        headless::clear_events();
        headless::set_key(key_escape, true);
        EXPECT_EQ(frame(), 1500);
        headless::set_key(key_escape, false);
        EXPECT_EQ(game.scene, Title);
        EXPECT_EQ(game.title_timer, 0);
        EXPECT_TRUE(headless::current_music().empty());
        bool siren_halted = false;
        // A play type of -1 records a halt. The siren is halted without regard to whether it
        // sounds: this run is only a frame or two old.
        for (const auto& e : headless::sound_events()) siren_halted |= e.sound == game.warning_sound && e.play_type == -1;
        EXPECT_TRUE(siren_halted);
    }
}

// The width is life * 80 / 1500 rounded down: 19 * 80 = 1520 gives 1 pixel, 18 * 80 = 1440 gives
// none. It is not capped, so 3000 gives 160. Drawing also writes a negative life back as 0, which
// is what the stored column checks.
TEST_F(PlayTest, TheLifeBarShowsLifeOver1500As80Pixels) {
    struct Case {
        int life, green, stored;
    };
    const Case cases[] = {{1500, 80, 1500}, {750, 40, 750}, {19, 1, 19}, {18, 0, 18},
                          {0, 0, 0},        {-40, 0, 0},    {3000, 160, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        clear_draw_target();
        game.ship.life = c.life;
        draw_life_bar();
        EXPECT_EQ(green_pixels_in_bar(), c.green);
        EXPECT_EQ(game.ship.life, c.stored);
        if (c.green < 80) {
            // The bar covers x 20 to 99. At less than full life its last column shows the red
            // background.
            EXPECT_EQ(headless::pixel(99, 21) & 0xFFFFFF, 0xFF0000u);
        }
        EXPECT_EQ(headless::pixel(20, 24) & 0xFFFFFF, 0u) << "the bar is 4 pixels high";
    }
}
