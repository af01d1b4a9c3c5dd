// The eight attack patterns, indexed by an attack slot's pattern.
#pragma once

#include <array>

using AttackHandler = int (*)(int enemy, int slot);

int fire_nothing(int enemy, int slot);
int fire_aimed_fan(int enemy, int slot);
int fire_ring(int enemy, int slot);
int fire_accelerating_stream(int enemy, int slot);
int fire_wide_burst(int enemy, int slot);
int fire_spiral_line(int enemy, int slot);
int fire_straight(int enemy, int slot);
int fire_narrow_burst(int enemy, int slot);

extern const std::array<AttackHandler, 8> attack_patterns;

constexpr double spread_unit = 0.0008726638888888889;  // 0.05 degrees
