// The desktop program: the game in a real window, with sound, from the working directory.
#include "device_choice.h"
#include "frame_loop.h"
#include "headless.h"

int main() {
    gamelib::use_device(gamelib::DeviceKind::Desktop);
    // 10 = the usual "show normally" window state; the game takes no command line.
    return run_game(nullptr, nullptr, "", 10);
}
