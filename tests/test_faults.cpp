// Faults the whole program must survive, run through run_game on the headless device: the
// window closed in every scene and during every blocking wait, an ending left waiting with no
// input, and damaged asset files.
//
// The test is linked with --wrap for wait_milliseconds and start_sound, so that a close can be
// made to arrive while the game is inside one of its blocking waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "device_choice.h"
#include "enemies.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "hiscore.h"
#include "library_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int key_escape = 1;
constexpr int key_enter = 28;
constexpr int key_z = 44;
constexpr int key_down = 208;
constexpr int pad_button_1 = 0x10;
constexpr std::int32_t saved_score = 43210;

using Bytes = std::vector<unsigned char>;

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- a close that arrives during a blocking wait -----------------------------------------

struct WaitTrap {
    // Decides whether this is the wait to interrupt. A plain wait passes sound as -1, and a sound
    // passes ms as -1.
    std::function<bool(int ms, SoundHandle sound)> matches;  // ms < 0: a sound played to its end
    bool sprung = false;
    int frame = -1;
    std::int64_t clock_before = 0;
    // Zero means the end of the wait has not been recorded yet.
    std::int64_t clock_after = 0;
    std::int64_t length = 0;  // of the wait, or of the sound
};
// Null outside the test that watches waits, and the wrappers then only pass their calls on. It
// points at a local of that test, so it must be reset before the local goes away.
WaitTrap* trap = nullptr;

// Runs just before the real wait and fires at most once per trap. It notes the frame, the clock
// and the expected length, then asks for the close, so the request is already pending when the
// wait begins.
void spring(int ms, SoundHandle sound) {
    if (trap == nullptr || trap->sprung || !trap->matches(ms, sound)) return;
    trap->sprung = true;
    trap->frame = headless::frame();
    trap->clock_before = headless::clock_ms();
    trap->length = ms >= 0 ? ms : headless::sound_length_ms(sound);
    headless::request_close();
}
// Runs after every wrapped wait, but keeps only the first clock reading after the trap has sprung.
// Later waits in the same frame therefore do not stretch the measured time.
void after_wait() {
    if (trap != nullptr && trap->sprung && trap->clock_after == 0) trap->clock_after = headless::clock_ms();
}

}  // namespace

// With --wrap the linker sends calls of a symbol to its __wrap_ name and resolves __real_ to the
// original. The names are the mangled C++ ones, with the parameter types in them, so changing a
// signature means changing these names and the link options too.
extern "C" int __real__Z17wait_millisecondsi(int ms);
extern "C" int __wrap__Z17wait_millisecondsi(int ms) {
    spring(ms, -1);
    const int result = __real__Z17wait_millisecondsi(ms);
    after_wait();
    return result;
}
extern "C" int __real__Z11start_soundiii(int sound, int play_type, int from_start);
extern "C" int __wrap__Z11start_soundiii(int sound, int play_type, int from_start) {
    // Only play type 0 is treated as a sound played to its end. Other types are passed on without
    // touching the trap.
    if (play_type == 0) spring(-1, sound);
    const int result = __real__Z11start_soundiii(sound, play_type, from_start);
    if (play_type == 0) after_wait();
    return result;
}

