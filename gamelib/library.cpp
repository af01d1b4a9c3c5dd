// Start-up and shut-down of the library, its settings, and the calls that go straight to the
// device (pumping, presenting, waiting).
#include <physfs.h>

#include <cstring>
#include <memory>
#include <string>

#include "call_hooks.h"
#include "device_choice.h"
#include "gamelib.h"
#include "headless.h"
#include "internal.h"

namespace gamelib {

namespace {

// Owns the one open device and takes the library through start and stop. Settings are stored here
// and handed to the device when init_library opens it; PhysicsFS, drawing, text and the random
// seed follow in that order. A failure after the device has opened is undone by shut_down_parts.
// Pumping, presenting and waiting reach the device only while the library runs, each between a
// hook call before and one after.
DeviceKind chosen_device = DeviceKind::Desktop;
DeviceSettings settings;
std::unique_ptr<Device> open_device;
bool library_running = false;
bool physfs_started = false;
std::string error_text;
CallHook hook;

}  // namespace

// Takes effect at the next init_library; a device already open stays as it is.
void use_device(DeviceKind kind) { chosen_device = kind; }
DeviceKind current_device() { return chosen_device; }
void set_call_hook(CallHook new_hook) { hook = std::move(new_hook); }

namespace detail {

// Stays nullptr during init_library, even once the device is open, because the running flag is set
// last.
Device* device() { return library_running ? open_device.get() : nullptr; }
bool running() { return library_running; }
void set_error(const std::string& reason) { error_text = reason; }
void call_hook(const CallInfo& info) {
    if (hook) hook(info);
}

}  // namespace detail

}  // namespace gamelib

using namespace gamelib;

int set_windowed_mode(int windowed) {
    settings.windowed = windowed != 0;
    return 0;
}

int set_window_scale(double rate_x, double rate_y) {
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate_x > 0)) return -1;
    settings.scale_x = rate_x;
    // A negative rate_y means the same scale both ways: 2 and -1 give 2 by 2.
    settings.scale_y = rate_y < 0 ? rate_x : rate_y;
    return 0;
}

int set_window_caption(const char* caption) {
    // Kept even while nothing is open, so that init_library can apply it later; null counts as an
    // empty caption.
    settings.caption = caption != nullptr ? caption : "";
    if (Device* d = detail::device()) d->set_caption(settings.caption.c_str());
    return 0;
}

int set_screen_mode(int width, int height, int colour_bits, int refresh_rate) {
    // The back buffer is always 320 x 240 in 32 bits; other modes are refused.
    if (width != detail::width || height != detail::height || colour_bits != 32) return -1;
    settings.width = width;
    settings.height = height;
    if (refresh_rate > 0) settings.refresh_rate = refresh_rate;
    return 0;
}

int enable_log_file(int) { return 0; }  // the library writes no log either way

// Serves both a normal shut-down and an init_library that failed partway, so the device and
// PhysicsFS are each closed only if they were started. The parts stop first, while the device is
// still open.
static void shut_down_parts() {
    detail::free_all_images();
    detail::free_all_sounds();
    detail::stop_music_for_shutdown();
    detail::stop_text();
    detail::stop_drawing();
    // Cleared before the device closes, so that device() cannot hand out a closed one.
    library_running = false;
    if (open_device) {
        open_device->close();
        open_device.reset();
    }
    if (physfs_started) {
        PHYSFS_deinit();
        physfs_started = false;
    }
    detail::reset_archive_extension();
    // Lets the next start seed from the clocks again unless the caller gives a new seed.
    detail::forget_explicit_seed();
}

int init_library() {
    // A repeated call succeeds and changes nothing.
    if (library_running) return 0;
    error_text.clear();
    open_device = chosen_device == DeviceKind::Headless ? make_headless_device() : make_desktop_device();
    if (!open_device) {
        error_text = "no device of that kind is available";
        return -1;
    }
    std::string reason;
    if (!open_device->open(settings, reason)) {
        error_text = reason.empty() ? "the device could not be opened" : reason;
        open_device.reset();
        return -1;
    }
    if (PHYSFS_init(nullptr) == 0) {
        error_text = std::string("PhysicsFS: ") + PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        shut_down_parts();
        return -1;
    }
    physfs_started = true;
    // Test folders link SaveData in; follow links like the rest of the system does.
    PHYSFS_permitSymbolicLinks(1);
    if (!detail::start_drawing()) {
        error_text = "cannot create the back buffer";
        shut_down_parts();
        return -1;
    }
    if (!detail::start_text()) {
        // error_text was cleared on entry, so text found here is a more exact reason from this
        // start and is kept.
        if (error_text.empty()) error_text = "cannot start the font renderer";
        shut_down_parts();
        return -1;
    }
    detail::seed_random_at_start();
    library_running = true;
    if (!settings.caption.empty()) open_device->set_caption(settings.caption.c_str());
    return 0;
}

int shut_down_library() {
    // Nothing is open, so there is nothing to stop: a second shut-down returns -1.
    if (!library_running && !open_device) return -1;
    shut_down_parts();
    library_running = false;
    return 0;
}

// The pointer is good only until the error text next changes.
const char* last_library_error() { return error_text.c_str(); }

int pump_window_messages() {
    Device* d = detail::device();
    if (d == nullptr) return -1;
    detail::call_hook({Call::Pump, false});
    const int closed = d->pump();
    detail::call_hook({Call::Pump, true});
    return closed;
}

int present_back_buffer() {
    Device* d = detail::device();
    if (d == nullptr) return -1;
    detail::call_hook({Call::Present, false});
    d->present(detail::back_pixels());
    detail::call_hook({Call::Present, true});
    return 0;
}

int wait_milliseconds(int ms) {
    Device* d = detail::device();
    if (d == nullptr) return -1;
    detail::call_hook({Call::Wait, false, ms});
    // Zero or negative times skip the wait, yet the hook still sees both calls.
    if (ms > 0) d->wait(ms);
    detail::call_hook({Call::Wait, true, ms});
    return 0;
}

int select_draw_target(int target) {
    // Only the back buffer exists.
    return target == -2 ? 0 : -1;
}
