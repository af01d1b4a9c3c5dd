/*
 * Carries the game from start-up to exit. run_game settles the window, the seed and the screen
 * mode, starts the library and hands over to run_main_loop, which loads the resources, prepares
 * the title and repeats run_frame until a quit request or a closed window. Each frame dispatches
 * on game.scene, so changing scene means writing that field, and the new handler first runs on the
 * next pass.
 */
#include "frame_loop.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "assets.h"
#include "boss_defeat.h"
#include "ending.h"
#include "game_state.h"
#include "gamelib.h"
#include "hiscore.h"
#include "play.h"
#include "stars.h"
#include "title.h"

namespace {
bool seed_overridden = false;
std::uint32_t overridden_seed = 0;

unsigned start_seed() {
    if (seed_overridden) return overridden_seed;
    // The remainder keeps a clock seed within 0 to 32766; an overridden seed is passed on whole.
    return static_cast<std::uint32_t>(std::time(nullptr)) % 32767u;
}
}  // namespace

void override_start_seed(std::uint32_t seed) {
    seed_overridden = true;
    overridden_seed = seed;
}

int run_game(void*, void*, const char*, int) {
    if (show_question_box("フルスクリーンモードで遊びますか？", "画面の設定") != 1) set_windowed_mode(1);
    set_window_scale(2.0, -1.0);
    std::srand(start_seed());
    if (seed_overridden) seed_library_random(overridden_seed);
    enable_log_file(0);
    set_screen_mode(320, 240, 32, 60);
    if (init_library() == -1) {
        char line[512];
        std::snprintf(line, sizeof line, "korvandel: cannot start the game library: %s", last_library_error());
        report_start_up_failure(line, "KORVANDEL");
        return -1;
    }
    set_window_caption("KORVANDEL");
    set_archive_extension("dat");
    set_texture_filter(1);
    int loop_result = run_main_loop();
    shut_down_library();
    // A failed load has already named its file on stderr; it must not look like a clean exit.
    return loop_result == 0 ? 1 : 0;
}

int load_resources() {
    // The first loader to return 0 stops the chain, and that 0 travels through run_main_loop to
    // become exit code 1 in run_game.
    if (load_sounds() == 0) return 0;
    if (load_images() == 0) return 0;
    if (create_fonts() == 0) return 0;
    if (load_hiscore() == 0) return 0;
    return 1;
}

int init_game() {
    reset_title();
    game.scene = Title;
    game.white = make_color(255, 255, 255);
    init_stars();
    game.quit_requested = 0;
    return 1;
}

int save_on_exit() {
    save_hiscore();
    return 1;
}

namespace {
void run_scene_handler() {
    switch (game.scene) {
        case Title: update_title(); break;
        case Play: update_play(); break;
        case BossDefeated: update_boss_defeat(); break;
        case Ending: update_ending(); break;
        default: break;
    }
}

}  // namespace

bool run_frame() {
    for (int i = 0; i < 4; ++i) {
        if (pump_window_messages() != 0) return false;
    }
    clear_draw_target();
    run_scene_handler();
    present_back_buffer();
    // This comes on top of the frame's own work, so the game runs at 50 frames a second at most,
    // and timings counted in frames stretch when a frame is slow.
    wait_milliseconds(20);
    return true;
}

int run_main_loop() {
    if (load_resources() == 0) return 0;
    // The X connection lost mid-run ends the program through exit(), not through this loop.
    save_hiscore_on_any_exit();
    init_game();
    select_draw_target(-2);
    while (game.quit_requested == 0) {
        if (!run_frame()) break;
    }
    // Both ways out of the loop arrive here. The save also disarms the exit hook, because
    // save_hiscore clears save_pending.
    save_on_exit();
    return 1;
}
