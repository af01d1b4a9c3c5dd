// The desktop device: an SDL2 window with a streaming texture, SDL2_mixer for sounds and
// FluidSynth-backed MIDI music, keyboard, first game controller and mouse.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "device.h"
#include "joypad_bits.h"
#include "midi_length.h"
#include "midi_synth.h"
#include "scan_codes.h"

namespace gamelib {
namespace {

// The readability check in open_audio, SDL_mixer and MidiSynth are all given this one path, so
// both ways of playing music use the same instruments.
constexpr const char* sound_font_path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Sample frames the mixer produces in one go. A smaller number makes sounds start sooner but
// leaves less slack before the output runs dry.
constexpr int mixer_chunk_frames = 1024;

using Clock = std::chrono::steady_clock;

// Loading a MIDI file builds a whole FluidSynth synth with its sound font (tens of ms), and
// freeing one takes a few ms: both happen on a worker so the frame is not held up. The
// worker starts the piece as soon as it is loaded, unless it was replaced or stopped meanwhile.
class MusicPlayer {
public:
    // DesktopDevice's destructor has already run close_audio by now, so this normally finds no
    // worker and returns at once.
    ~MusicPlayer() { stop_worker(); }

    bool start_worker() {
        if (worker_) return true;
        // A worker stopped earlier left this true; without the reset a new one would leave run()
        // on its first wait.
        quit_ = false;
        // An SDL thread, so SDL frees the error text it keeps per thread when it ends.
        worker_ = SDL_CreateThread(
            [](void* self) {
                static_cast<MusicPlayer*>(self)->run();
                return 0;
            },
            "music", this);
        return worker_ != nullptr;
    }

    // Ends the thread first, then frees everything it left behind. It must run while the mixer is
    // still open, which is why close_audio calls it before Mix_CloseAudio.
    void stop_worker() {
        if (!worker_) return;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            // A load still under way now fails the generation check in run(), so its piece goes to
            // to_free_ instead of starting to play during shutdown.
            ++generation_;
        }
        wake_.notify_all();
        // Waits out a load in progress. After the join no other thread uses the members, so the
        // rest of the cleanup needs no lock.
        SDL_WaitThread(worker_, nullptr);
        worker_ = nullptr;
        Mix_HaltMusic();
        if (playing_) Mix_FreeMusic(playing_);
        playing_ = nullptr;
        for (Mix_Music* m : to_free_) Mix_FreeMusic(m);
        to_free_.clear();
        pending_ = false;
    }

    // Silences the old piece at once and leaves the new one for the worker, so there is a short
    // gap while it loads. The bytes are copied, so the caller may drop its own. A second call
    // before the worker wakes simply replaces the first request.
    void play(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        {
            std::lock_guard lock(mutex_);
            halt_locked();
            ++generation_;
            pending_path_ = path;
            pending_bytes_ = bytes;
            pending_ = true;
        }
        wake_.notify_all();
    }

    // Reports a piece rejected before it reached the worker. The lock is needed because the worker
    // writes the same complained_ flag.
    void refuse(const std::string& path, const char* reason) {
        std::lock_guard lock(mutex_);
        complain_locked(path, reason);
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            halt_locked();
            // Clearing pending_ cancels a request not yet taken; the new generation cancels one
            // the worker is already loading.
            ++generation_;
            pending_ = false;
        }
        // Even with nothing to load, the worker has to wake to free the piece just halted.
        wake_.notify_all();
    }

private:
    // The caller must hold mutex_. Freeing is left to the worker because it is slow; only the halt
    // happens on the caller's thread.
    void halt_locked() {
        Mix_HaltMusic();
        if (playing_) to_free_.push_back(playing_);
        playing_ = nullptr;
    }