namespace {

// A program run in a folder of its own with the generated assets.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test_support::enter_temp_folder_with_assets();
        reset_run();
    }
    void TearDown() override {
        // The hook and the trap can refer to locals of the test body, so neither may outlive it.
        headless::set_frame_hook(nullptr);
        trap = nullptr;
        // The test leaves its folder before deleting it. The error code overload keeps a failed
        // delete from throwing out of the teardown.
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Also called before each case inside a test, because one test runs the whole program many
    // times and no state may carry over. The fixed seed keeps the cases repeatable.
    static void reset_run() {
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Headless);
        headless::reset();
        override_start_seed(4321);
    }
    // Runs the program; the hook runs at the start of every frame with no input held.
    static int run(const std::function<void()>& hook, int frame_limit = 20000) {
        // The lambda holds the caller's hook by reference, which is valid only until run returns,
        // so it is removed again below. Input is released before the hook is called, so a key
        // stays down only while the script presses it again on each frame.
        headless::set_frame_hook([&hook, frame_limit] {
            headless::release_all_keys();
            headless::set_pad_bits(0);
            headless::set_mouse_button(false);
            // The score is put into memory once the run has begun. Finding it on disk afterwards
            // shows that this run saved it.
            if (headless::frame() == 0) game.hiscore = saved_score;
            if (headless::frame() > frame_limit) headless::request_close();  // a stuck script
            hook();
        });
        const int result = run_game(nullptr, nullptr, "", 1);
        headless::set_frame_hook(nullptr);
        return result;
    }
    static std::int32_t hiscore_on_disk() {
        // Overwrites the score still in memory, so the expected value can come back only through
        // the load.
        game.hiscore = -1;
        load_hiscore();
        return game.hiscore;
    }
    std::string folder;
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
    // The script keeps no state of its own. It looks at the scene the game is in on each frame, so
    // a far goal simply passes through the earlier scenes on its way.
    switch (game.scene) {
        case Title:
            if (game.menu_shown == 0) {
                if (goal == Goal::TitleIntro) return headless::frame() == 30;
                // Every goal beyond the opening skips it, except the one that needs the opening to
                // run to its own end.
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
                    // Enter is down for the single frame in which stage_frame is 5.
                    headless::set_key(key_enter, game.stage_frame == 5);
                    return false;
                case Goal::GameOver:
                case Goal::GameOverWait:
                    // GameOver closes on its tenth frame, while GameOverWait lets the scene run on
                    // until it reaches its blocking wait.
                    if (game.play_state == GameOver) return goal == Goal::GameOver && game.game_over_frame == 10;
                    if (game.stage_frame == 5) game.ship.life = 0;  // the last hit
                    return false;
                case Goal::EscapeInPlayWait: headless::set_key(key_escape, game.stage_frame >= 5); return false;
                // Goals that lie beyond the stage come through here.
                default:
                    if (game.stage_frame == 5) {  // the boss, beaten as it arrives
                        spawn_enemy(Boss, 200, 64, 0);
                        // The table is searched for the boss, so the script does not depend on
                        // which slot the spawn used. Setting the state leaves the rest of the
                        // defeat to the game's own code.
                        for (Enemy& e : game.enemies)
                            if (e.alive && e.kind == Boss) e.state = Destroyed;
                    }
                    return false;
            }
        case BossDefeated:
            if (goal == Goal::BossDefeated) return game.defeat_frame >= 5;
            // For the tally goal Escape is held from the third frame on and the lives are left
            // alone. The other goals cut the lives to one to get through sooner.
            if (goal == Goal::EscapeInTallyWait) headless::set_key(key_escape, game.defeat_frame >= 3);
            else if (game.ship.life > 1) game.ship.life = 1;  // a short tally
            return false;
        case Ending:
            if (goal == Goal::Ending) return game.ending_frame >= 100;
            // Z is pressed only while the end text is shown, which is what takes LeavingEndingWait
            // out of the ending.
            headless::set_key(key_z, game.end_text_shown == 1);
            return false;
        default: return false;
    }
}

