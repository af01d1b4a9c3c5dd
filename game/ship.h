// The player's ship: movement, boost, poses and clamp.
#pragma once

void move_ship();
void draw_ship();
