// The library on the desktop device with the real mixer (SDL's dummy audio and video drivers
// unless others are set), for the benchmarks that time the desktop device itself.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

// Leaves the headless library and starts the desktop one in a fresh run folder; false (with the
// benchmark marked skipped) when it cannot start.
bool start_desktop(benchmark::State& state);
// Shuts the desktop library down and makes the headless device the next one again.
void stop_desktop();

double median(std::vector<double> values);

}  // namespace bench