TEST_F(Faults, AClosedWindowInEverySceneEndsTheRunAndSavesTheScore) {
    struct Case {
        const char* name;
        Goal goal;
        int scene;
        int play_state;
    };
    // A play state of -1 means that it is not checked, as it matters only in the Play scene.
    const Case cases[] = {
        {"title opening", Goal::TitleIntro, Title, -1}, {"title menu", Goal::TitleMenu, Title, -1},
        {"playing", Goal::Playing, Play, Playing},      {"paused", Goal::Paused, Play, Paused},
        {"game over", Goal::GameOver, Play, GameOver},  {"boss defeated", Goal::BossDefeated, BossDefeated, -1},
        {"ending", Goal::Ending, Ending, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        // A score file left by the previous case would satisfy the check at the end even if this
        // run saved nothing.
        fs::remove("HiScore.dat");
        int closed_at = -1;
        const int result = run([&] {
            // Once closed_at is set, drive is no longer called, so the script cannot push the game
            // on after the close.
            if (closed_at < 0 && drive(c.goal)) {
                closed_at = headless::frame();
                headless::request_close();
            }
        });
        EXPECT_EQ(result, 0);
        ASSERT_GE(closed_at, 0) << "the script never got there";
        // The hook runs at the start of a frame. If the counter still equals closed_at, no further
        // frame was begun.
        EXPECT_EQ(headless::frame(), closed_at) << "the frame after the close is not run";
        EXPECT_EQ(game.scene, c.scene);
        if (c.play_state >= 0) {
            EXPECT_EQ(game.play_state, c.play_state);
        }
        EXPECT_EQ(hiscore_on_disk(), saved_score);
    }
}

TEST_F(Faults, AClosedWindowDuringEveryBlockingWaitLetsTheWaitAndTheFrameFinish) {
    struct Case {
        const char* name;
        Goal goal;
        int ms;            // the wait, or -1 for a sound played to its end
        int scene_during;  // the scene whose handler waits
        int scene_after;   // where the frame leaves the game
    };
    // The scene during the wait and the scene afterwards can differ within one frame. The game
    // over waits 2500 ms while still in Play, and the same frame then leaves the game in Title.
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
            // The handles are read when the sound starts, because they belong to the run in
            // progress and are not known when the case is set up.
            expected_sound = c.goal == Goal::CursorSound ? game.cursor_sound : game.confirm_sound;
            return ms < 0 && sound == expected_sound;
        };
        trap = &waiting;
        // The result of drive is ignored, since the trap makes the close request.
        const int result = run([&] { drive(c.goal); });
        trap = nullptr;

        EXPECT_EQ(result, 0);
        ASSERT_TRUE(waiting.sprung) << "the script never reached the wait";
        EXPECT_GT(waiting.length, 0);
        // The simulated clock must advance by the full length, for example by 1500 for Escape in
        // play, although the close was requested before the wait began.
        EXPECT_EQ(waiting.clock_after - waiting.clock_before, waiting.length) << "the close shortened the wait";
        EXPECT_EQ(headless::frame(), waiting.frame + 1) << "the waiting frame is presented, the next is not run";
        EXPECT_EQ(game.scene, c.scene_after);
        EXPECT_EQ(hiscore_on_disk(), saved_score);
    }
}

// ---- the ending, left alone --------------------------------------------------------------

