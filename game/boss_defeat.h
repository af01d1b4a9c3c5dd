// The boss-defeated scene and the tally.
#pragma once

int start_boss_defeat(int slot);
int update_boss_defeat();
