// The headless device: no window and no audio. Input is whatever the caller holds down, time is
// a virtual clock that waits and blocking sounds advance, and every sound and music request is
// recorded with the frame it was made in.
#include <emmintrin.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device.h"
#include "device_choice.h"
#include "headless.h"
#include "internal.h"
#include "key_codes.h"

namespace {

// `playing` stays true after a one-shot sound has run out, because nothing clears it as the clock
// moves on. Ask buffer_playing_now instead of reading the flag. `start` and `length` are virtual
// milliseconds.
struct Buffer {
    bool playing = false;
    bool loop = false;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

// One instance serves both the device object and the free functions in namespace headless, so
// input, events and the clock outlive any single device and stay readable after it closes.
struct State {
    std::array<bool, 256> keys{};
    int pad_bits = 0;
    bool mouse = false;
    bool close_requested = false;
    std::int64_t clock = 0;
    int frame = 0;
    // -1 differs from every real frame number, so the hook also runs at the first pump of frame 0.
    int hooked_frame = -1;
    std::function<void()> hook;
    // Counts hook assignments, which lets pump tell whether the hook changed while it was running.
    unsigned hook_changes = 0;
    std::vector<headless::SoundEvent> sound_events;
    std::vector<headless::MusicEvent> music_events;
    std::vector<std::vector<Buffer>> buffers;  // by sound, then buffer
    std::string music;
    bool open = false;
    std::vector<std::uint32_t> presented = std::vector<std::uint32_t>(headless::screen_width * headless::screen_height);

    State() {
        // Generous room so that recording never allocates during a run.
        sound_events.reserve(1 << 16);
        music_events.reserve(1 << 12);
        // Room for the buffers of the sounds a game loads, so that a sound's first play does not
        // allocate in the middle of a frame.
        buffers.resize(64);
        // Handles 0 to 63 with up to 8 buffers each need no allocation later; play_buffer grows
        // the lists for anything beyond that.
        for (auto& list : buffers) list.reserve(8);
    }
};

State& state() {
    static State s;
    return s;
}

// The end is exclusive: a 500 ms sound started at 100 plays at clock 599 and is over at 600. A
// looping buffer plays until it is stopped or reset.
bool buffer_playing_now(const Buffer& b) {
    return b.playing && (b.loop || state().clock < b.start + b.length);
}

// Returns null for a negative index or a buffer that has not been created yet. The pointer goes
// stale once play_buffer grows either list, so it must not be kept.
Buffer* find_buffer(int sound, int buffer) {
    State& s = state();
    if (sound < 0 || buffer < 0 || static_cast<std::size_t>(sound) >= s.buffers.size()) return nullptr;
    auto& list = s.buffers[static_cast<std::size_t>(sound)];
    if (static_cast<std::size_t>(buffer) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(buffer)];
}

class HeadlessDevice final : public gamelib::Device {
public:
    bool open(const gamelib::DeviceSettings&, std::string&) override {
        state().open = true;
        return true;
    }
    // Recorded events, the clock, the frame number and held input survive closing; headless::reset
    // clears those.
    void close() override {
        forget_sounds();
        stop_music();
        state().open = false;
    }
    void set_caption(const char*) override {}

    // The hook runs before the close request is read, so a request_close made inside it is
    // reported by this same call. The frame is marked as hooked first, so a pump made from within
    // the hook does not start it again.
    int pump() override {
        State& s = state();
        if (s.hooked_frame != s.frame) {
            s.hooked_frame = s.frame;
            if (s.hook) {
                // Moved out while it runs, so that the hook may replace or clear itself.
                std::function<void()> running = std::move(s.hook);
                // A moved-from std::function has an unspecified value, so it is emptied
                // explicitly.
                s.hook = nullptr;
                unsigned before = s.hook_changes;
                running();
                // An unchanged counter means the hook left itself alone and goes back for the next
                // frame. Comparing counters instead of testing for an empty hook lets a hook that
                // cleared itself stay cleared.
                if (s.hook_changes == before) s.hook = std::move(running);
            }
        }
        return s.close_requested ? 1 : 0;
    }
    void present(const std::uint32_t* pixels) override {
        State& s = state();
        // Kept as 0x00RRGGBB: the back buffer's unused top byte is cleared on the way.
        const __m128i rgb = _mm_set1_epi32(0x00ffffff);
        std::uint32_t* to = s.presented.data();
        const std::size_t count = s.presented.size();
        // Four pixels per step: 320 x 240 is 76800, a multiple of 4, so no remainder loop is
        // needed. A different screen size would have to keep that property. The loads are
        // unaligned, so `pixels` needs no 16-byte alignment.
        for (std::size_t i = 0; i < count; i += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_and_si128(p, rgb));
        }
        // Moving to a new frame number is also what lets pump run the hook again.
        ++s.frame;
    }
    void wait(int ms) override {
        if (ms > 0) state().clock += ms;
    }

    bool key_down(int scan_code) override {
        return scan_code >= 0 && scan_code < 256 && state().keys[static_cast<std::size_t>(scan_code)];
    }
    int joypad_bits() override { return state().pad_bits; }
    bool any_key_down() override {
        const auto& keys = state().keys;
        for (int k = 0; k < 256; ++k)
            if (keys[static_cast<std::size_t>(k)] && k != key_caps_lock && k != key_kana && k != key_kanji) return true;
        return false;
    }
    bool any_joypad_input() override { return state().pad_bits != 0; }
    bool mouse_button_over_window() override { return state().mouse; }