    // The lock is held except while freeing and loading, so play() and stop() never wait for a
    // load. Requests are taken by swapping them into locals, which keeps the bytes alive and
    // unshared while the loader reads them.
    void run() {
        std::vector<std::uint8_t> bytes;
        std::string path;
        std::vector<Mix_Music*> freeing;
        std::unique_lock lock(mutex_);
        for (;;) {
            // The predicate is tested before sleeping, so work queued while the lock was released
            // is picked up on the next pass even though its notification found nobody waiting.
            wake_.wait(lock, [this] { return quit_ || pending_ || !to_free_.empty(); });
            // Anything still in to_free_ or playing_ is left for stop_worker, which frees it after
            // the join.
            if (quit_) return;
            freeing.swap(to_free_);
            const bool load = pending_;
            // Remembers which request this load belongs to. If play() starts A as generation 1 and
            // then B as generation 2 while A loads, A comes back with 1 against 2, is freed
            // unheard, and the next pass loads B.
            const unsigned generation = generation_;
            if (load) {
                bytes.swap(pending_bytes_);
                path.swap(pending_path_);
                pending_ = false;
            }
            lock.unlock();

            for (Mix_Music* m : freeing) Mix_FreeMusic(m);
            freeing.clear();
            Mix_Music* music = nullptr;
            std::string error;
            if (load) {
                // The loader reads the whole file into the synth and closes the reader.
                SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
                music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
                // SDL keeps error text per thread, so it has to be read here on the worker.
                if (!music) error = Mix_GetError();
            }

            lock.lock();
            // Goes back to the wait with the lock held, as the condition variable requires.
            if (!load) continue;
            if (music && generation == generation_) {
                // The generation check and the start share one hold of the lock, so a stop()
                // cannot slip in between and leave music running. The -1 repeats the piece without
                // end.
                if (Mix_PlayMusic(music, -1) == 0) {
                    playing_ = music;
                    music = nullptr;
                } else {
                    error = Mix_GetError();
                }
            }
            // Reached by a piece that was replaced or would not start; one that plays has been
            // handed to playing_ and cleared from here.
            if (music) to_free_.push_back(music);
            if (!error.empty()) complain_locked(path, error);
        }
    }

    void complain_locked(const std::string& path, const std::string& error) {
        // One line for the player's whole life: a game that keeps asking for unplayable music does
        // not flood stderr.
        if (complained_) return;
        complained_ = true;
        std::fprintf(stderr, "korvandel: cannot play the music %s: %s\n", path.c_str(), error.c_str());
    }

    SDL_Thread* worker_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    // Raised by each play, stop and shutdown. Only equality is tested, so the size of the number
    // does not matter.
    unsigned generation_ = 0;
    bool pending_ = false;
    std::string pending_path_;
    std::vector<std::uint8_t> pending_bytes_;
    Mix_Music* playing_ = nullptr;       // owned; touched only under the mutex
    std::vector<Mix_Music*> to_free_;    // halted pieces the worker frees
    bool complained_ = false;
};

// One object owns the window, the pad and the sound, all driven from the game's thread; only
// MusicPlayer's worker runs beside it. Sound and pads are optional: when they fail to open, the
// device still opens and their calls do nothing or report no input.
class DesktopDevice final : public Device {
public:
    // The library closes the device; a destructor still finding it open runs at exit, perhaps
    // from Xlib's handler for a lost display, where any call on the window would hang.
    ~DesktopDevice() override { close_audio(); }

    bool open(const DeviceSettings& settings, std::string& error) override;
    void close() override;
    void set_caption(const char* caption) override;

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
    struct Slot {
        // -1 until the slot is first played; find_slot treats such a slot as absent.
        int channel = -1;
        Mix_Chunk* chunk = nullptr;
        // Borrowed from the caller's Pcm. Together with frames it tells play_buffer whether the
        // existing chunk still fits.
        const std::int16_t* samples = nullptr;
        int frames = 0;
        bool started = false;  // the mixer took the last play
    };

    void handle(const SDL_Event& event);
    void wait_until(Clock::time_point deadline);
    void redraw();
    void open_audio();
    void close_audio();
    void open_first_pad();
    void close_pad();
    PadState pad_state();
    Slot* find_slot(int sound, int buffer);
    Slot& slot_for(int sound, int buffer);

