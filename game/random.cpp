/*
 * Serves a script of caller-owned values until its count runs out, then falls back to rand.
 */
#include "random.h"

#include <cstdlib>

namespace {
const int* scripted = nullptr;
int scripted_left = 0;
}  // namespace

int next_rand() {
    if (scripted_left > 0) {
        --scripted_left;
        return *scripted++;
    }
    return std::rand();
}

void script_rand(const int* values, int count) {
    scripted = values;
    scripted_left = count;
}
