// The window closed while the whole program runs, through run_game on the headless device: in
// every scene and during every blocking wait; and the ending, left waiting with no input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "call_hooks.h"
#include "enemies.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"
#include "key_codes.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t saved_score = 43210;

// ---- a close that arrives during a blocking wait -----------------------------------------

struct WaitTrap {
    std::function<bool(int ms, SoundHandle sound)> matches;  // ms < 0: a sound played to its end
    bool sprung = false;
    int frame = -1;
    std::int64_t clock_before = 0;
    std::int64_t clock_after = 0;
    std::int64_t length = 0;  // of the wait, or of the sound
};
WaitTrap* trap = nullptr;

void spring(int ms, SoundHandle sound) {
    if (trap == nullptr || trap->sprung || !trap->matches(ms, sound)) return;
    trap->sprung = true;
    trap->frame = headless::frame();
    trap->clock_before = headless::clock_ms();
    trap->length = ms >= 0 ? ms : headless::sound_length_ms(sound);
    headless::request_close();
}
void after_wait() {
    if (trap != nullptr && trap->sprung && trap->clock_after == 0) trap->clock_after = headless::clock_ms();
}

// Springs the trap on entering a blocking wait, and notes the clock on leaving it.
void watch_waits(const gamelib::CallInfo& call) {
    const bool blocking_sound = call.call == gamelib::Call::StartSound && call.play_type == 0;
    if (call.call != gamelib::Call::Wait && !blocking_sound) return;
    if (!call.leaving) spring(blocking_sound ? -1 : call.ms, call.sound);
    else after_wait();
}

// The program run in a folder of its own with the generated assets, a close trap set.
class WholeProgram : public test_support::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // A close can then be made to arrive while the game is inside a blocking wait.
        gamelib::set_call_hook(watch_waits);
    }
    void TearDown() override {
        gamelib::set_call_hook(nullptr);
        trap = nullptr;
        ProgramTest::TearDown();
    }
    // Runs the program; the hook runs at the start of every frame with no input held.
    static int run(const std::function<void()>& hook, int frame_limit = 20000) {
        headless::set_frame_hook([&hook, frame_limit] {
            headless::release_all_keys();
            headless::set_pad_bits(0);
            headless::set_mouse_button(false);
            if (headless::frame() == 0) game.hiscore = saved_score;
            if (headless::frame() > frame_limit) headless::request_close();  // a stuck script
            hook();
        });
        const int result = run_game(nullptr, nullptr, "", 1);
        headless::set_frame_hook(nullptr);
        return result;
    }
    static std::int32_t hiscore_on_disk() {
        game.hiscore = -1;
        load_hiscore();
        return game.hiscore;
    }
};


// Where a scripted run is headed; the script below takes it there through the game's own code.
enum class Goal {
    TitleIntro,
    TitleMenu,
    Playing,
    Paused,
    GameOver,
    BossDefeated,
    Ending,
    IntroSkipWait,
    IntroEndWait,
    CursorSound,
    ConfirmSound,
    GameOverWait,
    EscapeInPlayWait,
    EscapeInTallyWait,
    LeavingEndingWait,
};

// One frame of input (and the few state changes that stand in for long play) towards the goal.
// Returns true when the window should be closed now.
bool drive(Goal goal) {
    switch (game.scene) {
        case Title:
            if (game.menu_shown == 0) {
                if (goal == Goal::TitleIntro) return headless::frame() == 30;
                if (goal != Goal::IntroEndWait) headless::set_pad_bits(pad_button_1);  // skips the opening
                return false;
            }
            if (goal == Goal::TitleMenu) return true;
            if (goal == Goal::CursorSound) headless::set_key(key_down, true);
            else headless::set_key(key_z, true);  // START
            return false;
        case Play:
            switch (goal) {
                case Goal::Playing: return game.stage_frame >= 20;
                case Goal::Paused:
                    if (game.play_state == Paused) return true;
                    headless::set_key(key_enter, game.stage_frame == 5);
                    return false;
                case Goal::GameOver:
                case Goal::GameOverWait:
                    if (game.play_state == GameOver) return goal == Goal::GameOver && game.game_over_frame == 10;
                    if (game.stage_frame == 5) game.ship.life = 0;  // the last hit
                    return false;
                case Goal::EscapeInPlayWait: headless::set_key(key_escape, game.stage_frame >= 5); return false;
                default:
                    if (game.stage_frame == 5) {  // the boss, beaten as it arrives
                        spawn_enemy(Boss, 200, 64, 0);
                        for (Enemy& e : game.enemies)
                            if (e.alive && e.kind == Boss) e.state = Destroyed;
                    }
                    return false;
            }
        case BossDefeated:
            if (goal == Goal::BossDefeated) return game.defeat_frame >= 5;
            if (goal == Goal::EscapeInTallyWait) headless::set_key(key_escape, game.defeat_frame >= 3);
            else if (game.ship.life > 1) game.ship.life = 1;  // a short tally
            return false;
        case Ending:
            if (goal == Goal::Ending) return game.ending_frame >= 100;
            headless::set_key(key_z, game.end_text_shown == 1);
            return false;
        default: return false;
    }
}

