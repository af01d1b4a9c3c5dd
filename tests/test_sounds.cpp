// Sounds: WAV decoding, the three-buffer round robin, play types on the virtual clock, and music.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library_fixture.h"

namespace {

// Tests sound and music through files written on the spot and a clock that moves only by waiting
// or by a blocking play, so every duration can be checked exactly. The samples come from this sine
// generator, which returns them interleaved, frames * channels values in all, with each channel
// shifted in phase. Tests load a file, start it by handle, advance the clock and ask the headless
// layer what is still playing. That layer also records starts and halts with the number of the
// frame they fell in, which present_back_buffer() advances.
std::vector<int> tone(int frames, int channels, int bits) {
    std::vector<int> samples;
    // Each peak fits its signed sample range: 100 is below 127 and 20000 is below 32767.
    int amplitude = bits == 8 ? 100 : 20000;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<int>(amplitude * std::sin(i * 0.05 + c)));
    return samples;
}

using SoundTest = LibraryTest;

TEST_F(SoundTest, EveryPcmLayoutLoadsWithItsLength) {
    struct Case {
        int rate, channels, bits;
    };
    int n = 0;
    for (int rate : {11025, 22050, 44100})
        for (int channels : {1, 2})
            for (int bits : {8, 16}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, " << bits << " bit");
                // The counter gives each of the twelve layouts its own file, so no case can load
                // what an earlier one wrote.
                std::string name = "SaveData/s" + std::to_string(n++) + ".wav";
                // Half a second of sound, whatever the layout.
                test_files::write(name, test_files::wav(rate, channels, bits, tone(rate / 2, channels, bits)));
                SoundHandle sound = load_sound_file(name.c_str(), 3, -1);
                ASSERT_GE(sound, 0) << last_library_error();
                // The tolerance covers the halved rate: 11025 / 2 is 5512 frames, slightly less
                // than 500 ms.
                EXPECT_NEAR(headless::sound_length_ms(sound), 500, 2);
            }
}

TEST_F(SoundTest, EmptyTruncatedOrBrokenFilesFail) {
    test_files::write("SaveData/empty.wav", test_files::wav(22050, 1, 16, {}));
    test_files::write("SaveData/truncated.wav", test_files::wav(22050, 1, 16, tone(1000, 1, 16), 4000));
    test_files::write("SaveData/zero.wav", {});
    test_files::write("SaveData/noise.wav", {'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E', 1, 2});
    // absent.wav is never written, so a file that cannot be opened is covered too. The paths use
    // backslashes here although the files were written with forward slashes; the library takes
    // both.
    for (const char* name : {"SaveData\\empty.wav", "SaveData\\truncated.wav", "SaveData\\zero.wav",
                             "SaveData\\noise.wav", "SaveData\\absent.wav"}) {
        EXPECT_LT(load_sound_file(name, 3, -1), 0) << name;
    }
}

TEST_F(SoundTest, ThreeBuffersTakenInTurnSoAtMostThreeCopiesOverlap) {
    test_files::write("SaveData/blip.wav", test_files::wav(22050, 1, 16, tone(2205, 1, 16)));  // 100 ms
    SoundHandle sound = load_sound_file("SaveData\\blip.wav", 3, -1);
    ASSERT_GE(sound, 0);
    ASSERT_EQ(headless::sound_length_ms(sound), 100);
    // Starts at 0, 10, 20 and 30 ms: the fourth takes the first buffer back from the first copy.
    std::vector<int> copies;
    for (int i = 0; i < 4; ++i) {
        start_sound(sound, 1, 1);
        // Counted before the wait, so the copy just started is included. The fourth start leaves
        // the count at 3 because it cuts off the copy begun at 0 ms.
        copies.push_back(headless::playing_copies(sound));
        wait_milliseconds(10);
    }
    EXPECT_EQ(copies, (std::vector<int>{1, 2, 3, 3}));
    // The loop has already moved the clock to 40 ms. The first buffer was restarted at 30 ms and
    // so ends at 130, after the copies that end at 110 and 120.
    wait_milliseconds(65);  // 105 ms: the copies of 10, 20 and 30 ms are still playing
    EXPECT_EQ(headless::playing_copies(sound), 3);
    wait_milliseconds(10);  // 115 ms: the one from 10 ms has ended
    EXPECT_EQ(headless::playing_copies(sound), 2);
    wait_milliseconds(20);  // 135 ms: all done
    EXPECT_FALSE(headless::sound_playing(sound));
}

