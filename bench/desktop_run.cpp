/*
 * Moves the process between the headless and the desktop device, which share one library, so one
 * must shut down before the other starts.
 */
#include "desktop_run.h"

#include <algorithm>
#include <cstdlib>

#include "device_choice.h"
#include "gamelib.h"
#include "scenes.h"

namespace bench {

bool start_desktop(benchmark::State& state) {
    stop_headless();
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    enter_run_folder();
    gamelib::use_device(gamelib::DeviceKind::Desktop);
    set_windowed_mode(1);
    set_screen_mode(320, 240, 32, 60);
    if (init_library() == 0) return true;
    state.SkipWithError(last_library_error());
    gamelib::use_device(gamelib::DeviceKind::Headless);
    return false;
}

void stop_desktop() {
    shut_down_library();
    gamelib::use_device(gamelib::DeviceKind::Headless);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two; the list must not be empty.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
