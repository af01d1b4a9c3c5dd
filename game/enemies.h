// The enemy table, the kinds' parameter sets and the ways an enemy leaves play.
#pragma once

int find_free_enemy();
void spawn_enemy(int kind, int x, int y, int parameter);
void init_enemy(int slot, int x, int y, int parameter);
void clear_enemy(int slot);
void draw_enemies();
int count_enemies_of_kind(int kind);
void crash_enemy(int slot);
void destroy_enemy(int slot);