    void play_buffer(int sound, int buffer, const gamelib::Pcm& pcm, bool loop) override {
        if (sound < 0 || buffer < 0) return;
        State& s = state();
        if (static_cast<std::size_t>(sound) >= s.buffers.size()) s.buffers.resize(static_cast<std::size_t>(sound) + 1);
        auto& list = s.buffers[static_cast<std::size_t>(sound)];
        if (static_cast<std::size_t>(buffer) >= list.size()) list.resize(static_cast<std::size_t>(buffer) + 1);
        Buffer& b = list[static_cast<std::size_t>(buffer)];
        // A sound without frames never counts as playing, even when looped.
        b.playing = pcm.frames > 0;
        b.loop = loop;
        b.start = s.clock;
        // Rounded up to whole milliseconds, so one frame lasts 1 ms and 44100 frames last exactly
        // 1000. The product is taken in 64 bits because 32 would overflow after about 49 seconds
        // of sound.
        b.length = (static_cast<std::int64_t>(pcm.frames) * 1000 + gamelib::audio_rate - 1) / gamelib::audio_rate;
    }
    void stop_buffer(int sound, int buffer) override {
        if (Buffer* b = find_buffer(sound, buffer)) b->playing = false;
    }
    bool buffer_playing(int sound, int buffer) override {
        Buffer* b = find_buffer(sound, buffer);
        return b != nullptr && buffer_playing_now(*b);
    }
    // Returns at once by jumping the clock: a 500 ms sound started at 100 and waited for at 250
    // moves it to 600. `length_ms` matters only for a looping buffer.
    void wait_for_buffer(int sound, int buffer, int length_ms) override {
        State& s = state();
        Buffer* b = find_buffer(sound, buffer);
        if (b == nullptr || !buffer_playing_now(*b)) return;
        // A looping buffer never ends; waiting for it lasts one pass.
        std::int64_t end = b->loop ? s.clock + length_ms : b->start + b->length;
        if (end > s.clock) s.clock = end;
        if (!b->loop) b->playing = false;
    }
    // Buffers are blanked but the lists keep their sizes, so a handle used again starts silent
    // without allocating.
    void forget_sounds() override {
        for (auto& list : state().buffers)
            for (Buffer& b : list) b = Buffer{};
    }

    bool play_music(const std::string& path, const std::vector<std::uint8_t>&) override {
        state().music = path;
        return true;
    }
    void stop_music() override { state().music.clear(); }
};

}  // namespace

namespace gamelib {

std::unique_ptr<Device> make_headless_device() { return std::make_unique<HeadlessDevice>(); }

namespace detail {

// Records only while the headless device is open and selected, stamped with the frame being built.
void note_sound(int sound, int play_type) {
    State& s = state();
    if (!s.open || current_device() != DeviceKind::Headless) return;
    s.sound_events.push_back({s.frame, sound, play_type});
}

void note_music(const char* path) {
    State& s = state();
    if (!s.open || current_device() != DeviceKind::Headless) return;
    s.music_events.push_back({s.frame, path != nullptr ? std::string(path) : std::string()});
}

}  // namespace detail

}  // namespace gamelib

namespace headless {

// The open flag and the last presented picture are left as they are. Raising hook_changes makes a
// reset called from inside the hook drop that hook for good.
void reset() {
    State& s = state();
    s.keys.fill(false);
    s.pad_bits = 0;
    s.mouse = false;
    s.close_requested = false;
    s.clock = 0;
    s.frame = 0;
    s.hooked_frame = -1;
    s.hook = nullptr;
    ++s.hook_changes;
    s.sound_events.clear();
    s.music_events.clear();
    for (auto& list : s.buffers)
        for (Buffer& b : list) b = Buffer{};
    s.music.clear();
}

void set_key(int scan_code, bool down) {
    if (scan_code >= 0 && scan_code < 256) state().keys[static_cast<std::size_t>(scan_code)] = down;
}
void release_all_keys() { state().keys.fill(false); }
void set_pad_bits(int bits) { state().pad_bits = bits; }
void set_mouse_button(bool down) { state().mouse = down; }
void request_close() { state().close_requested = true; }
std::int64_t clock_ms() { return state().clock; }
int frame() { return state().frame; }
void set_frame_hook(std::function<void()> hook) {
    state().hook = std::move(hook);
    ++state().hook_changes;
}

// A reference to the live list: later sounds appear in it, and clear_events or reset empties it.
const std::vector<SoundEvent>& sound_events() { return state().sound_events; }
const std::vector<MusicEvent>& music_events() { return state().music_events; }
void clear_events() {
    state().sound_events.clear();
    state().music_events.clear();
}

bool sound_playing(SoundHandle sound) {
    State& s = state();
    if (sound < 0 || static_cast<std::size_t>(sound) >= s.buffers.size()) return false;
    for (const Buffer& b : s.buffers[static_cast<std::size_t>(sound)])
        if (buffer_playing_now(b)) return true;
    return false;
}

int playing_copies(SoundHandle sound) {
    State& s = state();
    if (sound < 0 || static_cast<std::size_t>(sound) >= s.buffers.size()) return 0;
    int copies = 0;
    for (const Buffer& b : s.buffers[static_cast<std::size_t>(sound)]) copies += buffer_playing_now(b) ? 1 : 0;
    return copies;
}

const std::string& current_music() { return state().music; }
// The same storage for the whole run, overwritten by each present; copy it to compare frames.
const std::uint32_t* presented_buffer() { return state().presented.data(); }

}  // namespace headless
