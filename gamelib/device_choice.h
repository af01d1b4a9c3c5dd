// Which device the library opens: the desktop device (window, audio, real input) or the
// headless one (tests, tools, benchmarks).
#pragma once

namespace gamelib {

enum class DeviceKind { Desktop, Headless };

// Chooses the device that the next init_library opens. Desktop is the default.
void use_device(DeviceKind kind);
DeviceKind current_device();

}  // namespace gamelib
