/*
 * Fills the shared game state with the handles and sizes that the drawing, sound and collision
 * code reads later. load_sounds and load_images first delete what the library already holds, then
 * put the new handles into fields of game. The first tested failure is reported through
 * report_failure and ends that loader with 0, leaving the later fields untouched; 1 means it ran
 * to its end. A size is read after its picture has loaded, since get_image_size works from the new
 * handle.
 */
#include "assets.h"

#include <cstdio>
#include <cstring>

#include "game_state.h"
#include "gamelib.h"

namespace {

// A failed load must say which file and why, or the player is left with a silent exit.
void report_failure(const char* what, const char* path) {
    // The library's reason usually starts with the file's name already.
    const char* reason = last_library_error();
    // With the reason "SaveData\PON.wav: not found" and that path, the pointer moves past the
    // path, the colon and the space to "not found", so the path is not printed twice. Any other
    // reason is kept whole.
    const std::size_t length = std::strlen(path);
    if (std::strncmp(reason, path, length) == 0 && std::strncmp(reason + length, ": ", 2) == 0) reason += length + 2;
    char line[512];
    std::snprintf(line, sizeof line, "korvandel: %s %s: %s", what, path, reason);
    report_start_up_failure(line, "KORVANDEL");
}

// True when a tested load succeeded; reports the file otherwise.
bool loaded(int result, const char* path) {
    // Zero counts as success here; a negative result is a failure.
    if (result >= 0) return true;
    report_failure("cannot load", path);
    return false;
}

bool sized(ImageHandle image, int* width, int* height, const char* path) {
    if (get_image_size(image, width, height) >= 0) return true;
    report_failure("cannot read the size of", path);
    return false;
}

// Pairs a file with a pointer to the Assets member that receives its handle, so load_sounds can
// fill any of these fields from one loop and a new sound needs one more row.
struct SoundFile {
    const char* path;
    SoundHandle Assets::*handle;
};

constexpr SoundFile sound_files[] = {
    {"SaveData\\SHOOT.wav", &Assets::shoot_sound},
    {"SaveData\\BSE10.WAV", &Assets::missile_sound},
    {"SaveData\\BOM.wav", &Assets::explosion_sound},
    {"SaveData\\BSE21.wav", &Assets::pickup_sound},
    {"SaveData\\RETURN.wav", &Assets::confirm_sound},
    {"SaveData\\PON.wav", &Assets::cursor_sound},
    {"SaveData\\WARNING.wav", &Assets::warning_sound},
    {"SaveData\\speedup.wav", &Assets::boost_sound},
    {"SaveData\\BSE14.WAV", &Assets::shock_wave_sound},
};

// A picture whose failure ends the loading.
bool load_tested(const char* path, ImageHandle* handle) {
    *handle = load_image_file(path, 0);
    return loaded(*handle, path);
}

}  // namespace

int load_sounds() {
    delete_all_sounds(0);
    for (const SoundFile& file : sound_files) {
        SoundHandle& handle = game.*file.handle;
        handle = load_sound_file(file.path, 3, -1);
        if (!loaded(handle, file.path)) return 0;
    }
    return 1;
}

int load_images() {
    delete_all_images(0);

    const char* sheet = "SaveData\\bakuhatu.bmp";
    // The sheet must yield handles for index 0 to 15, which is as far as counter / 2 goes in
    // update_effects.
    if (!loaded(load_image_frames(sheet, explosion_frame_count, 8, 2, 32, 32, game.explosion_frames.data(), 0), sheet)) return 0;

    if (!load_tested("SaveData\\ShockWave.bmp", &game.shock_wave_image)) return 0;
    if (!load_tested("SaveData\\ziki.bmp", &game.ship_images[0])) return 0;
    if (!load_tested("SaveData\\zikiup.bmp", &game.ship_images[1])) return 0;
    if (!load_tested("SaveData\\zikidown.bmp", &game.ship_images[2])) return 0;
    // This one size serves ship_hit_box for all three ship pictures, so it is read after
    // ship_images[0] is loaded.
    if (!sized(game.ship_images[0], &game.ship_width, &game.ship_height, "SaveData\\ziki.bmp")) return 0;

    if (!load_tested("SaveData\\title.bmp", &game.title_image)) return 0;
    if (!load_tested("SaveData\\gameover.bmp", &game.game_over_image)) return 0;

    const char* shot_files[2] = {"SaveData\\Shot.bmp", "SaveData\\Shot2.bmp"};
    for (int i = 0; i < 2; ++i) {
        if (!load_tested(shot_files[i], &game.shot_images[i])) return 0;
        if (!sized(game.shot_images[i], &game.shot_widths[i], &game.shot_heights[i], shot_files[i])) return 0;
    }

    // Untested from here on: a missing picture is simply not drawn and keeps a size of 0.
    game.enemy_images[0] = load_image_file("SaveData\\enemy00.bmp", 0);
    game.enemy_widths[0] = 0;
    game.enemy_heights[0] = 0;

    const char* enemy_files[4] = {"SaveData\\enemy01.bmp", "SaveData\\enemy02.bmp", "SaveData\\enemy03.bmp",
                                  "SaveData\\boss.bmp"};
    for (int i = 1; i <= 4; ++i) {
        // Slot i takes file i - 1 because slot 0 is filled above; slot 4 thus gets boss.bmp,
        // matching the image number in boss_parameters.
        game.enemy_images[i] = load_image_file(enemy_files[i - 1], 0);
        get_image_size(game.enemy_images[i], &game.enemy_widths[i], &game.enemy_heights[i]);
    }

    const char* bullet_files[2] = {"SaveData\\EShot.bmp", "SaveData\\BossShot.bmp"};
    for (int i = 0; i < 2; ++i) {
        game.bullet_images[i] = load_image_file(bullet_files[i], 0);
        get_image_size(game.bullet_images[i], &game.bullet_widths[i], &game.bullet_heights[i]);
    }
    return 1;
}

int create_fonts() {
    game.end_font = make_font(nullptr, 48, -1, -1, -1, -1, 0, -1, -1);
    game.warning_font = make_font(nullptr, 72, -1, -1, -1, -1, 0, -1, -1);
    return 1;
}