    // True while this device holds a reference on SDL's video and event subsystems, which close()
    // must give back.
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 320;
    int height_ = 240;
    // Set by a quit or close event and kept until the next open(); pump() reports it, so a close
    // seen during a wait is not lost.
    bool closed_ = false;

    bool pads_ = false;
    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // the controller's joystick, or a plain joystick
    // SDL's instance id, which removal events carry. It differs from the device index used to open
    // a pad, which shifts as pads come and go.
    SDL_JoystickID pad_id_ = -1;

    // Set once the mixer is open. The sound calls test it first, so a machine without audio takes
    // the silent path.
    bool audio_ = false;
    // True when music can play by either route, through synth_ or through the music player's
    // worker.
    bool music_ = false;
    std::vector<std::vector<Slot>> slots_;  // [sound][buffer]
    int channels_used_ = 0;
    int channels_allocated_ = 0;
    MusicPlayer music_player_;       // SDL_mixer's own MIDI, when FluidSynth cannot be bound
    std::unique_ptr<MidiSynth> synth_;  // one synthesiser kept for every piece
};

bool DesktopDevice::open(const DeviceSettings& settings, std::string& error) {
    // Lets an open device be opened again with other settings: everything held is released first.
    close();
    closed_ = false;
    width_ = settings.width > 0 ? settings.width : 320;
    height_ = settings.height > 0 ? settings.height : 240;

    // Without a display SDL would settle for its off-screen driver and play unseen; only a
    // driver asked for by name may be one of those.
    if (!SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
        std::string drivers;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if (name == "offscreen" || name == "dummy") continue;
            // Wayland finds its socket through XDG_RUNTIME_DIR; without one it cannot work and
            // its library would only add a complaint to stderr.
            const char* socket_path = SDL_getenv("WAYLAND_DISPLAY");
            if (name == "wayland" && !SDL_getenv("XDG_RUNTIME_DIR") && !SDL_getenv("WAYLAND_SOCKET") &&
                !(socket_path && socket_path[0] == '/'))
                continue;
            // Builds a comma-separated list in SDL's own order of preference, such as
            // "x11,wayland"; SDL tries the names in turn.
            drivers += (drivers.empty() ? "" : ",") + name;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return false;
    }
    // Set before anything else can fail, so that the close() on each later error path also shuts
    // the video down.
    video_ = true;

    const char* caption = settings.caption.empty() ? "KORVANDEL" : settings.caption.c_str();
    Uint32 flags = SDL_WINDOW_SHOWN;
    int w = width_, h = height_;
    if (settings.windowed) {
        const double sx = settings.scale_x > 0 ? settings.scale_x : 1.0;
        // A missing vertical scale follows the horizontal one: 320x240 with scale_x 2 and scale_y
        // 0 gives a 640x480 window.
        const double sy = settings.scale_y > 0 ? settings.scale_y : sx;
        w = static_cast<int>(std::lround(width_ * sx));
        h = static_cast<int>(std::lround(height_ * sy));
    }
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect desktop;
    if (!settings.windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Already the desktop's size, for when no window manager resizes it.
        if (SDL_GetDisplayBounds(0, &desktop) == 0) {
            x = desktop.x;
            y = desktop.y;
            w = desktop.w;
            h = desktop.h;
        }
    }
    window_ = SDL_CreateWindow(caption, x, y, w, h, flags);
    if (!window_) {
        // The text is copied before close(), whose own SDL calls could replace or clear it.
        error = SDL_GetError();
        close();
        return false;
    }

    // Nearest-neighbour keeps the pixels sharp at any scale.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Falls back step by step: a renderer with vsync, then any renderer, then SDL's software one.
    // Only when all three fail does opening fail.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = SDL_GetError();
        close();
        return false;
    }
    // Full screen: the picture fills the desktop at 4:3, black borders around it.
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    // RGB888 is 32 bits per pixel with the top byte unused, so a pixel of 0x00FF0000 is pure red.
    // It matches the 32-bit pixels given to present(), which need no conversion.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width_, height_);
    if (!texture_) {
        error = SDL_GetError();
        close();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    // Gives the texture defined contents, since a redraw may come before the game's first frame.
    // The cast widens the product before it is multiplied.
    std::vector<std::uint32_t> black(static_cast<size_t>(width_) * height_, 0);
    present(black.data());

    if (!settings.windowed) SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();  // no input method popping up over the game

    // A failure here is not an error: the game runs on keyboard and mouse, and the pad calls
    // report nothing.
    pads_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (pads_) open_first_pad();
    open_audio();
    return true;
}

