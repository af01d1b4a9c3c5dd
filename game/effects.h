// Explosions and sparks.
#pragma once

// Starts, advances, draws and frees effects in the shared game.effects table.
void clear_effect(int index);
int find_free_effect();
void spawn_effect(int x, int y, int w, int h, int type);
void update_effects();
