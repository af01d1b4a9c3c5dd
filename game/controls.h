// A control is held when its first key, else its second key, else its pad bit reports it;
// the sources are asked in that order and the asking stops at the first that reports it.
#pragma once

// 0 for a key or pad bit the control does not have.
bool control_held(int first_key, int second_key, int pad_bit);