TEST_F(WholeProgram, AClosedWindowInEverySceneEndsTheRunAndSavesTheScore) {
    struct Case {
        const char* name;
        Goal goal;
        int scene;
        int play_state;
    };
    const Case cases[] = {
        {"title opening", Goal::TitleIntro, Title, -1}, {"title menu", Goal::TitleMenu, Title, -1},
        {"playing", Goal::Playing, Play, Playing},      {"paused", Goal::Paused, Play, Paused},
        {"game over", Goal::GameOver, Play, GameOver},  {"boss defeated", Goal::BossDefeated, BossDefeated, -1},
        {"ending", Goal::Ending, Ending, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        fs::remove("HiScore.dat");
        int closed_at = -1;
        const int result = run([&] {
            if (closed_at < 0 && drive(c.goal)) {
                closed_at = headless::frame();
                headless::request_close();
            }
        });
        EXPECT_EQ(result, 0);
        ASSERT_GE(closed_at, 0) << "the script never got there";
        EXPECT_EQ(headless::frame(), closed_at) << "the frame after the close is not run";
        EXPECT_EQ(game.scene, c.scene);
        if (c.play_state >= 0) {
            EXPECT_EQ(game.play_state, c.play_state);
        }
        EXPECT_EQ(hiscore_on_disk(), saved_score);
    }
}

TEST_F(WholeProgram, AClosedWindowDuringEveryBlockingWaitLetsTheWaitAndTheFrameFinish) {
    struct Case {
        const char* name;
        Goal goal;
        int ms;            // the wait, or -1 for a sound played to its end
        int scene_during;  // the scene whose handler waits
        int scene_after;   // where the frame leaves the game
    };
    const Case cases[] = {
        {"opening skipped", Goal::IntroSkipWait, 100, Title, Title},
        {"end of the opening", Goal::IntroEndWait, 50, Title, Title},
        {"cursor sound", Goal::CursorSound, -1, Title, Title},
        {"confirm sound", Goal::ConfirmSound, -1, Title, Play},
        {"end of the game over", Goal::GameOverWait, 2500, Play, Title},
        {"Escape in play", Goal::EscapeInPlayWait, 1500, Play, Title},
        {"Escape in the tally", Goal::EscapeInTallyWait, 500, BossDefeated, Title},
        {"leaving the ending", Goal::LeavingEndingWait, 100, Title, Title},  // the title is set before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        fs::remove("HiScore.dat");
        WaitTrap waiting;
        SoundHandle expected_sound = -1;
        waiting.matches = [&](int ms, SoundHandle sound) {
            if (game.scene != c.scene_during) return false;
            // The opening's 100 ms wait is not the ending's.
            if ((c.goal == Goal::LeavingEndingWait) != (game.ending_frame > 0)) return false;
            if (c.ms >= 0) return ms == c.ms;
            expected_sound = c.goal == Goal::CursorSound ? game.cursor_sound : game.confirm_sound;
            return ms < 0 && sound == expected_sound;
        };
        trap = &waiting;
        const int result = run([&] { drive(c.goal); });
        trap = nullptr;

        EXPECT_EQ(result, 0);
        ASSERT_TRUE(waiting.sprung) << "the script never reached the wait";
        EXPECT_GT(waiting.length, 0);
        EXPECT_EQ(waiting.clock_after - waiting.clock_before, waiting.length) << "the close shortened the wait";
        EXPECT_EQ(headless::frame(), waiting.frame + 1) << "the waiting frame is presented, the next is not run";
        EXPECT_EQ(game.scene, c.scene_after);
        EXPECT_EQ(hiscore_on_disk(), saved_score);
    }
}

// ---- the ending, left alone --------------------------------------------------------------

TEST_F(WholeProgram, TheEndingLeftWaitingFor100000FramesStaysSteady) {
    constexpr int wait_frames = 100000;
    int first_ending_frame = -1;
    int worst_x = 0;
    std::string unsteady;
    const int result = run(
        [&] {
            if (first_ending_frame < 0) {
                if (game.scene != Ending) {
                    drive(Goal::Ending);
                    return;
                }
                first_ending_frame = headless::frame();
            }
            if (game.scene != Ending) {  // it has answered the mouse: done
                headless::request_close();
                return;
            }
            const int waited = headless::frame() - first_ending_frame;
            const int b = game.end_text_brightness;
            const bool ok = game.ending_frame == waited && b >= (waited > 400 ? 127 : 0) && b <= 255 &&
                            game.end_text_step >= -2 && game.end_text_step <= 2 &&
                            (waited <= 450 || headless::current_music() == "SaveData\\FF6_3-16.MID");
            if (!ok && unsteady.empty())
                unsteady = "ending frame " + std::to_string(game.ending_frame) + " after " + std::to_string(waited) +
                           ", brightness " + std::to_string(b) + ", step " + std::to_string(game.end_text_step);
            worst_x = std::max(worst_x, to_pixels(game.ship.x));
            headless::clear_events();
            if (waited == wait_frames) headless::set_mouse_button(true);  // someone comes back
        },
        wait_frames + 10000);
    EXPECT_EQ(result, 0);
    ASSERT_GE(first_ending_frame, 0) << "the script never reached the ending";
    EXPECT_EQ(unsteady, "");
    EXPECT_LE(worst_x, 400 + 8) << "the ship stops well past the right edge";
    EXPECT_EQ(game.scene, Title) << "the ending still answers input after its long wait";
    EXPECT_EQ(game.ending_frame, wait_frames + 1);
}

}  // namespace
