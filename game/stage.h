// The stage timeline: scripted and random arrivals, the warning, the music, the Boss.
#pragma once

#include <array>

struct ScriptedArrival {
    int frame, kind, x, y, parameter;
};
extern const std::array<ScriptedArrival, 60> scripted_arrivals;

void spawn_at_frame(int frame, int kind, int x, int y, int parameter);
void run_stage_script();