// Also cleans up a half-finished open() and may be called twice, because each step is guarded by
// its own pointer or flag. The order matters: pads close before their subsystem, and texture,
// renderer and window go in the reverse of their creation.
void DesktopDevice::close() {
    close_audio();
    close_pad();
    if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads_ = false;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_) {
        // The cursor must be restored while video is still running; open() hid it for full screen.
        SDL_ShowCursor(SDL_ENABLE);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        video_ = false;
        // The last one out also lets SDL free its hints and its D-Bus connection.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

void DesktopDevice::set_caption(const char* caption) {
    if (window_ && caption) SDL_SetWindowTitle(window_, caption);
}

// ---- window ---------------------------------------------------------------------------

void DesktopDevice::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            closed_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The texture still holds the last frame, so an uncovered or resized window is
            // repainted without asking the game for a new one.
            redraw();
        }
        break;
    case SDL_JOYDEVICEADDED:
        // SDL also announces pads that were already plugged in at start, so an open pad must not
        // be replaced here.
        if (!joystick_) open_first_pad();
        break;
    case SDL_JOYDEVICEREMOVED:
        // Only the loss of the pad in use matters; another connected one then takes its place.
        if (joystick_ && event.jdevice.which == pad_id_) {
            close_pad();
            open_first_pad();
        }
        break;
    default:
        break;
    }
}

int DesktopDevice::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    return closed_ ? 1 : 0;
}

// Clears before copying, so the borders outside the logical size stay black, and back buffers with
// undefined contents do not show through.
void DesktopDevice::redraw() {
    if (!renderer_) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void DesktopDevice::present(const std::uint32_t* pixels) {
    if (!texture_ || !pixels) return;
    // Expects width_ by height_ pixels with no padding between rows: at width 320 a row is 1280
    // bytes.
    SDL_UpdateTexture(texture_, nullptr, pixels, width_ * static_cast<int>(sizeof(std::uint32_t)));
    redraw();
}

// Sleeps until the deadline while handling events; a close is remembered, not acted on.
void DesktopDevice::wait_until(Clock::time_point deadline) {
    for (;;) {
        const auto now = Clock::now();
        // A deadline already reached returns before any event is taken, so a caller that is
        // running late must rely on pump().
        if (now >= deadline) return;
        // Rounds down: with 16.6 ms left it sleeps at most 16, and the last fraction is spent
        // polling and yielding, since SDL's timeout counts whole milliseconds. An event ends the
        // sleep early, and the loop works out the remaining time again.
        const auto left_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        SDL_Event event;
        if (left_ms >= 1) {
            if (SDL_WaitEventTimeout(&event, static_cast<int>(left_ms))) handle(event);
        } else {
            while (SDL_PollEvent(&event)) handle(event);
            std::this_thread::yield();
        }
    }
}

void DesktopDevice::wait(int ms) {
    if (ms <= 0) {
        return;
    }
    wait_until(Clock::now() + std::chrono::milliseconds(ms));
}

// ---- input ----------------------------------------------------------------------------

bool DesktopDevice::key_down(int scan_code) {
    const SDL_Scancode key = sdl_scancode_for(scan_code);
    if (key == SDL_SCANCODE_UNKNOWN) return false;
    // SDL refreshes this table only when events are pumped, so the answer is as fresh as the last
    // pump() or wait.
    return SDL_GetKeyboardState(nullptr)[key] != 0;
}

bool DesktopDevice::any_key_down() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < count; ++i) {
        if (state[i] && counts_as_any_key(static_cast<SDL_Scancode>(i))) return true;
    }
    return false;
}

