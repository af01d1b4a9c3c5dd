// The desktop device with SDL's dummy video and audio drivers: closing never shortens a wait,
// sounds really play for their length, and music refuses what it cannot play. Then the frame
// clock and the whole-factor picture scale it presents with.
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
#include "frame_clock.h"
#include "game_fixture.h"
#include "gamelib.h"
#include "picture_scale.h"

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

using std::chrono::nanoseconds;

TEST(TickClock, TicksStayOnTheGridFromTheOriginAndALateFrameSkipsWhatItMissed) {
    gamelib::TickClock clock(60);
    const Clock::time_point origin{std::chrono::seconds(1000)};
    clock.start(origin);
    struct Case {
        nanoseconds after_origin;
        nanoseconds next;
    };
    const Case cases[] = {
        {nanoseconds(0), nanoseconds(16666666)},                 // on a tick: the one after
        {nanoseconds(1), nanoseconds(16666666)},
        {nanoseconds(16666666), nanoseconds(33333333)},
        {nanoseconds(22000000), nanoseconds(33333333)},          // the ordinary frame
        {nanoseconds(40000000), nanoseconds(50000000)},          // one tick missed
        {std::chrono::hours(1) - nanoseconds(1), std::chrono::hours(1)},  // no drift in an hour
        {std::chrono::hours(1), std::chrono::hours(1) + nanoseconds(16666666)},
        {-std::chrono::milliseconds(5), nanoseconds(0)},         // before the origin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clock.next_after(origin + c.after_origin) - origin, c.next)
            << "at " << c.after_origin.count() << " ns";
    }
}

TEST(VsyncCheck, TrustsVsyncOnlyWhenFramesLandTwoBlanksApart) {
    struct Case {
        const char* display;
        std::vector<double> gaps_ms;  // repeated until the check decides
        gamelib::VsyncCheck::Verdict verdict;
    };
    using V = gamelib::VsyncCheck::Verdict;
    const Case cases[] = {
        {"60 Hz, blocking", {33.3, 33.4, 33.3}, V::Blocks},
        {"60 Hz, blocking, a load held one frame up", {33.3, 33.3, 33.3, 33.3, 33.3, 250.0}, V::Blocks},
        {"not blocking", {21.5, 22.0, 21.0}, V::DoesNotBlock},
        {"144 Hz, blocking", {20.8, 20.8, 27.8}, V::DoesNotBlock},
        {"50 Hz, blocking", {40.0}, V::DoesNotBlock},
    };
    for (const Case& c : cases) {
        gamelib::VsyncCheck check(60);
        Clock::time_point t{std::chrono::seconds(5)};
        EXPECT_EQ(check.presented(t), V::Undecided) << c.display;
        for (int i = 0; i < gamelib::VsyncCheck::gaps_needed; ++i) {
            if (i < gamelib::VsyncCheck::gaps_needed - 1) {
                EXPECT_EQ(check.verdict(), V::Undecided) << c.display;
            }
            t += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double, std::milli>(c.gaps_ms[i % c.gaps_ms.size()]));
            check.presented(t);
        }
        EXPECT_EQ(check.verdict(), c.verdict) << c.display;
        // Decided once: later frames do not reopen the question.
        check.presented(t + std::chrono::seconds(1));
        EXPECT_EQ(check.verdict(), c.verdict) << c.display;
    }
}

TEST(PictureScale, TheLargestWholeFactorThatFitsCentredWithBlackAround) {
    struct Case {
        int window_w, window_h;
        gamelib::PictureRect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480, 2}},       // the window
        {1920, 1080, {320, 60, 1280, 960, 4}},  // 4.5 would make pixels 4 and 5 wide
        {1280, 720, {160, 0, 960, 720, 3}},
        {1366, 768, {203, 24, 960, 720, 3}},
        {2560, 1080, {640, 60, 1280, 960, 4}},  // a wide screen: the height decides
        {300, 200, {-10, -20, 320, 240, 1}},    // smaller than the picture: its middle
    };
    for (const Case& c : cases) {
        const gamelib::PictureRect r = gamelib::whole_factor_fit(c.window_w, c.window_h, 320, 240);
        EXPECT_EQ(r.factor, c.expected.factor) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.x, c.expected.x) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.y, c.expected.y) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.w, c.expected.w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(r.h, c.expected.h) << c.window_w << "x" << c.window_h;
    }
}

TEST(PictureScale, EveryScreenPixelIsItsGamePixelAndNothingOutsideIsTouched) {
    constexpr int pw = 3, ph = 2;
    const std::uint32_t picture[pw * ph] = {1, 2, 3, 4, 5, 6};
    constexpr std::uint32_t untouched = 0xDEADBEEF;
    struct Case {
        int target_w, target_h;
        gamelib::PictureRect rect;
    };
    const Case cases[] = {
        {11, 8, {1, 1, 9, 6, 3}},     // inside, with a border
        {5, 3, {-2, -1, 9, 6, 3}},    // clipped on every side
        {3, 2, {0, 0, 3, 2, 1}},      // factor 1
    };
    for (const Case& c : cases) {
        const int pitch_pixels = c.target_w + 2;  // rows wider than the picture's part
        std::vector<std::uint32_t> target(static_cast<size_t>(pitch_pixels) * c.target_h, untouched);
        gamelib::scale_whole(picture, pw, ph, target.data(), pitch_pixels * 4, c.target_w, c.target_h, c.rect);
        for (int y = 0; y < c.target_h; ++y) {
            for (int x = 0; x < pitch_pixels; ++x) {
                const int sx = x - c.rect.x, sy = y - c.rect.y;
                const bool inside = x < c.target_w && sx >= 0 && sy >= 0 && sx < pw * c.rect.factor &&
                                    sy < ph * c.rect.factor;
                const std::uint32_t want =
                    inside ? picture[(sy / c.rect.factor) * pw + sx / c.rect.factor] : untouched;
                ASSERT_EQ(target[static_cast<size_t>(y) * pitch_pixels + x], want)
                    << c.target_w << "x" << c.target_h << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
