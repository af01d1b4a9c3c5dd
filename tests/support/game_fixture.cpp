/*
 * Gives tests a temporary working directory, a library started once on the headless device, and a
 * fresh game state. The first reset starts the library and loads the assets into game, then keeps
 * them in a static copy. Later resets clear game and put that copy back, so nothing is loaded
 * twice and changes a test made to the asset fields do not carry over.
 */
#include "game_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "assets.h"
#include "device_choice.h"

namespace fs = std::filesystem;

namespace test_support {

std::string savedata_dir() { return KORVANDEL_SAVEDATA_DIR; }

std::string enter_temp_folder() {
    // mkdtemp writes the final name over the X's in place, so it needs this writable buffer; the
    // pointer it returns points into it.
    std::string pattern = (fs::temp_directory_path() / "korvandel-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    fs::current_path(made);
    return made;
}

std::string enter_temp_folder_with_assets() {
    std::string folder = enter_temp_folder();
    fs::create_directory_symlink(savedata_dir(), fs::path(folder) / "SaveData");
    return folder;
}

std::string enter_temp_folder_with_asset_copy() {
    std::string folder = enter_temp_folder();
    fs::copy(savedata_dir(), fs::path(folder) / "SaveData", fs::copy_options::recursive);
    return folder;
}

void start_headless_library() {
    static bool started = false;
    if (started) return;
    enter_temp_folder_with_assets();
    gamelib::use_device(gamelib::DeviceKind::Headless);
    set_windowed_mode(1);
    set_screen_mode(320, 240, 32, 60);
    if (init_library() != 0) {
        ADD_FAILURE() << "init_library failed: " << last_library_error();
        std::abort();
    }
    set_archive_extension("dat");
    set_texture_filter(1);
    select_draw_target(-2);
    started = true;
}

void reset_game_with_assets() {
    static bool loaded = false;
    static Assets assets;
    start_headless_library();
    if (!loaded) {
        game = {};
        if (load_sounds() != 1 || load_images() != 1 || create_fonts() != 1) {
            ADD_FAILURE() << "the generated assets did not load";
            std::abort();
        }
        // Copies only the Assets part of game, so the other state is not kept.
        assets = game;
        loaded = true;
    }
    game = {};
    static_cast<Assets&>(game) = assets;
    headless::reset();
    set_blend_mode(0, 255);
    clear_draw_target();
}

}  // namespace test_support
