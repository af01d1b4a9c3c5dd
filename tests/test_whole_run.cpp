// Whole runs through the real frame loop on the headless device: a stage from the title to the
// Boss's arrival, and a Boss's last hit point through the tally and the ending back to the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "enemies.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"
#include "key_codes.h"

namespace {

namespace fs = std::filesystem;

// Runs the real main loop under a scripted player and judges the run by the global game state and
// the headless library's records of frames, music and sounds. Each test hands run() a script,
// which the frame hook calls to press keys or set fields of game according to the scene. The
// expectations come after the loop has returned and use values the script saved in the test's
// locals. A script has to bring the game back to the title and leave from there; past frame_limit
// the hook asks for a close, and the check on the final frame number fails.
constexpr int frame_limit = 20000;

std::string screenshot_path(const std::string& name) {
    fs::path folder = fs::path(KORVANDEL_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    return (folder / name).string();
}

// Returns the lowest slot with a live Boss, or -1; a dead slot still marked Boss is passed over.
int find_boss() {
    for (int i = 0; i < 100; ++i)
        if (game.enemies[i].alive && game.enemies[i].kind == Boss) return i;
    return -1;
}

// Full red and green with blue from 150 to 249: 0xFFFFC8 passes with blue 200, while white fails
// with 255 and pure yellow with 0. The top byte is ignored.
bool is_warning_colour(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r == 255 && g == 255 && b >= 150 && b <= 249;
}

// The first matching event wins, so a tune started again later still reports its first frame; -1
// means that no path contained the name.
int frame_of_music(const std::string& name) {
    for (const headless::MusicEvent& e : headless::music_events())
        if (e.path.find(name) != std::string::npos) return e.frame;
    return -1;
}

class WholeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::start_headless_library();
        folder_ = test_support::enter_temp_folder_with_assets();
        // game is global and outlives a test, so what the last one left in it is cleared here.
        game = {};
        headless::reset();
        std::srand(1234);
        seed_library_random(1234);
    }
    // The hook holds a script that refers to the test's locals, which are gone once the test body
    // returns.
    void TearDown() override { headless::set_frame_hook(nullptr); }

    // The title's menu shows after its intro; holding fire there starts a run.
    void start_from_title() {
        if (game.menu_shown == 1) headless::set_key(key_z, true);
    }

    // The hook runs before the game reads this frame's input; the frame it builds has this number.
    int run(std::function<void()> script) {
        headless::set_frame_hook([script] {
            if (headless::frame() > frame_limit) headless::request_close();
            script();
        });
        return run_main_loop();
    }

    std::string folder_;
};

TEST_F(WholeRunTest, StageFromTheTitleToTheBoss) {
    bool started = false;
    // An entry left at 0 means that stage frame was not reached; the last index is 4299.
    int frame_of_stage[4300] = {};  // headless frame of each stage frame
    int warning_pixels = 0;
    bool boss_seen = false;
    int boss_seen_at_stage_frame = -1;

    const int result = run([&] {
        if (game.scene == Title) {
            // On the second visit started is true, so nothing is pressed here and the escape key
            // held since the stage ends the program.
            if (!started) start_from_title();
            return;
        }
        if (game.scene != Play) return;
        started = true;
        headless::set_key(key_z, false);
        game.ship.life = 1500;  // keeps the ship alive through the whole stage
        if (game.stage_frame < 4300) frame_of_stage[game.stage_frame] = headless::frame();
        if (game.stage_frame == 3101) {
            // The frame presented last is stage frame 3100.
            const std::uint32_t* shown = headless::presented_buffer();
            for (int i = 0; i < 320 * 240; ++i)
                if (is_warning_colour(shown[i])) ++warning_pixels;
            headless::save_png(headless::presented_buffer(), screenshot_path("warning.png"));
        }
        if (!boss_seen && find_boss() >= 0) {
            boss_seen = true;
            // The hook sees stage_frame already advanced past the frame that was built, so an
            // arrival on 4200 is recorded as 4201.
            boss_seen_at_stage_frame = game.stage_frame;
        }
        if (game.stage_frame > 4260) headless::set_key(key_escape, true);  // to the title, then out
    });

    EXPECT_EQ(result, 1);
    EXPECT_LT(headless::frame(), frame_limit);
    EXPECT_GT(warning_pixels, 500) << "WARNING! in pale yellow over the play field";
    EXPECT_TRUE(boss_seen);
    EXPECT_EQ(boss_seen_at_stage_frame, 4201) << "the Boss arrives on stage frame 4200";

    // Sound and music events carry headless frame numbers, so stage frames 3000 and 3200 are
    // translated before comparing.
    const int siren_frame = frame_of_stage[3000];
    const int boss_music_frame = frame_of_stage[3200];
    ASSERT_GT(siren_frame, 0);
    EXPECT_LT(frame_of_music("KONTYU.mid"), siren_frame) << "the stage music plays first";
    EXPECT_EQ(frame_of_music("BOSS.mid"), boss_music_frame);
    bool siren_started = false, siren_stopped = false;
    for (const headless::SoundEvent& e : headless::sound_events()) {
        if (e.sound != game.warning_sound) continue;
        // Assigned, not or-ed: the last such event decides, so a further start on another frame
        // turns the flag back to false.
        if (e.play_type == 3) siren_started = e.frame == siren_frame;
        if (e.play_type == -1 && e.frame == boss_music_frame) siren_stopped = true;
    }
    EXPECT_TRUE(siren_started);
    EXPECT_TRUE(siren_stopped);
    EXPECT_TRUE(fs::exists(fs::path(folder_) / "HiScore.dat"));
}

