/*
 * Drives the stage from a frame counter: each run_stage_script call does what the current
 * game.stage_frame asks for and then advances it by one. The opening mixes random arrivals with a
 * fixed table; a siren and warning text follow, then the boss music with a second sort of random
 * arrival, and at last the boss. Several events are matched by equality, so the counter must not
 * skip values. update_play calls this only while playing, which stops the timeline during a pause.
 */
#include "stage.h"

#include "enemies.h"
#include "game_state.h"
#include "random.h"

// In the order the rows are applied; rows sharing a frame spawn into the lowest free slots in turn.
const std::array<ScriptedArrival, 60> scripted_arrivals = {{
    {50, Dart, 320, 10, 0},
    {60, Dart, 320, 20, 0},
    {70, Dart, 320, 30, 0},
    {100, Dart, 320, 200, 0},
    {110, Dart, 320, 190, 0},
    {120, Dart, 320, 180, 0},
    {150, Dart, 320, 10, 0},
    {150, Dart, 320, 200, 0},
    {170, Dart, 320, 30, 0},
    {170, Dart, 320, 180, 0},
    {190, Dart, 320, 50, 0},
    {190, Dart, 320, 160, 0},
    {210, Dart, 320, 10, 0},
    {230, Dart, 320, 30, 0},
    {250, Dart, 320, 50, 0},
    {270, Dart, 320, 70, 0},
    {290, Dart, 320, 90, 0},
    {310, Dart, 320, 110, 0},
    {320, Dart, 320, 130, 0},
    {330, Dart, 320, 150, 0},
    {340, Dart, 320, 170, 0},
    {350, Dart, 320, 190, 0},
    {360, Dart, 320, 210, 0},
    {370, Dart, 320, 230, 0},
    {400, Dart, 320, 40, 0},
    {400, Dart, 320, 80, 0},
    {400, Dart, 320, 120, 0},
    {420, Bouncer, 320, 20, 0},
    {420, Bouncer, 320, 60, 0},
    {420, Bouncer, 320, 100, 0},
    {420, Bouncer, 320, 140, 0},
    {450, Bouncer, 320, 200, 0},
    {500, Dart, 320, 20, 0},
    {500, Dart, 320, 40, 0},
    {500, Dart, 320, 60, 0},
    {500, Dart, 320, 80, 0},
    {500, Dart, 320, 100, 0},
    {500, Dart, 320, 120, 0},
    {500, Dart, 320, 140, 0},
    {500, Dart, 320, 160, 0},
    {500, Dart, 320, 180, 0},
    {500, Dart, 320, 200, 0},
    {500, Dart, 320, 220, 0},
    {560, Ambusher, 200, 240, 0},
    {560, Ambusher, 240, 0, 1},
    {750, Ambusher, 210, 240, 0},
    {810, Ambusher, 180, 0, 1},
    {870, Ambusher, 150, 240, 0},
    {930, Ambusher, 120, 0, 1},
    {990, Ambusher, 90, 240, 0},
    {1050, Ambusher, 60, 0, 1},
    {1110, Ambusher, 30, 240, 0},
    {1300, Dart, 320, 10, 0},
    {1320, Dart, 320, 20, 0},
    {1340, Dart, 320, 30, 0},
    {1400, Dart, 320, 10, 0},
    {1410, Dart, 320, 20, 0},
    {1420, Dart, 320, 30, 0},
    {1450, Bouncer, 320, 20, 0},
    {1480, Bouncer, 320, 20, 0},
}};

namespace {

// The limits below leave gaps in which only the counter moves: frames 2750 to 2999 and 3800 to
// 4199.
constexpr int opening_end = 2749;
constexpr int siren_start = 3000;
constexpr int warning_last = 3199;
constexpr int boss_music_start = 3200;
constexpr int approach_last = 3799;
constexpr int boss_arrival = 4200;

// Roughly one frame in 50 brings a random Dart, Bouncer or Ambusher from the right. Its position
// and kind are drawn even when the table is full, so the draws do not depend on the table.
void opening_random_arrival() {
    if (next_rand() % 50 != 0) return;
    int y = next_rand() % 220;
    int kind = next_rand() % 3;
    spawn_enemy(kind, 320, y, 0);
}

// The slot is taken before anything else is drawn: a full table costs only the first draw.
void approach_random_arrival() {
    // Of the 100 outcomes, 0 to 2 bring a Dart, 3 and 4 a Bouncer and 5 an Ambusher, so about 6
    // frames in 100 produce an arrival.
    int r = next_rand() % 100;
    int kind;
    if (r <= 2) {
        kind = Dart;
    } else if (r <= 4) {
        kind = Bouncer;
    } else if (r == 5) {
        kind = Ambusher;
    } else {
        return;
    }
    int slot = find_free_enemy();
    if (slot == free_slot_none) return;
    // init_enemy has no parameter for the kind, so it must be in the slot before the call.
    game.enemies[slot].kind = kind;
    if (kind == Dart) {
        int y = next_rand() % 220;
        init_enemy(slot, 320, y, 0);
    } else if (kind == Bouncer) {
        // Gives -3 to 3, with 0 possible. The speed is drawn before y; swapping the two would
        // change what a given seed produces.
        int vertical_speed = next_rand() % 7 - 3;
        int y = next_rand() % 220;
        init_enemy(slot, 320, y, vertical_speed);
    } else {
        int from_top = next_rand() % 2;
        // Gives 100 to 299.
        int x = 100 + next_rand() % 200;
        init_enemy(slot, x, 0, from_top);
    }
}

void draw_warning() {
    // Gives 150 to 249, so the yellow changes from frame to frame and the text flickers. This also
    // takes one value per frame from the shared random sequence.
    int blue = 150 + next_rand() % 100;
    print_text_with_font(16, 80, "WARNING!", make_color(255, 255, blue), game.warning_font, 0, 0);
}

void boss_arrives() {
    int slot = find_free_enemy();
    if (slot == free_slot_none) return;
    game.enemies[slot].kind = Boss;
    init_enemy(slot, 320, 64, 0);
}

}  // namespace

void spawn_at_frame(int frame, int kind, int x, int y, int parameter) {
    if (frame == game.stage_frame) spawn_enemy(kind, x, y, parameter);
}

void run_stage_script() {
    const int frame = game.stage_frame;
    if (frame >= 0 && frame <= opening_end) {
        // Goes ahead of the table, so a random arrival claims its slot before any scripted one on
        // the same frame.
        opening_random_arrival();
        // Every row is compared on every opening frame, so the table works without being sorted by
        // frame. Order matters only between rows that share one: at frame 150 the Dart at y 10 is
        // placed before the one at y 200.
        for (const ScriptedArrival& row : scripted_arrivals)
            spawn_at_frame(row.frame, row.kind, row.x, row.y, row.parameter);
    } else if (frame == siren_start) {
        halt_music();
        start_sound(game.warning_sound, 3, 1);
    } else if (frame > siren_start && frame <= warning_last) {
        draw_warning();
    } else if (frame == boss_music_start) {
        // Ends the siren started at frame 3000; play.cpp halts it as well, for a player who dies
        // or leaves before this point.
        halt_sound(game.warning_sound);
        play_music_file("SaveData\\BOSS.mid", 3);
    } else if (frame > boss_music_start && frame <= approach_last) {
        approach_random_arrival();
    } else if (frame == boss_arrival) {
        boss_arrives();
    }
    // Advanced after the dispatch, so frame 0 is itself played and a row for frame 50 takes effect
    // on the 51st call.
    ++game.stage_frame;
}
