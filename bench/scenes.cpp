/*
 * Brings the game to the exact states the benchmarks time, by playing it headless from a fixed
 * seed and then overwriting tables where a scene needs more than play provides. start_headless
 * must come first: it loads the assets once and keeps a copy, from which each builder's fresh
 * start refills the global game. A builder leaves its scene in that global; take copies it, and
 * restore puts it back with the same seed, so repeated frames begin alike.
 */
#include "scenes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "assets.h"
#include "device_choice.h"
#include "effects.h"
#include "enemies.h"
#include "enemy_bullets.h"
#include "frame_loop.h"
#include "headless.h"
#include "key_codes.h"
#include "play.h"
#include "shock_wave.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr unsigned run_seed = 20240;

bool started = false;
// The asset part of the game after loading, kept so that clearing the game does not mean loading
// again.
Assets loaded_assets;

// Ends the whole program, since a scene that could not be built would give meaningless timings.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "korvandel_bench: %s: %s\n", what, last_library_error());
    std::exit(1);
}

// game = {} with the loaded assets and both generators seeded, as at the start of a run.
void fresh_game(unsigned seed) {
    game = {};
    // Assigns through the base class, so only the asset members are filled and the rest stays
    // cleared.
    static_cast<Assets&>(game) = loaded_assets;
    std::srand(seed);
    seed_library_random(seed);
    headless::reset();
    set_blend_mode(0, 255);
}

void enter_play(unsigned seed) {
    fresh_game(seed);
    init_game();
    start_play();
    game.scene = Play;
}

}  // namespace

std::string savedata_dir() {
    // Follows the link to the running program, so the data is found beside it whatever the current
    // folder is.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path() / "run" / "SaveData").string();
}

std::string enter_run_folder() {
    std::string pattern = (fs::temp_directory_path() / "korvandel-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder");
    // A link instead of a copy: the game's relative SaveData paths work from the new folder.
    fs::create_directory_symlink(savedata_dir(), fs::path(pattern) / "SaveData");
    fs::current_path(pattern);
    return pattern;
}

void start_headless() {
    if (started) return;
    // The folder is made once per process. Changing into it is repeated on each restart, because
    // start_desktop moves to a folder of its own.
    static std::string folder = enter_run_folder();
    fs::current_path(folder);
    gamelib::use_device(gamelib::DeviceKind::Headless);
    set_windowed_mode(1);
    set_screen_mode(320, 240, 32, 60);
    if (init_library() != 0) fail("init_library");
    set_archive_extension("dat");
    set_texture_filter(1);
    select_draw_target(-2);
    game = {};
    if (load_sounds() != 1 || load_images() != 1 || create_fonts() != 1) fail("loading the assets");
    loaded_assets = game;
    started = true;
}

void stop_headless() {
    if (!started) return;
    shut_down_library();
    // Makes the next start_headless set up the library and load the assets again.
    started = false;
}


void take(Snapshot& snapshot, unsigned seed) {
    snapshot.state = game;
    snapshot.seed = seed;
}

// Seeds, events, held keys and blend mode live outside the game object, so they are reset
// separately; otherwise one frame would affect the next.
void restore(const Snapshot& snapshot) {
    game = snapshot.state;
    std::srand(snapshot.seed);
    seed_library_random(snapshot.seed);
    headless::clear_events();
    headless::release_all_keys();
    set_blend_mode(0, 255);
}

// Repeats every 160 frames: up for 0 to 39, nothing to 79, down for 80 to 119, nothing to 159.
// Frame 200 is phase 40, so neither direction is held.
void hold_play_keys(int frame) {
    headless::release_all_keys();
    headless::set_key(key_z, frame % 2 == 0);  // fire is a press: tap it
    const int phase = frame % 160;
    if (phase < 40) headless::set_key(key_up, true);
    else if (phase >= 80 && phase < 120) headless::set_key(key_down, true);
}

void build_title_menu() {
    fresh_game(run_seed);
    init_game();
    for (int i = 0; i < 100; ++i) run_frame();  // past the intro: the menu shows
    if (game.menu_shown != 1) fail("the title menu did not show");
}

void build_play_at(int stage_frame) {
    enter_play(run_seed);
    int frame = 0;
    // Plays the real frames up to the wanted one, so the tables hold what the stage would have put
    // there.
    while (game.stage_frame < stage_frame) {
        hold_play_keys(frame++);
        run_frame();
        game.ship.life = 1500;  // a typical frame is one of play, not of the game over
        headless::clear_events();
    }
    headless::release_all_keys();
}

