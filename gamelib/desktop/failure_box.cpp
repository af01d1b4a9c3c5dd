// Start-up failures a player can see: the line on stderr, and in an error box when there is a
// display, since a game launched from a desktop menu has nobody reading its stderr.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "desktop_device.h"
#include "device_choice.h"
#include "gamelib.h"
#include "internal.h"

namespace {

bool display_there() {
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    // The drivers that draw nowhere: a box would wait for a click that cannot come.
    if (driver != nullptr && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0);
}

}  // namespace

void report_start_up_failure(const char* line, const char* caption) {
    if (line == nullptr) line = "";
    std::fprintf(stderr, "%s\n", line);
    if (gamelib::current_device() == gamelib::DeviceKind::Headless || !display_there()) return;
    // Over the game's window when it is open, so that a full-screen window cannot hide the box.
    SDL_Window* parent = nullptr;
    if (auto* desktop = dynamic_cast<gamelib::DesktopDevice*>(gamelib::detail::device())) parent = desktop->window();
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption != nullptr ? caption : "", line, parent) != 0)
        std::fprintf(stderr, "korvandel: cannot show the failure in a box either: %s\n", SDL_GetError());
}
