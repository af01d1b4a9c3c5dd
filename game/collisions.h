// The four collision passes and the overlap rule.
#pragma once

bool test_overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh);
void hit_enemies_with_shots();
void hit_ship_with_enemies();
void hit_ship_with_bullets();
void collect_wrecks();
