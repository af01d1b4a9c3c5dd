/*
 * Keeps short picture animations in the fixed table game.effects. spawn_effect takes the lowest
 * free slot, or drops the request when none is free, and update_effects advances, draws and
 * finally clears each one.
 */
#include "effects.h"

#include "game_state.h"

namespace {
constexpr int last_shown_update = 30;
}  // namespace

void clear_effect(int index) { game.effects[index] = Effect{}; }

int find_free_effect() {
    for (int i = 0; i < effect_slots; ++i) {
        if (!game.effects[i].alive) return i;
    }
    return free_slot_none;
}

void spawn_effect(int x, int y, int w, int h, int type) {
    int slot = find_free_effect();
    if (slot == free_slot_none) return;
    Effect& f = game.effects[slot];
    f.x = x;
    f.y = y;
    f.w = w;
    f.h = h;
    f.type = type;
    f.counter = 0;
    f.alive = 1;
}

void update_effects() {
    for (int i = 0; i < effect_slots; ++i) {
        Effect& f = game.effects[i];
        if (!f.alive) continue;
        f.counter += 1;
        if (f.counter == 1) start_sound(game.explosion_sound, 1, 1);
        if (f.counter == last_shown_update + 1) {
            clear_effect(i);
            continue;
        }
        // Counters 1 to 30 reach this line, giving frames 0 to 15; update 31 frees the slot.
        draw_image_stretched(f.x, f.y, f.x + f.w, f.y + f.h, game.explosion_frames[f.counter / 2], 1);
    }
}
