// The desktop device with SDL's dummy video and audio drivers: closing never shortens a wait,
// sounds really play for their length, and music refuses what it cannot play.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "device.h"
#include "device_choice.h"
#include "game_fixture.h"
#include "gamelib.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class DesktopDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Asked for by name, the dummy drivers are allowed; the real ones are not needed.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        device = gamelib::make_desktop_device();
        gamelib::DeviceSettings settings;
        settings.windowed = true;
        settings.scale_x = settings.scale_y = 2.0;
        settings.caption = "KORVANDEL";
        std::string error;
        ASSERT_TRUE(device->open(settings, error)) << error;
    }
    void TearDown() override {
        if (device) device->close();
    }

    static void push_close_after(std::chrono::milliseconds delay) {
        std::thread([delay] {
            std::this_thread::sleep_for(delay);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }).detach();
    }

    // A 440 Hz tone, stereo 16-bit.
    static std::vector<std::int16_t> tone(int ms) {
        std::vector<std::int16_t> samples(static_cast<size_t>(gamelib::audio_rate) * ms / 1000 * 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 2 / 50) % 2 ? 8000 : -8000;
        return samples;
    }

    std::unique_ptr<gamelib::Device> device;
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST_F(DesktopDeviceTest, ACloseDuringAWaitDoesNotShortenItAndEveryPumpAfterReportsIt) {
    EXPECT_EQ(device->pump(), 0);
    const std::vector<std::uint32_t> picture(320 * 240, 0x00336699);
    device->present(picture.data());

    push_close_after(20ms);
    const auto start = Clock::now();
    device->wait(150);
    EXPECT_GE(ms_since(start), 150.0);
    EXPECT_NE(device->pump(), 0);
    EXPECT_NE(device->pump(), 0);
    device->wait(10);
    EXPECT_NE(device->pump(), 0);
}

TEST_F(DesktopDeviceTest, ASoundPlayedToItsEndTakesItsLengthEvenWhenTheWindowCloses) {
    const auto samples = tone(250);
    const gamelib::Pcm pcm{samples.data(), static_cast<int>(samples.size() / 2)};
    device->play_buffer(0, 0, pcm, false);
    EXPECT_TRUE(device->buffer_playing(0, 0));
    push_close_after(30ms);
    const auto start = Clock::now();
    device->wait_for_buffer(0, 0, 250);
    EXPECT_GE(ms_since(start), 200.0);  // the mixer's first block may already be out
    EXPECT_FALSE(device->buffer_playing(0, 0));
    EXPECT_NE(device->pump(), 0);
}

TEST_F(DesktopDeviceTest, BuffersPlayApartAndALoopPlaysUntilStopped) {
    const auto short_tone = tone(40);
    const auto long_tone = tone(400);
    const gamelib::Pcm once{short_tone.data(), static_cast<int>(short_tone.size() / 2)};
    const gamelib::Pcm loop{long_tone.data(), static_cast<int>(long_tone.size() / 2)};
    device->play_buffer(1, 0, loop, true);
    device->play_buffer(1, 1, once, false);
    device->play_buffer(2, 0, once, false);
    EXPECT_TRUE(device->buffer_playing(1, 0));
    EXPECT_TRUE(device->buffer_playing(1, 1));
    EXPECT_TRUE(device->buffer_playing(2, 0));
    EXPECT_FALSE(device->buffer_playing(1, 2));  // never played
    EXPECT_FALSE(device->buffer_playing(-1, 0));

    device->wait(600);
    EXPECT_TRUE(device->buffer_playing(1, 0)) << "the loop went past its end and stopped";
    EXPECT_FALSE(device->buffer_playing(1, 1));
    EXPECT_FALSE(device->buffer_playing(2, 0));
    device->stop_buffer(1, 0);
    EXPECT_FALSE(device->buffer_playing(1, 0));

    device->play_buffer(1, 0, loop, true);
    device->forget_sounds();
    EXPECT_FALSE(device->buffer_playing(1, 0));
}

