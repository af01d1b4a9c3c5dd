// The spread volley and the missiles.
#pragma once

void clear_player_shot(int index);
void fire_player_shots();
void update_player_shots();
