// The play scene and the status display.
#pragma once

int start_play();
int update_play();
void draw_scores();
void draw_life_bar();
