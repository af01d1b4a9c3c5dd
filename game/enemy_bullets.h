// Enemy bullets in fixed point.
#pragma once

#include "game_state.h"

void clear_enemy_bullet(int index);
int find_free_enemy_bullet();
void fire_enemy_bullet(Fixed x, Fixed y, int image_index, double angle, double speed, int damage);
void update_enemy_bullets();
