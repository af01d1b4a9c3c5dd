// The desktop device: an SDL2 window shown through the GPU renderer or, where GL is software
// only, through the window surface; SDL2_mixer for sounds and FluidSynth-backed MIDI music,
// keyboard, first game controller and mouse. Its parts live in window.cpp, present.cpp,
// input.cpp, audio.cpp and music.cpp.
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
#include "frame_clock.h"
#include "joypad_bits.h"
#include "midi_synth.h"
#include "picture_scale.h"

namespace gamelib {

// Starts SDL's video on a real display while the start-up question is read, so that opening
// the window after the answer costs less; the device takes it over. False without a display.
bool prepare_display();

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
    bool open_presenter(std::string& error);
    void close_presenter();
    void surface_changed();
    void start_clearing_picture();
    void await_clearing();
    void redraw();
    void wait_for_tick();
    void open_audio();
    void await_audio();  // before any sound or music call: the mixer opens in the background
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
    SDL_Texture* texture_ = nullptr;   // the GPU path's copy of the frame
    SDL_Surface* surface_ = nullptr;   // the window surface path's target, or none
    SDL_Surface* staging_ = nullptr;   // the frame for SDL to convert, on an unusual surface format
    PictureRect picture_;              // where the frame lands in the window surface
    bool whole_surface_ = true;        // the borders too need showing
    bool server_borders_ = false;      // the X server paints the borders black itself
    SDL_Thread* clearer_ = nullptr;    // touching the new surface's picture area first
    bool redraw_pending_ = false;      // exposed or resized since the last frame was shown
    std::vector<std::uint32_t> frame_; // the last frame, for redrawing after a resize
    TickClock ticks_;
    Clock::time_point shown_{};        // when the last frame was shown
    VsyncCheck vsync_check_;
    bool vsync_ = false;                // presents wait for the display, not for ticks_
    int width_ = 320;
    int height_ = 240;
    int refresh_rate_ = 60;
    bool closed_ = false;

    bool pads_ = false;
    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // the controller's joystick, or a plain joystick
    SDL_JoystickID pad_id_ = -1;

    SDL_Thread* audio_opener_ = nullptr;  // an SDL thread, so SDL frees its error text at the end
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
