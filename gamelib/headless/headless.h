// Control of the headless device, for tests, tools and benchmarks: no window, no audio
// device, a virtual clock, input set by the caller, every sound and music call recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamelib.h"

namespace headless {

constexpr int screen_width = 320;
constexpr int screen_height = 240;

// Forgets recorded events, input, the close request and the clock; frame() starts at 0 again.
void reset();

// Input held from now on, until changed. Key codes are DirectInput scan codes.
void set_key(int scan_code, bool down);
void release_all_keys();
void set_pad_bits(int bits);
void set_mouse_button(bool down);

// From now on pump_window_messages reports a closed window.
void request_close();

// Virtual milliseconds: advanced by wait_milliseconds and by sounds played to their end.
std::int64_t clock_ms();

// Frames presented so far; the frame being built has this number.
int frame();

// Called at the first pump_window_messages of every frame, before the game reads input.
void set_frame_hook(std::function<void()> hook);

struct SoundEvent {
    int frame;
    SoundHandle sound;
    int play_type;  // 0 to the end, 1 background, 3 loop; -1 = halt_sound
};
struct MusicEvent {
    int frame;
    std::string path;  // empty for halt_music
};
const std::vector<SoundEvent>& sound_events();
const std::vector<MusicEvent>& music_events();
void clear_events();
// Whether any buffer of the sound is playing at the current virtual time.
bool sound_playing(SoundHandle sound);
// The music file playing now, or an empty string.
const std::string& current_music();
// How many buffers of the sound are playing at the current virtual time.
int playing_copies(SoundHandle sound);
// Length of a loaded sound in virtual milliseconds (what play type 0 waits for).
int sound_length_ms(SoundHandle sound);

// The back buffer being drawn into, and the one last presented, 320 x 240 pixels,
// 0x00RRGGBB each, row after row.
const std::uint32_t* back_buffer();
const std::uint32_t* presented_buffer();
std::uint32_t pixel(int x, int y);  // from the back buffer
bool save_png(const std::uint32_t* pixels, const std::string& path);

}  // namespace headless
