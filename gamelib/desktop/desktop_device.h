// The desktop device: an SDL2 window with a streaming texture, SDL2_mixer for sounds and
// FluidSynth-backed MIDI music, keyboard, first game controller and mouse. Its parts live in
// window.cpp, input.cpp, audio.cpp and music.cpp.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device.h"
#include "fallback_music_player.h"
#include "joypad_bits.h"
#include "midi_synth.h"

namespace gamelib {

using Clock = std::chrono::steady_clock;

class DesktopDevice final : public Device {
public:
    // The library closes the device; a destructor still finding it open runs at exit, perhaps
    // from Xlib's handler for a lost display, where any call on the window would hang.
    ~DesktopDevice() override { close_audio(); }

    bool open(const DeviceSettings& settings, std::string& error) override;
    void close() override;
    void set_caption(const char* caption) override;
    SDL_Window* window() const { return window_; }  // a parent for message boxes

    int pump() override;
    void present(const std::uint32_t* pixels) override;
    void wait(int ms) override;

    bool key_down(int scan_code) override;
    int joypad_bits() override;
    bool any_key_down() override;
    bool any_joypad_input() override;
    bool mouse_button_over_window() override;

    void play_buffer(int sound, int buffer, const Pcm& pcm, bool loop) override;
    void stop_buffer(int sound, int buffer) override;
    bool buffer_playing(int sound, int buffer) override;
    void wait_for_buffer(int sound, int buffer, int length_ms) override;
    void forget_sounds() override;

    bool play_music(const std::string& path, const std::vector<std::uint8_t>& bytes) override;
    void stop_music() override;

private:
    // What a buffer was last asked to do and the mixer has not been told yet.
    enum class Pending : std::uint8_t { none, stop, play, loop };
    struct Slot {
        int channel = -1;
        Mix_Chunk* chunk = nullptr;
        const std::int16_t* samples = nullptr;
        int frames = 0;
        bool started = false;  // the mixer took the last play
        Pending pending = Pending::none;
        unsigned asked = 0;  // when the pending request came, to keep the mixer's order
        Pcm pending_pcm;
    };

    void handle(const SDL_Event& event);
    void wait_until(Clock::time_point deadline);
    void redraw();
    void open_audio();
    void open_music();
    void close_audio();
    void open_first_pad();
    void close_pad();
    PadState pad_state();
    Slot* find_slot(int sound, int buffer);
    Slot& slot_for(int sound, int buffer);
    void apply(Slot& slot);
    void hand_sounds_to_mixer();

    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 320;
    int height_ = 240;
    bool closed_ = false;

    bool pads_ = false;
    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // the controller's joystick, or a plain joystick
    SDL_JoystickID pad_id_ = -1;

    bool audio_ = false;
    bool music_ = false;
    std::vector<std::vector<Slot>> slots_;  // [sound][buffer]
    int channels_used_ = 0;
    int channels_allocated_ = 0;
    // Buffers with a pending request, [sound, buffer]: a frame's starts reach the mixer together.
    std::vector<std::pair<int, int>> pending_;
    unsigned requests_ = 0;
    FallbackMusicPlayer music_player_;       // SDL_mixer's own MIDI, when FluidSynth cannot be bound
    std::unique_ptr<MidiSynth> synth_;  // one synthesiser kept for every piece
};

}  // namespace gamelib