TEST_F(SoundTest, PlayTypesOnTheVirtualClockAndTheirRecord) {
    test_files::write("SaveData/a.wav", test_files::wav(44100, 2, 16, tone(11025, 2, 16)));  // 250 ms
    SoundHandle sound = load_sound_file("SaveData\\a.wav", 3, -1);
    ASSERT_GE(sound, 0);

    start_sound(sound, 0, 1);  // plays to its end before returning
    EXPECT_EQ(headless::clock_ms(), 250);
    EXPECT_FALSE(headless::sound_playing(sound));

    // Moves the record on to frame 1, which is how the events checked below tell this start from
    // the first one.
    present_back_buffer();
    start_sound(sound, 1, 1);
    EXPECT_EQ(headless::clock_ms(), 250);
    EXPECT_TRUE(headless::sound_playing(sound));
    // Waiting exactly the sound's length is enough: at 250 ms after its start the copy counts as
    // ended.
    wait_milliseconds(250);
    EXPECT_FALSE(headless::sound_playing(sound));

    start_sound(sound, 3, 1);
    wait_milliseconds(10000);
    EXPECT_TRUE(headless::sound_playing(sound));  // a loop plays until halted
    present_back_buffer();
    halt_sound(sound);
    EXPECT_FALSE(headless::sound_playing(sound));

    // Invalid handles do nothing and are not heard.
    EXPECT_EQ(start_sound(-1, 1, 1), -1);
    // Only one sound is loaded, so the next handle up belongs to nothing.
    EXPECT_EQ(start_sound(sound + 1, 1, 1), -1);
    EXPECT_EQ(halt_sound(99), -1);

    const auto& events = headless::sound_events();
    // Three starts and one halt; the three refused calls above leave no event. A halt is recorded
    // with play type -1.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frame, 0);
    EXPECT_EQ(events[0].play_type, 0);
    EXPECT_EQ(events[1].frame, 1);
    EXPECT_EQ(events[1].play_type, 1);
    EXPECT_EQ(events[2].play_type, 3);
    EXPECT_EQ(events[3].frame, 2);
    EXPECT_EQ(events[3].play_type, -1);
    for (const auto& e : events) EXPECT_EQ(e.sound, sound);

    // Deleting makes the old handle invalid, so a later start is refused like any other bad
    // handle.
    delete_all_sounds(0);
    EXPECT_EQ(start_sound(sound, 1, 1), -1);
}

TEST_F(SoundTest, MusicPlaysFromItsFileAndAMissingOneFailsQuietly) {
    test_files::write("SaveData/tune.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    EXPECT_EQ(play_music_file("SaveData\\tune.mid", 3), 0);
    // The path is kept as the caller wrote it, backslash included.
    EXPECT_EQ(headless::current_music(), "SaveData\\tune.mid");
    present_back_buffer();
    // A piece that cannot be read stops the old one and reports failure.
    EXPECT_EQ(play_music_file("SaveData\\absent.mid", 3), -1);
    EXPECT_EQ(headless::current_music(), "");
    EXPECT_EQ(play_music_file("SaveData\\tune.mid", 3), 0);
    EXPECT_EQ(halt_music(), 0);
    EXPECT_EQ(headless::current_music(), "");
    const auto& events = headless::music_events();
    // One event for each of the four calls, the failed one included: it is the event of frame 1.
    // The final halt is recorded with an empty path.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frame, 0);
    EXPECT_EQ(events[0].path, "SaveData\\tune.mid");
    EXPECT_EQ(events[1].frame, 1);
    EXPECT_EQ(events[3].path, "");
}

}  // namespace
