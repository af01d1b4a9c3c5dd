#include "sound_font_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace gamelib {

namespace {

// TimGM6mb first: the package we install, and the one the music's mix was set against. Then
// the system's chosen default (Debian's default-GM alternatives), then the fonts by name.
constexpr const char* debian_fonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/FluidR3_GM.sf3",
    "/usr/share/sounds/sf3/MuseScore_General.sf3",
    "/usr/share/sounds/sf2/MuseScore_General.sf2",
    "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",
    "/usr/share/sounds/sf2/FluidR3Mono_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf3",
    "/usr/share/soundfonts/FluidR3_GM.sf3",
};

// A file we can open: a dangling alternatives link or a folder does not count.
bool readable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::span<const char* const> system_sound_fonts() { return debian_fonts; }

std::string find_sound_font(const char* listed, std::span<const char* const> system) {
    std::string_view rest = listed != nullptr ? listed : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(":;");
        const std::string path(rest.substr(0, end));
        if (!path.empty() && readable_file(path)) return path;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    for (const char* path : system)
        if (readable_file(path)) return path;
    return {};
}

std::string find_sound_font() { return find_sound_font(std::getenv("SDL_SOUNDFONTS"), system_sound_fonts()); }

}  // namespace gamelib
