// Music: the library reads the MIDI file and hands its bytes to the device, which plays it looped.
#include <string>
#include <vector>

#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

void stop_music_for_shutdown() {
    if (Device* d = device()) d->stop_music();
}

}  // namespace gamelib::detail

using namespace gamelib::detail;
using gamelib::Device;

int play_music_file(const char* path, int) {
    Device* d = device();
    if (d == nullptr || path == nullptr) return -1;
    note_music(path);
    // The old piece stops even when the new one cannot be read: silence, and the game goes on.
    d->stop_music();
    std::vector<std::uint8_t> bytes;
    if (!read_game_file(path, bytes)) return -1;
    return d->play_music(path, bytes) ? 0 : -1;
}

int halt_music() {
    Device* d = device();
    if (d == nullptr) return -1;
    note_music(nullptr);
    d->stop_music();
    return 0;
}
