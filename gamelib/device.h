// What the library needs of the platform behind it: a window (or none), input, timing,
// sound buffers and music. The headless device and the desktop device implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gamelib {

struct DeviceSettings {
    bool windowed = false;
    double scale_x = 1.0;
    double scale_y = 1.0;
    std::string caption;
    int width = 320;
    int height = 240;
    int refresh_rate = 60;
};

// Every sound is converted at load to this format: interleaved 16-bit stereo.
constexpr int audio_rate = 44100;
constexpr int audio_channels = 2;

struct Pcm {
    const std::int16_t* samples = nullptr;  // audio_channels values per frame
    int frames = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // Opens the window (the headless device opens nothing); false with a reason on failure.
    virtual bool open(const DeviceSettings& settings, std::string& error) = 0;
    virtual void close() = 0;
    virtual void set_caption(const char* caption) = 0;

    virtual int pump() = 0;                                  // non-zero once the window has been closed
    virtual void present(const std::uint32_t* pixels) = 0;  // 320 x 240, 0x??RRGGBB (top byte unused)
    virtual void wait(int ms) = 0;  // handles window messages meanwhile; a close does not shorten it

    virtual bool key_down(int scan_code) = 0;  // DirectInput scan code
    virtual int joypad_bits() = 0;
    virtual bool any_key_down() = 0;  // any key but Caps Lock (58), Kana (112) and Kanji (148)
    virtual bool any_joypad_input() = 0;
    virtual bool mouse_button_over_window() = 0;

    // Sound buffers: sound handle s has buffers 0 .. n-1, each playing one copy at a time.
    // The samples stay valid until forget_sounds.
    virtual void play_buffer(int sound, int buffer, const Pcm& pcm, bool loop) = 0;
    virtual void stop_buffer(int sound, int buffer) = 0;
    virtual bool buffer_playing(int sound, int buffer) = 0;
    // Blocks until the buffer has played to its end, handling window messages meanwhile.
    virtual void wait_for_buffer(int sound, int buffer, int length_ms) = 0;
    virtual void forget_sounds() = 0;

    // Plays a MIDI file's bytes in a loop, replacing any music; false when it cannot.
    virtual bool play_music(const std::string& path, const std::vector<std::uint8_t>& bytes) = 0;
    virtual void stop_music() = 0;
};

std::unique_ptr<Device> make_headless_device();
std::unique_ptr<Device> make_desktop_device();

}  // namespace gamelib
