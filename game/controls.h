// The game's controls. Each is held when its first key, else its second key, else its pad bit
// reports it; the sources are asked in that order and the asking stops at the first that does.
#pragma once

bool up_held();
bool down_held();
bool left_held();
bool right_held();
bool fire_held();
bool missile_held();
bool boost_held();
bool confirm_held();  // the title's menu