TEST_F(Faults, TheEndingLeftWaitingFor100000FramesStaysSteady) {
    constexpr int wait_frames = 100000;
    int first_ending_frame = -1;
    int worst_x = 0;
    std::string unsteady;
    const int result = run(
        [&] {
            // The script only leads up to the ending. From its first frame on drive is not called,
            // so no key is pressed and the scene is truly left alone.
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
            // Zero on the first frame of the ending, and from then on it must match the game's own
            // ending_frame exactly.
            const int waited = headless::frame() - first_ending_frame;
            const int b = game.end_text_brightness;
            // Brightness may start from 0, but after 400 frames it has to stay between 127 and
            // 255. The music is checked only after 450 frames, which leaves time for it to change.
            const bool ok = game.ending_frame == waited && b >= (waited > 400 ? 127 : 0) && b <= 255 &&
                            game.end_text_step >= -2 && game.end_text_step <= 2 &&
                            (waited <= 450 || headless::current_music() == "SaveData\\FF6_3-16.MID");
            // Only the first bad frame is kept, so a lasting fault gives one readable message
            // instead of one for each frame.
            if (!ok && unsteady.empty())
                unsteady = "ending frame " + std::to_string(game.ending_frame) + " after " + std::to_string(waited) +
                           ", brightness " + std::to_string(b) + ", step " + std::to_string(game.end_text_step);
            worst_x = std::max(worst_x, to_pixels(game.ship.x));
            // Emptied on every frame so that recorded events do not pile up over the long run.
            headless::clear_events();
            // The button is down for this one frame only, as run releases it before the next call
            // of the hook.
            if (waited == wait_frames) headless::set_mouse_button(true);  // someone comes back
        },
        wait_frames + 10000);
    // The limit passed above has to exceed the wait, because the default of 20000 frames would
    // close the window long before the click.
    EXPECT_EQ(result, 0);
    ASSERT_GE(first_ending_frame, 0) << "the script never reached the ending";
    EXPECT_EQ(unsteady, "");
    EXPECT_LE(worst_x, 400 + 8) << "the ship stops well past the right edge";
    EXPECT_EQ(game.scene, Title) << "the ending still answers input after its long wait";
    // The count is 100000 when the hook presses the button, and the frame that handles the click
    // still adds one.
    EXPECT_EQ(game.ending_frame, wait_frames + 1);
}

// ---- damaged asset files -----------------------------------------------------------------

TEST_F(Faults, EveryAssetTruncatedOrRandomEndsWithTheFileNamedOrLoads) {
    // A SaveData folder of links to the generated files, one of them replaced at a time.
    const fs::path assets = test_support::savedata_dir();
    // Removing a link takes away the link and not the folder behind it, so the shared assets stay
    // in place.
    fs::remove("SaveData");
    fs::create_directory("SaveData");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(assets)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        names.push_back(name);
        fs::create_symlink(entry.path(), fs::path("SaveData") / name);
    }
    // Directory order is not specified. Sorting gives each file the same random bytes from the
    // seeded generator on every run.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 28u);

    std::mt19937 random(99);
    auto random_bytes = [&](std::size_t n) {
        Bytes b(n);
        for (unsigned char& c : b) c = static_cast<unsigned char>(random());
        return b;
    };
    const Bytes old_hiscore = {'k', 'e', 'e', 'p'};
    int failed_starts = 0, silent_starts = 0;
    for (const std::string& name : names) {
        const Bytes original = read_bytes(assets / name);
        // Bitmaps have 54 bytes of headers, 14 and 40. The other files use 44, the length of a
        // plain WAV header, whatever their format.
        const std::size_t header = name.find(".bmp") != std::string::npos ? 54 : 44;
        std::vector<std::pair<std::string, Bytes>> variants;
        // The cuts give an empty file, a few bytes, a header with no data, half a file and a file
        // that lacks only its last byte.
        for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{13}, header, original.size() / 2,
                                   original.size() - 1})
            variants.emplace_back("cut to " + std::to_string(length), Bytes(original.begin(), original.begin() + length));
        variants.emplace_back("random bytes", random_bytes(original.size()));
        Bytes body = random_bytes(original.size());
        // An intact header gets the file past checks of its first bytes, so the loader has to cope
        // with the random data behind it.
        std::copy(original.begin(), original.begin() + header, body.begin());
        variants.emplace_back("header kept, random after it", body);

        // Six cuts and two random forms make eight variants, so 28 files give 224 starts.
        for (const auto& [what, bytes] : variants) {
            SCOPED_TRACE(name + " " + what);
            reset_run();
            // The link has to go first. Writing through it would damage the generated file that
            // other tests share.
            fs::remove(fs::path("SaveData") / name);
            write_bytes(fs::path("SaveData") / name, bytes);
            // Written anew for each variant, because a start that succeeds may replace it. After a
            // failed start these same bytes must still be there.
            write_bytes("HiScore.dat", old_hiscore);
            headless::set_frame_hook([] {
                if (headless::frame() == 2) headless::request_close();
            });
            testing::internal::CaptureStderr();
            const int result = run_game(nullptr, nullptr, "", 1);
            const std::string err = testing::internal::GetCapturedStderr();
            headless::set_frame_hook(nullptr);

            // A failed start must name the damaged file in exactly one line of output, run no
            // frame and leave the score file untouched.
            if (result == 1) {
                ++failed_starts;
                EXPECT_NE(err.find("SaveData\\" + name), std::string::npos) << err;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                EXPECT_EQ(headless::frame(), 0) << "no frame after a failed start";
                EXPECT_EQ(read_bytes("HiScore.dat"), old_hiscore);
            } else {
                ++silent_starts;
                EXPECT_EQ(result, 0) << err;
                EXPECT_EQ(headless::frame(), 2) << "the game ran";
                EXPECT_EQ(err, "") << "a start that goes on says nothing";
            }
            // Restores the link, so that only one file is damaged at a time.
            fs::remove(fs::path("SaveData") / name);
            fs::create_symlink(assets / name, fs::path("SaveData") / name);
        }
    }
    // Damaged sounds and tested pictures end the start; the music (read only when played) and
    // the untested pictures do not.
    EXPECT_GT(failed_starts, 100);
    // The two lower limits make sure that both outcomes really occur. Without them the test would
    // also pass if every start failed, or if none did.
    EXPECT_GT(silent_starts, 50);
}