void build_full_tables() {
    build_play_at(1600);  // between the scripted rows: a full table only costs the draws
    game.ship.x = to_fixed(10);
    game.ship.y = to_fixed(120);
    const int kinds[4] = {Dart, Bouncer, Ambusher, Gunner};
    for (int i = 0; i < 100; ++i) {
        game.enemies[i] = Enemy{};
        game.enemies[i].kind = kinds[i % 4];
        // Lays the hundred out in a 10 by 10 grid: enemy 37 goes to x = 100 + 7 * 20 = 240, y = 3
        // * 22 = 66.
        init_enemy(i, 100 + (i % 10) * 20, (i / 10) * 22, i % 2);
    }
    for (int i = 0; i < 1000; ++i) {
        clear_enemy_bullet(i);
        const double angle = i * 0.37;
        // The multipliers scatter the bullets without random numbers: bullet 7 starts at x = 80 +
        // 259 % 230 = 109, y = 371 % 230 = 141.
        fire_enemy_bullet(to_fixed(80 + (i * 37) % 230), to_fixed((i * 53) % 230), i % 3 == 0 ? 1 : 0, angle,
                          65536.0 + (i % 5) * 16384.0, 10);
    }
    for (int i = 0; i < 100; ++i) {
        PlayerShot& shot = game.player_shots[i];
        const bool missile = i % 10 == 0;
        shot = PlayerShot{40 + (i * 29) % 260, 10 + (i * 41) % 220, missile ? 0 : 6, (i % 3) - 1, 1,
                          missile ? 1 : 0, missile ? Missile : Spread, i % 40, missile ? 5 : 1};
    }
    const int sizes[4][2] = {{32, 32}, {24, 24}, {8, 8}, {48, 40}};
    for (int i = 0; i < 1000; ++i) {
        Effect& f = game.effects[i];
        const int type = i % 4;
        // Positions start at -16, so some effects hang over the left or top edge and are drawn
        // clipped.
        f = Effect{(i * 31) % 320 - 16, (i * 17) % 240 - 16, sizes[type][0], sizes[type][1], 1 + i % 28, 1, type};
    }
}

void build_first_blast_frame() {
    build_play_at(4300);
    int boss = -1;
    for (int i = 0; i < 100; ++i)
        if (game.enemies[i].alive && game.enemies[i].kind == Boss) boss = i;
    // If play has not brought the Boss in by this frame, one is spawned and its slot looked up the
    // same way.
    if (boss < 0) {
        spawn_enemy(Boss, 150, 60, 0);
        for (int i = 0; i < 100; ++i)
            if (game.enemies[i].alive && game.enemies[i].kind == Boss) boss = i;
    }
    if (boss < 0) fail("no room for the Boss");
    // Nothing else in flight, so that the blasts are the only effects: 998 once the Boss is removed.
    for (PlayerShot& shot : game.player_shots) shot = PlayerShot{};
    for (EnemyBullet& bullet : game.enemy_bullets) bullet = EnemyBullet{};
    for (Effect& effect : game.effects) effect = Effect{};
    game.enemies[boss].state = Destroyed;
    run_frame();  // the Boss's death fills the effect table and enters the scene
    if (game.scene != BossDefeated) fail("the Boss's death did not enter the boss-defeated scene");
    run_frame();  // the scene's first frame removes the Boss and starts the shock wave
    headless::clear_events();
}

void build_largest_shock_waves() {
    enter_play(run_seed);
    game.scene = BossDefeated;
    game.boss_slot = 0;
    game.defeat_frame = 70;
    game.tally_end = 250;
    game.ship = Ship{to_fixed(40), to_fixed(100), 0, 800};
    // Four columns by four rows: wave 6 is centred at x = 40 + 2 * 80 = 200, y = 30 + 60 = 90.
    for (int i = 0; i < 16; ++i) spawn_shock_wave(40 + (i % 4) * 80, 30 + (i / 4) * 60);
    // One more update grows each wave to its largest drawn size (half-size 134) at strength 5.
    for (ShockWave& wave : game.shock_waves) {
        wave.size = 16.0f + 2.0f * 58;
        wave.life = 300 - 5 * 58;
    }
}

void build_warning_frame() {
    build_play_at(3100);
}

}  // namespace bench
