// The desktop device's window: opening and closing it, window messages and waiting.
#include <cmath>
#include <thread>
#include <vector>

#include "desktop_device.h"
#include "display_probe.h"

namespace gamelib {

namespace {

// Started for the question, not yet taken by a device.
bool display_prepared = false;
bool pads_prepared = false;
int no_window_manager = -1;  // asked once: 1 none, 0 one runs

bool start_video(std::string& error) {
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
            drivers += (drivers.empty() ? "" : ",") + name;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return false;
    }
    return true;
}

bool take_prepared_display(std::string& error) {
    if (display_prepared) {
        display_prepared = false;
        return true;
    }
    return start_video(error);
}

}  // namespace

bool prepare_display() {
    if (display_prepared) return true;
    std::string ignored;  // the device says why when it opens
    display_prepared = start_video(ignored);
    if (!display_prepared) return false;
    pads_prepared = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    no_window_manager = x11_without_window_manager() ? 1 : 0;
    // The synthesiser's library and all it pulls in, loaded once and kept: the music then
    // starts with a lookup instead.
    static void* const synthesiser = SDL_LoadObject("libfluidsynth.so.3");
    (void)synthesiser;
    return true;
}

bool DesktopDevice::open(const DeviceSettings& settings, std::string& error) {
    close();
    closed_ = false;
    width_ = settings.width > 0 ? settings.width : 320;
    height_ = settings.height > 0 ? settings.height : 240;
    refresh_rate_ = settings.refresh_rate > 0 ? settings.refresh_rate : 60;

    if (!take_prepared_display(error)) return false;
    video_ = true;

    const char* caption = settings.caption.empty() ? "KORVANDEL" : settings.caption.c_str();
    Uint32 flags = SDL_WINDOW_SHOWN;
    int w = width_, h = height_;
    if (settings.windowed) {
        const double sx = settings.scale_x > 0 ? settings.scale_x : 1.0;
        const double sy = settings.scale_y > 0 ? settings.scale_y : sx;
        w = static_cast<int>(std::lround(width_ * sx));
        h = static_cast<int>(std::lround(height_ * sy));
    }
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect desktop;
    if (!settings.windowed) {
        if (no_window_manager < 0) no_window_manager = x11_without_window_manager() ? 1 : 0;
        flags |= no_window_manager ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_FULLSCREEN_DESKTOP;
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
        error = SDL_GetError();
        close();
        return false;
    }

    if (!open_presenter(error)) {
        close();
        return false;
    }
    // The GPU's buffers start undefined; the window surface starts black and is shown whole
    // with the first frame.
    if (renderer_) {
        std::vector<std::uint32_t> black(static_cast<size_t>(width_) * height_, 0);
        present(black.data());
    }

    if (!settings.windowed) SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();  // no input method popping up over the game

    pads_ = pads_prepared || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    pads_prepared = false;
    if (pads_) open_first_pad();
    // The mixer and the synthesiser take a while to open; the game loads meanwhile.
    audio_opener_ = SDL_CreateThread(
        [](void* device) {
            static_cast<DesktopDevice*>(device)->open_audio();
            return 0;
        },
        "audio opener", this);
    if (!audio_opener_) open_audio();
    return true;
}

void DesktopDevice::await_audio() {
    if (audio_opener_) SDL_WaitThread(audio_opener_, nullptr);
    audio_opener_ = nullptr;
}

void DesktopDevice::close() {
    close_audio();
    close_pad();
    if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads_ = false;
    close_presenter();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) {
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

void DesktopDevice::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            closed_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            if (surface_) surface_changed();
            redraw_pending_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            whole_surface_ = !server_borders_;
            redraw_pending_ = true;
        }
        break;
    case SDL_JOYDEVICEADDED:
        if (!joystick_) open_first_pad();
        break;
    case SDL_JOYDEVICEREMOVED:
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

// Sleeps until the deadline while handling events; a close is remembered, not acted on.
void DesktopDevice::wait_until(Clock::time_point deadline) {
    for (;;) {
        // A frame may be a long way off; a pump is followed by one at once.
        if (redraw_pending_) {
            redraw_pending_ = false;
            redraw();
        }
        const auto now = Clock::now();
        if (now >= deadline) return;
        const auto left_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        SDL_Event event;
        if (left_ms >= 2) {
            // Events wake it early; the last millisecond is slept precisely below.
            if (SDL_WaitEventTimeout(&event, static_cast<int>(left_ms - 1))) handle(event);
        } else {
            while (SDL_PollEvent(&event)) handle(event);
            std::this_thread::sleep_until(deadline);
        }
    }
}

void DesktopDevice::wait(int ms) {
    hand_sounds_to_mixer();
    if (ms <= 0) {
        return;
    }
    wait_until(Clock::now() + std::chrono::milliseconds(ms));
}

std::unique_ptr<Device> make_desktop_device() { return std::make_unique<DesktopDevice>(); }

}  // namespace gamelib