// A frame's requests reach the mixer at its present; what plays then is what the last request
// of each buffer asked for, as if every request had gone to the mixer at once.
TEST_F(DesktopDeviceTest, AFramesRequestsLeaveEachBufferAsItsLastRequestSaid) {
    const auto samples = tone(200);
    const gamelib::Pcm pcm{samples.data(), static_cast<int>(samples.size() / 2)};
    const std::vector<std::uint32_t> picture(320 * 240, 0);
    enum Op { play, loop, stop };
    struct Case {
        std::vector<Op> ops;
        bool playing_at_present;
        bool playing_later;
    } cases[] = {
        {{play}, true, false},
        {{loop}, true, true},
        {{loop, stop}, false, false},
        {{loop, stop, play}, true, false},
        {{play, stop, loop}, true, true},
        {{loop, play}, true, false},
    };
    for (const Case& c : cases) {
        const int sound = static_cast<int>(&c - cases);
        for (Op op : c.ops) {
            if (op == stop) device->stop_buffer(sound, 0);
            else device->play_buffer(sound, 0, pcm, op == loop);
        }
        device->present(picture.data());
        EXPECT_EQ(Mix_Playing(-1), c.playing_at_present ? 1 : 0) << "case " << sound;
        device->wait(350);
        EXPECT_EQ(device->buffer_playing(sound, 0), c.playing_later) << "case " << sound;
        device->stop_buffer(sound, 0);
        device->wait(1);
    }
}

TEST_F(DesktopDeviceTest, ThousandsOfStartsOfOneSoundPlayItsBuffersFromTheirLastStart) {
    const auto samples = tone(300);
    const gamelib::Pcm pcm{samples.data(), static_cast<int>(samples.size() / 2)};
    const std::vector<std::uint32_t> picture(320 * 240, 0);
    // Buffers taken in turn, each stopped before it plays again, as start_sound does.
    const auto start_many = [&](int count) {
        for (int i = 0; i < count; ++i) {
            device->stop_buffer(0, i % 3);
            device->play_buffer(0, i % 3, pcm, false);
        }
    };
    start_many(998);
    device->present(picture.data());
    EXPECT_EQ(Mix_Playing(-1), 3);

    // Started again 200 ms in, every copy plays from its beginning, past the first one's end.
    device->wait(200);
    start_many(998);
    device->present(picture.data());
    device->wait(200);
    EXPECT_EQ(Mix_Playing(-1), 3);
    for (int b = 0; b < 3; ++b) device->stop_buffer(0, b);
    device->wait(1);  // a wait hands the stops over at once
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(DesktopDeviceTest, MusicPlaysAGeneratedTuneAndRefusesAFileOfNoLength) {
    std::ifstream in(std::string(KORVANDEL_SAVEDATA_DIR) + "/KONTYU.mid", std::ios::binary);
    const std::vector<std::uint8_t> tune{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(tune.empty());
    if (access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) != 0) GTEST_SKIP() << "no sound font";
    EXPECT_TRUE(device->play_music("SaveData\\KONTYU.mid", tune));
    device->wait(100);

    // A header that promises a track and has none: a looping synth would spin on it forever.
    const std::vector<std::uint8_t> empty_song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
    EXPECT_FALSE(device->play_music("SaveData\\empty.mid", empty_song));
    EXPECT_TRUE(device->play_music("SaveData\\KONTYU.mid", tune));
    device->wait(50);
    device->stop_music();
    device->wait(20);  // the device closes cleanly with a piece being freed
}

std::atomic<int> loudest{0};

void watch_loudest(void*, Uint8* stream, int length) {
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    int peak = loudest.load();
    for (int i = 0; i < length / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    loudest.store(peak);
}

// The game's own worst: a volley's three shot copies and three explosions started in one frame,
// over the loudest piece, through the real mixer's gains, stay below full scale.
TEST(DesktopMix, ThreeShotsAndThreeExplosionsOverTheMusicDoNotClip) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string folder = test_support::enter_temp_folder_with_assets();
    gamelib::use_device(gamelib::DeviceKind::Desktop);
    set_windowed_mode(1);
    ASSERT_EQ(init_library(), 0) << last_library_error();
    const SoundHandle shot = load_sound_file("SaveData\\SHOOT.wav", 3, -1);
    const SoundHandle blast = load_sound_file("SaveData\\BOM.wav", 3, -1);
    ASSERT_GE(shot, 0);
    ASSERT_GE(blast, 0);
    play_music_file("SaveData\\BOSS.mid", 3);
    Mix_SetPostMix(watch_loudest, nullptr);
    loudest = 0;
    // Several starts, each meeting the music at another point of the piece.
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 4; ++i) start_sound(shot, 1, 1);
        for (int i = 0; i < 3; ++i) start_sound(blast, 1, 1);
        present_back_buffer();
        wait_milliseconds(430 + 37 * round);
    }
    Mix_SetPostMix(nullptr, nullptr);
    shut_down_library();
    gamelib::use_device(gamelib::DeviceKind::Headless);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    std::printf("loudest sample of the mix: %d of 32767\n", loudest.load());
    EXPECT_GT(loudest.load(), 3000) << "nothing was heard";
    EXPECT_LT(loudest.load(), 32767) << "the mix reached full scale";
}

}  // namespace