TEST_F(WholeRunTest, LastHitOnTheBossThroughTheEndingBackToTheTitle) {
    bool started = false, boss_weakened = false, left_ending = false;
    int score_at_defeat = -1, life_at_defeat = -1;
    int ending_music_frame_seen = 0;
    int scene_frames = 0;

    const int result = run([&] {
        switch (game.scene) {
            case Title:
                headless::release_all_keys();
                if (!started) start_from_title();
                else headless::set_key(key_escape, true);  // back on the title: leave the program
                return;
            case Play: {
                if (!started) {
                    started = true;
                    // Done once only; setting it on each frame would hold the stage at 4200.
                    game.stage_frame = 4200;  // straight to the Boss's arrival
                }
                game.ship.life = 1500;
                const int boss = find_boss();
                headless::release_all_keys();
                if (boss < 0) return;
                Enemy& e = game.enemies[boss];
                if (!boss_weakened) {
                    e.hit_points = 1;
                    boss_weakened = true;
                }
                // Line the ship up with the Boss's middle and tap fire.
                const int boss_middle = to_pixels(e.y) + game.enemy_heights[e.image] / 2;
                const int ship_middle = to_pixels(game.ship.y) + game.ship_height / 2;
                // A band of four pixels either side keeps the ship from jittering: with the Boss's
                // middle at 100, 95 presses down, 96 to 104 nothing, 105 up.
                if (ship_middle < boss_middle - 4) headless::set_key(key_down, true);
                if (ship_middle > boss_middle + 4) headless::set_key(key_up, true);
                // Down on even frames and up on odd ones, which gives repeated presses instead of
                // one long hold.
                headless::set_key(key_z, headless::frame() % 2 == 0);
                return;
            }
            case BossDefeated:
                headless::release_all_keys();
                // Taken on the scene's first frame only, before the tally adds to the score; a
                // negative life counts as 0.
                if (score_at_defeat < 0) {
                    score_at_defeat = game.score;
                    life_at_defeat = std::max(game.ship.life, 0);
                }
                ++scene_frames;
                // defeat_frame is n + 1 after the scene's frame n, which made the wave's update n.
                for (int update : {10, 30, 59}) {
                    if (game.defeat_frame == update + 1)
                        headless::save_png(headless::presented_buffer(),
                                           screenshot_path("shock_wave_" + std::to_string(update) + ".png"));
                }
                return;
            case Ending:
                if (game.ending_frame == 336)
                    headless::save_png(headless::presented_buffer(), screenshot_path("ending.png"));
                if (game.ending_frame == 451 && !headless::current_music().empty()) ending_music_frame_seen = 1;
                if (game.ending_frame >= 460) {
                    headless::set_key(key_space, true);
                    left_ending = true;
                }
                return;
        }
    });

    EXPECT_EQ(result, 1);
    EXPECT_LT(headless::frame(), frame_limit);
    ASSERT_GE(score_at_defeat, 0) << "the Boss was destroyed";
    EXPECT_TRUE(left_ending);
    EXPECT_EQ(ending_music_frame_seen, 1);
    EXPECT_GT(scene_frames, 60);
    // A fixed 10000 plus 20 per point of life left: a life of 1500 gives 40000 in all.
    EXPECT_EQ(game.score, score_at_defeat + 10000 + 20 * life_at_defeat);
    EXPECT_EQ(game.hiscore, game.score);
    EXPECT_EQ(game.ship.life, 0);
    EXPECT_EQ(game.scene, Title);
    EXPECT_EQ(frame_of_music("FF6_3-16.MID") > 0, true);

    int shock_sounds = 0;
    for (const headless::SoundEvent& e : headless::sound_events())
        if (e.sound == game.shock_wave_sound) ++shock_sounds;
    EXPECT_EQ(shock_sounds, 1);

    std::ifstream file(fs::path(folder_) / "HiScore.dat", std::ios::binary);
    unsigned char bytes[4] = {};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(bytes), 4));
    // Low byte first: 78 56 34 12 gives 0x12345678. The top byte is widened to unsigned before the
    // shift because 0x80 << 24 doesn't fit a signed int.
    const std::uint32_t stored = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    EXPECT_EQ(static_cast<std::int32_t>(stored), stored_hiscore_value(game.score));
}

}  // namespace
