// Faults the real program survives on the desktop device, run through run_game with SDL's dummy
// video driver: the joypad unplugged mid-run, no audio device, no MIDI sound font, and damaged
// music files handed to the synth. Input comes from a virtual game controller, the only input
// the dummy driver can be given.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "call_hooks.h"
#include "device_choice.h"
#include "frame_loop.h"
#include "game_fixture.h"
#include "library_fixture.h"

namespace fs = std::filesystem;

namespace {

std::function<void(int frame)> frame_script;
int frames_presented = 0;
int frame_scripted = -1;

// The script runs at the first pump of every frame, as the headless device's frame hook would.
void run_frame_script(const gamelib::CallInfo& call) {
    if (call.call == gamelib::Call::Present && call.leaving) ++frames_presented;
    if (call.call != gamelib::Call::Pump || call.leaving) return;
    if (frame_script && frame_scripted != frames_presented) {
        frame_scripted = frames_presented;
        frame_script(frames_presented);
    }
}

constexpr int button_a = 0;        // the controller's south button: joypad button 1
constexpr int button_dpad_right = 14;

// A game controller plugged in and out through SDL's virtual joysticks.
class VirtualPad {
public:
    void plug() {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
    }
    void unplug() {
        if (joystick_ == nullptr) return;
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        joystick_ = nullptr;
    }
    bool plugged() const { return joystick_ != nullptr; }
    void hold(int button, bool down) {
        if (joystick_ != nullptr) SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

void quit_now() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

class DesktopFaults : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The dummy driver's window never has the focus, and SDL drops pad input without it.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        folder = test_support::enter_temp_folder_with_assets();
        game = {};
        gamelib::use_device(gamelib::DeviceKind::Desktop);
        override_start_seed(99);
        frames_presented = 0;
        frame_scripted = -1;
        gamelib::set_call_hook(run_frame_script);
    }
    void TearDown() override {
        frame_script = nullptr;
        gamelib::set_call_hook(nullptr);
        gamelib::use_device(gamelib::DeviceKind::Headless);
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
};

// Plugs the pad, starts a run with its button 1 and plays `play_frames` frames holding right,
// firing now and then; then closes the window. Returns run_game's result.
int play_with_pad(int play_frames) {
    VirtualPad pad;
    int play_started = -1;
    frame_script = [&](int frame) {
        if (frame == 1) pad.plug();
        if (frame > 600) quit_now();  // the script is stuck
        if (game.scene == Title) {
            pad.hold(button_a, frame % 4 < 2);  // skips the opening, then confirms START
            return;
        }
        if (play_started < 0) play_started = frame;
        pad.hold(button_a, frame % 6 == 0);
        pad.hold(button_dpad_right, true);
        if (frame - play_started >= play_frames) quit_now();
    };
    const int result = run_game(nullptr, nullptr, "", 1);
    frame_script = nullptr;
    pad.unplug();
    return result;
}

TEST_F(DesktopFaults, AJoypadUnpluggedMidRunStopsTheShipAndPlugsBackIn) {
    VirtualPad pad;
    int play_started = -1;
    std::vector<int> x_at;  // the ship's x at the start of every play frame
    std::vector<int> bits_at;
    constexpr int unplug_at = 15, plug_again_at = 30, end_at = 45;
    frame_script = [&](int frame) {
        if (frame == 1) pad.plug();
        if (frame > 600) quit_now();
        if (game.scene == Title) {
            pad.hold(button_a, frame % 4 < 2);
            return;
        }
        if (play_started < 0) play_started = frame;
        const int n = frame - play_started;
        x_at.push_back(to_pixels(game.ship.x));
        bits_at.push_back(read_joypad_bits(1));
        if (n == unplug_at) pad.unplug();  // with the stick held right
        if (n == plug_again_at) pad.plug();
        pad.hold(button_a, false);
        pad.hold(button_dpad_right, true);
        if (n >= end_at) quit_now();
    };
    EXPECT_EQ(run_game(nullptr, nullptr, "", 1), 0);
    frame_script = nullptr;
    pad.unplug();

    ASSERT_GE(play_started, 0) << "the pad did not start a run";
    ASSERT_GT(x_at.size(), static_cast<std::size_t>(end_at));
    EXPECT_EQ(game.scene, Play);
    EXPECT_GT(x_at[unplug_at], x_at[2]) << "the ship flew right while the pad was in";
    for (int n = unplug_at + 1; n <= plug_again_at; ++n) {
        EXPECT_EQ(x_at[n], x_at[unplug_at + 1]) << "frame " << n << ": the ship moved with no pad";
        EXPECT_EQ(bits_at[n], 0) << "frame " << n;
    }
    EXPECT_GT(x_at[end_at], x_at[plug_again_at + 1]) << "the pad plugged in again moves the ship";
    EXPECT_TRUE(fs::exists("HiScore.dat"));
}

// Runs the program in a child process (its environment and mounts changed by `prepare`),
// its stderr caught. 77 from prepare means the fault cannot be made here.
struct ChildRun {
    int status = -1;
    std::string err;
};
ChildRun run_in_child(const std::function<int()>& prepare) {
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        const int prepared = prepare();
        if (prepared != 0) _exit(prepared);
        const int result = play_with_pad(20);
        _exit(result == 0 && fs::exists("HiScore.dat") ? 0 : 1);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST_F(DesktopFaults, NoAudioDeviceOrNoSoundFontPlaysSilentWithOneLine) {
    struct Case {
        const char* name;
        std::function<int()> prepare;
        const char* said;
    };
    const Case cases[] = {
        {"no audio device",
         [] {
             setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
             return 0;
         },
         "without sound"},
        {"no sound font",
         [] {
             // The font's folder hidden under an empty one, for this process alone.
             if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("korvandel-test", "/usr/share/sounds/sf2", "tmpfs", 0, "size=4k") != 0)
                 return 77;
             return 0;
         },
         "without music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("HiScore.dat");
        const ChildRun run = run_in_child(c.prepare);
        if (run.status == 77) {
            std::printf("skipped %s: cannot hide the sound font here\n", c.name);
            continue;
        }
        EXPECT_EQ(run.status, 0) << "the game did not play on and end cleanly; stderr: " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(DesktopFaults, DamagedMusicFilesPlaySilentWithoutCrashing) {
    if (access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) != 0) GTEST_SKIP() << "no sound font";
    set_windowed_mode(1);
    ASSERT_EQ(init_library(), 0) << last_library_error();
    set_archive_extension("dat");
    fs::remove("SaveData");
    fs::create_directory("SaveData");

    std::mt19937 random(5);
    int variants = 0;
    testing::internal::CaptureStderr();
    for (const char* name : {"KONTYU.mid", "BOSS.mid", "FF6_3-16.MID"}) {
        std::ifstream in(fs::path(test_support::savedata_dir()) / name, std::ios::binary);
        const test_files::Bytes song{std::istreambuf_iterator<char>(in), {}};
        std::vector<test_files::Bytes> damaged;
        for (std::size_t length : {std::size_t{0}, std::size_t{14}, std::size_t{22}, song.size() / 2, song.size() - 1})
            damaged.emplace_back(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(length));
        test_files::Bytes noise(song.size()), body = song;
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        for (std::size_t i = 22; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(random());
        damaged.push_back(noise);
        damaged.push_back(body);  // header and first track header kept, events random
        for (const test_files::Bytes& bytes : damaged) {
            test_files::write("SaveData/damaged.mid", bytes);
            play_music_file("SaveData\\damaged.mid", 3);
            wait_milliseconds(60);  // the synth and the mixer's thread have a go at it
            ++variants;
        }
    }
    halt_music();
    EXPECT_EQ(shut_down_library(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(variants, 21);
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << "music that cannot play is said once: " << err;
}

}  // namespace