// Takes the first device that opens and skips those that fail. Does nothing if a pad is already
// open; with none found, pad_id_ becomes -1.
void DesktopDevice::open_first_pad() {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !joystick_; ++i) {
        if (SDL_IsGameController(i)) {
            controller_ = SDL_GameControllerOpen(i);
            // This joystick belongs to the controller, which is why close_pad closes only one of
            // the two.
            if (controller_) joystick_ = SDL_GameControllerGetJoystick(controller_);
        } else {
            joystick_ = SDL_JoystickOpen(i);
        }
    }
    pad_id_ = joystick_ ? SDL_JoystickInstanceID(joystick_) : -1;
}

void DesktopDevice::close_pad() {
    if (controller_) {
        SDL_GameControllerClose(controller_);
    } else if (joystick_) {
        SDL_JoystickClose(joystick_);
    }
    controller_ = nullptr;
    joystick_ = nullptr;
    pad_id_ = -1;
}

// Prefers SDL's controller mapping, which puts buttons in known places whatever the make. A plain
// joystick is read by raw position instead: axes 0 and 1, the first hat and buttons 0 to 2.
PadState DesktopDevice::pad_state() {
    PadState s;
    if (controller_) {
        auto button = [this](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(controller_, b) != 0;
        };
        s.stick_x = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
        s.stick_y = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
        s.dpad_up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        s.dpad_down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        s.dpad_left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        s.dpad_right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        s.button_1 = button(SDL_CONTROLLER_BUTTON_A);
        s.button_2 = button(SDL_CONTROLLER_BUTTON_B);
        s.button_3 = button(SDL_CONTROLLER_BUTTON_X);
    } else if (joystick_) {
        if (SDL_JoystickNumAxes(joystick_) >= 2) {
            s.stick_x = SDL_JoystickGetAxis(joystick_, 0);
            s.stick_y = SDL_JoystickGetAxis(joystick_, 1);
        }
        if (SDL_JoystickNumHats(joystick_) >= 1) {
            const Uint8 hat = SDL_JoystickGetHat(joystick_, 0);
            // The hat is a bit mask, so a diagonal sets two directions: up (1) and right (2)
            // arrive as 3.
            s.dpad_up = hat & SDL_HAT_UP;
            s.dpad_down = hat & SDL_HAT_DOWN;
            s.dpad_left = hat & SDL_HAT_LEFT;
            s.dpad_right = hat & SDL_HAT_RIGHT;
        }
        s.button_1 = SDL_JoystickGetButton(joystick_, 0) != 0;
        s.button_2 = SDL_JoystickGetButton(joystick_, 1) != 0;
        // SDL reports a button the joystick does not have as not pressed, so the count need not be
        // checked.
        s.button_3 = SDL_JoystickGetButton(joystick_, 2) != 0;
    }
    return s;
}

int DesktopDevice::joypad_bits() {
    if (!joystick_) return 0;
    return joypad_bits_from(pad_state());
}

bool DesktopDevice::any_joypad_input() {
    if (!joystick_) return false;
    // Covers the stick and directions as well as the mapped buttons; the loop below looks at
    // buttons alone.
    if (joypad_bits() != 0) return true;
    // Any other button too (start, shoulders ...).
    const int buttons = SDL_JoystickNumButtons(joystick_);
    for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(joystick_, i)) return true;
    }
    return false;
}

bool DesktopDevice::mouse_button_over_window() {
    if (!window_) return false;
    int x = 0, y = 0;
    if (SDL_GetMouseState(&x, &y) == 0) return false;
    // The coordinates are relative to the window with mouse focus, so they mean nothing here if
    // that is another window.
    if (SDL_GetMouseFocus() != window_) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // The right and bottom edges are excluded: in a window 640 wide, x runs from 0 to 639.
    return x >= 0 && y >= 0 && x < w && y < h;
}

// ---- sound ----------------------------------------------------------------------------

