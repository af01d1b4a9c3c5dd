// The scrolling star field.
#pragma once

void init_stars();
void reset_star(int i);
void move_stars();
void draw_stars();
