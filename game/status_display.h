// The scores and the life bar along the top of the screen, drawn by the scenes.
#pragma once

void draw_scores();     // all four scenes
void draw_life_bar();   // play and the Boss's defeat; clamps a negative life to 0 first
