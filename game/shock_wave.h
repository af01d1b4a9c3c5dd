// The boss's shock wave: a flat and a tilted textured square, growing and fading.
#pragma once

#include "game_state.h"

void build_basis(Basis* out, const Vector3* direction, const Vector3* up);
void transform_by_basis(Vector3* out, const Basis* basis, float a, float b, float c);
void spawn_shock_wave(int cx, int cy);
void update_shock_waves();