void DesktopDevice::open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // Not fatal: audio_ stays false, and waits for a sound still last as long as the sound
        // would.
        std::fprintf(stderr, "korvandel: playing without sound: %s\n", SDL_GetError());
        return;
    }
    // No format changes allowed: the sounds are already in this format and the mixer
    // converts to whatever the hardware wants.
    if (Mix_OpenAudioDevice(audio_rate, AUDIO_S16SYS, audio_channels, mixer_chunk_frames, nullptr, 0) !=
        0) {
        std::fprintf(stderr, "korvandel: playing without sound: %s\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    audio_ = true;
    channels_allocated_ = Mix_AllocateChannels(32);
    channels_used_ = 0;

    // Opened only to learn whether the font can be read, then closed again. Without it music_
    // stays false, but sound effects still work.
    if (SDL_RWops* font = SDL_RWFromFile(sound_font_path, "rb")) {
        SDL_RWclose(font);
        Mix_SetSoundFonts(sound_font_path);
        music_ = (Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) != 0;
        if (!music_) std::fprintf(stderr, "korvandel: playing without music: %s\n", Mix_GetError());
    } else {
        std::fprintf(stderr, "korvandel: playing without music: no sound font at %s\n",
                     sound_font_path);
    }
    if (music_) {
        // Loading a piece through SDL_mixer builds a synthesiser and reads the sound font every
        // time; one kept synthesiser makes a change of piece cheap and immediate.
        const char* why = nullptr;
        synth_ = MidiSynth::open(sound_font_path, &why);
        // The kept synthesiser replaces the music player, so no worker thread is started.
        if (synth_) return;
        // FluidSynth at the mixer's full music volume (gain 1.2) clips on busy pieces;
        // half leaves room for the sound effects on top.
        Mix_VolumeMusic(MIX_MAX_VOLUME / 2);
        if (!music_player_.start_worker()) {
            music_ = false;
            std::fprintf(stderr, "korvandel: playing without music: %s\n", SDL_GetError());
        }
    }
}

// Music and chunks are released while the mixer is still open. audio_ is cleared last because
// forget_sounds needs it set to halt the channels.
void DesktopDevice::close_audio() {
    if (!audio_) return;
    synth_.reset();
    music_player_.stop_worker();
    forget_sounds();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ = false;
    music_ = false;
}

// Looks up without creating, and returns null for a buffer that was never played. Growing the
// table leaves such gaps: playing buffer 2 first also creates 0 and 1, whose channel is still -1.
DesktopDevice::Slot* DesktopDevice::find_slot(int sound, int buffer) {
    if (sound < 0 || buffer < 0 || sound >= static_cast<int>(slots_.size())) return nullptr;
    auto& buffers = slots_[sound];
    if (buffer >= static_cast<int>(buffers.size()) || buffers[buffer].channel < 0) return nullptr;
    return &buffers[buffer];
}

// Needs indices of zero or more, which play_buffer checks. The reference holds only until the
// table next grows.
DesktopDevice::Slot& DesktopDevice::slot_for(int sound, int buffer) {
    if (sound >= static_cast<int>(slots_.size())) slots_.resize(sound + 1);
    auto& buffers = slots_[sound];
    if (buffer >= static_cast<int>(buffers.size())) buffers.resize(buffer + 1);
    Slot& slot = buffers[buffer];
    if (slot.channel < 0) {
        if (channels_used_ >= channels_allocated_) {
            // Grows in widening steps, from 32 to 32 * 2 + 8 = 72, so that a game with many
            // buffers rarely has to reallocate.
            channels_allocated_ = Mix_AllocateChannels(channels_allocated_ * 2 + 8);
        }
        slot.channel = channels_used_++;
    }
    return slot;
}

void DesktopDevice::play_buffer(int sound, int buffer, const Pcm& pcm, bool loop) {
    if (!audio_ || sound < 0 || buffer < 0) return;
    Slot& slot = slot_for(sound, buffer);
    // Playing a buffer again restarts it from the beginning, and the old chunk must be silent
    // before it can be freed.
    Mix_HaltChannel(slot.channel);
    // Cleared before the early returns, so that a play which fails makes wait_for_buffer wait out
    // the length in silence.
    slot.started = false;
    if (slot.chunk && (slot.samples != pcm.samples || slot.frames != pcm.frames)) {
        Mix_FreeChunk(slot.chunk);  // a quick-loaded chunk does not own the samples
        slot.chunk = nullptr;
    }
    if (!pcm.samples || pcm.frames <= 0) return;
    if (!slot.chunk) {
        auto* bytes = reinterpret_cast<Uint8*>(const_cast<std::int16_t*>(pcm.samples));
        // The length is in bytes, two per 16-bit sample: 100 stereo frames make 100 * 2 * 2 = 400.
        // The chunk points at the caller's samples without copying them, so they must stay alive
        // until forget_sounds or a play with other samples.
        slot.chunk = Mix_QuickLoad_RAW(bytes, static_cast<Uint32>(pcm.frames) * audio_channels * 2);
        slot.samples = pcm.samples;
        slot.frames = pcm.frames;
        if (!slot.chunk) return;
    }
    slot.started = Mix_PlayChannel(slot.channel, slot.chunk, loop ? -1 : 0) >= 0;
}

void DesktopDevice::stop_buffer(int sound, int buffer) {
    if (!audio_) return;
    if (Slot* slot = find_slot(sound, buffer)) Mix_HaltChannel(slot->channel);
}

bool DesktopDevice::buffer_playing(int sound, int buffer) {
    if (!audio_) return false;
    Slot* slot = find_slot(sound, buffer);
    return slot && Mix_Playing(slot->channel) != 0;
}

void DesktopDevice::wait_for_buffer(int sound, int buffer, int length_ms) {
    const auto start = Clock::now();
    // The pointer stays valid through the loop below, because handling events does not touch
    // slots_.
    Slot* slot = audio_ ? find_slot(sound, buffer) : nullptr;
    if (!slot || !slot->started) {
        // Silent: keep the game's timing as if the sound had played.
        wait_until(start + std::chrono::milliseconds(std::max(length_ms, 0)));
        return;
    }
    // The channel's end is the real end; the length only bounds a stalled audio device.
    const auto give_up = start + std::chrono::milliseconds(std::max(length_ms, 0) + 2000);
    while (Mix_Playing(slot->channel) && Clock::now() < give_up) {
        SDL_Event event;
        // Wakes at least every 2 ms to check the channel, and keeps window events served
        // meanwhile.
        if (SDL_WaitEventTimeout(&event, 2)) handle(event);
    }
}

// Must be called before the samples handed to play_buffer are freed, since the chunks point
// straight at them. Channels are halted first so the mixer is not reading a chunk as it goes.
void DesktopDevice::forget_sounds() {
    if (audio_) Mix_HaltChannel(-1);
    for (auto& buffers : slots_) {
        for (Slot& slot : buffers) {
            if (slot.chunk) Mix_FreeChunk(slot.chunk);
            slot.chunk = nullptr;
            slot.samples = nullptr;
            slot.frames = 0;
            slot.started = false;
        }
    }
}

// ---- music ----------------------------------------------------------------------------

bool DesktopDevice::play_music(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!music_) return false;
    // Zero ticks means the data would not play for any time. The previous piece is stopped all the
    // same, so the wrong music does not carry on.
    if (midi_song_ticks(bytes.data(), bytes.size()) == 0) {
        stop_music();
        music_player_.refuse(path, "not a MIDI file that plays for any time");
        return false;
    }
    if (synth_) return synth_->play(bytes);
    // Here true only means the piece was queued; a load that fails later on the worker is reported
    // on stderr, not to the caller.
    music_player_.play(path, bytes);
    return true;
}

void DesktopDevice::stop_music() {
    if (synth_) synth_->stop();
    else if (music_) music_player_.stop();
}

}  // namespace

// The class is private to this file, so callers get it only through the Device interface. The
// device starts closed and needs open() before it shows anything.
std::unique_ptr<Device> make_desktop_device() { return std::make_unique<DesktopDevice>(); }

}  // namespace gamelib