TEST_F(Faults, ADamagedArchiveEndsTheStartWithAFileNamedOrLoads) {
    // The generated files as "SaveData.dat", which then stands in for the folder.
    std::vector<std::pair<std::string, test_files::Bytes>> entries;
    for (const auto& entry : fs::directory_iterator(test_support::savedata_dir())) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        const Bytes bytes = read_bytes(entry.path());
        entries.emplace_back(name, test_files::Bytes(bytes.begin(), bytes.end()));
    }
    const test_files::Bytes whole = test_files::zip(entries);
    std::mt19937 random(7);
    std::vector<std::pair<std::string, test_files::Bytes>> variants;
    // The end record of a zip without a comment is 22 bytes long, so size() - 22 removes just that
    // record, while size() - 1 leaves it one byte short.
    for (std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{22}, whole.size() / 2, whole.size() - 22,
                               whole.size() - 1})
        variants.emplace_back("cut to " + std::to_string(length),
                              test_files::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    test_files::Bytes noise(whole.size());
    for (auto& c : noise) c = static_cast<std::uint8_t>(random());
    variants.emplace_back("random bytes", noise);
    test_files::Bytes scrambled = whole;  // every 97th byte changed: entries and directory alike
    // The value mixed in lies between 1 and 255 and is never 0, so every chosen byte, at 0, 97,
    // 194 and so on, really changes.
    for (std::size_t i = 0; i < scrambled.size(); i += 97) scrambled[i] ^= static_cast<std::uint8_t>(1 + random() % 255);
    variants.emplace_back("scrambled", scrambled);

    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        reset_run();
        test_files::write("SaveData.dat", bytes);
        write_bytes("HiScore.dat", {'k', 'e', 'e', 'p'});
        headless::set_frame_hook([] {
            if (headless::frame() == 2) headless::request_close();
        });
        testing::internal::CaptureStderr();
        const int result = run_game(nullptr, nullptr, "", 1);
        const std::string err = testing::internal::GetCapturedStderr();
        headless::set_frame_hook(nullptr);
        if (result == 1) {
            // Only the folder prefix is required here, because the damage is to the archive as a
            // whole and any entry may be the first to fail.
            EXPECT_NE(err.find("SaveData\\"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(read_bytes("HiScore.dat"), (Bytes{'k', 'e', 'e', 'p'}));
        } else {
            // A start that goes on is checked for its result and its frame count, but not for
            // silence.
            EXPECT_EQ(result, 0) << err;
            EXPECT_EQ(headless::frame(), 2);
        }
    }
}

}  // namespace
