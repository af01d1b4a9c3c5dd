// The library's own random generator (PCG32, apart from the C library's rand) and the vector helpers.
#include <chrono>
#include <cmath>

#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

// Draws random numbers from one shared 64-bit state and computes cross products and unit vectors,
// which use no shared state. The start-up seed comes from the clocks unless the caller has already
// given one. After an explicit seed, the results depend only on that seed and the draws made
// since.
std::uint64_t state = 0x853c49e6748fea9bull;
// Has to be odd for the generator to pass through all 2^64 states.
constexpr std::uint64_t increment = 0xda3e39cb94b95bdbull;
bool explicitly_seeded = false;

std::uint32_t next_u32() {
    std::uint64_t old = state;
    state = old * 6364136223846793005ull + increment;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    // The mask covers rot == 0, where a shift by 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

void seed(std::uint64_t value) {
    state = 0;
    next_u32();
    state += value;
    next_u32();
}

}  // namespace

void seed_random_at_start() {
    if (explicitly_seeded) return;
    seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void forget_explicit_seed() { explicitly_seeded = false; }

}  // namespace gamelib::detail

void seed_library_random(std::uint32_t value) {
    gamelib::detail::seed(value);
    gamelib::detail::explicitly_seeded = true;
}

int random_up_to(int max) {
    if (max <= 0) return 0;
    // max itself can come up, hence the + 1, done unsigned so that the largest int does not
    // overflow.
    auto range = static_cast<std::uint32_t>(max) + 1u;
    // Rejection keeps every value equally likely.
    std::uint32_t threshold = (0u - range) % range;
    // threshold is 2^32 mod range. For max 2, range is 3 and threshold 1: only r = 0 is redrawn,
    // leaving 4294967295 values, which divide evenly by 3.
    for (;;) {
        std::uint32_t r = gamelib::detail::next_u32();
        if (r >= threshold) return static_cast<int>(r % range);
    }
}

Vector3* cross_vectors(Vector3* out, const Vector3* a, const Vector3* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return out;
    // Worked out in full before the write, so out may be the same vector as a or b.
    Vector3 r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
    return out;
}

Vector3* normalize_vector(Vector3* out, const Vector3* in) {
    if (out == nullptr || in == nullptr) return out;
    float length = std::sqrt(in->x * in->x + in->y * in->y + in->z * in->z);
    // A zero vector has no direction; it stays zero instead of turning into NaNs.
    if (length == 0.0f) {
        *out = Vector3{0.0f, 0.0f, 0.0f};
        return out;
    }
    Vector3 r{in->x / length, in->y / length, in->z / length};
    *out = r;
    return out;
}
