// The game's sound effects, synthesised: 16-bit mono at 22050 Hz.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formats.h"

namespace assets {

constexpr double two_pi = 6.283185307179586;

struct Noise {
    std::uint32_t state;
    double next() {  // -1..1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state & 0xffffff) / 8388607.5 - 1.0;
    }
};

inline int samples_for(double seconds) { return static_cast<int>(std::lround(seconds * sample_rate)); }

// Short linear ramps at both ends so that no sound starts or stops with a click.
inline void soften_edges(std::vector<double>& s, double attack_s = 0.002, double release_s = 0.005) {
    const int a = samples_for(attack_s), r = samples_for(release_s);
    const int n = static_cast<int>(s.size());
    for (int i = 0; i < a && i < n; ++i) s[i] *= static_cast<double>(i) / a;
    for (int i = 0; i < r && i < n; ++i) s[n - 1 - i] *= static_cast<double>(i) / r;
}

inline double soft_square(double phase, double hardness) { return std::tanh(hardness * std::sin(phase)) / std::tanh(hardness); }

// Spread shot: a short falling blip.
inline std::vector<double> sound_shoot() {
    std::vector<double> s(samples_for(0.09));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        phase += two_pi * (1500 - 8000 * t) / sample_rate;
        s[i] = 0.35 * soft_square(phase, 3) * std::exp(-t * 28);
    }
    soften_edges(s);
    return s;
}

// Missile: a whoosh of band-passed noise sweeping up and back down.
inline std::vector<double> sound_missile() {
    std::vector<double> s(samples_for(0.4));
    Noise noise{0x1234567u};
    double low = 0, band = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double centre = t < 0.12 ? 500 + 2000 * t / 0.12 : 2500 - 1500 * (t - 0.12) / 0.28;
        const double f = 2 * std::sin(3.14159265 * centre / sample_rate);
        const double q = 0.35;
        const double high = noise.next() - low - q * band;
        band += f * high;
        low += f * band;
        const double env = t < 0.06 ? t / 0.06 : std::exp(-(t - 0.06) * 7);
        s[i] = 0.32 * band * env;
    }
    soften_edges(s);
    return s;
}

// Explosion: a noise burst darkening as it decays, over a low thump; about half a second.
inline std::vector<double> sound_explosion() {
    std::vector<double> s(samples_for(0.6));
    Noise noise{0x9e3779b9u};
    double lp = 0, phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double cutoff = 0.5 * std::exp(-t * 5) + 0.03;
        lp += cutoff * (noise.next() - lp);
        phase += two_pi * (80 - 50 * t) / sample_rate;
        const double thump = std::sin(phase) * std::exp(-t * 9);
        s[i] = (0.8 * lp / std::sqrt(cutoff + 0.05) * 0.6 + 0.5 * thump) * std::exp(-t * 7);
    }
    soften_edges(s, 0.001, 0.02);
    return s;
}

inline double bell(double t, double freq) {
    if (t < 0) return 0;
    return (std::sin(two_pi * freq * t) + 0.3 * std::sin(two_pi * 2 * freq * t)) * std::exp(-t * 14);
}

// Pickup: a rising three-note chime.
inline std::vector<double> sound_pickup() {
    std::vector<double> s(samples_for(0.32));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        s[i] = 0.28 * (bell(t, 1318.5) + bell(t - 0.06, 1661.2) + bell(t - 0.12, 1975.5));
    }
    soften_edges(s);
    return s;
}

// Confirm: two bright notes, 0.3 s; the title waits for it.
inline std::vector<double> sound_confirm() {
    std::vector<double> s(samples_for(0.3));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double f = t < 0.1 ? 880.0 : 1318.5;
        const double local = t < 0.1 ? t : t - 0.1;
        s[i] = 0.3 * soft_square(two_pi * f * t, 2) * std::exp(-local * (t < 0.1 ? 6 : 12));
    }
    soften_edges(s, 0.002, 0.02);
    return s;
}

// Cursor: a tiny blip, 0.08 s; the title waits for it.
inline std::vector<double> sound_cursor() {
    std::vector<double> s(samples_for(0.08));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        s[i] = 0.35 * std::sin(two_pi * 1046.5 * t) * std::exp(-t * 35);
    }
    soften_edges(s, 0.002, 0.01);
    return s;
}

// Warning: a one-second siren that loops without a seam: the pitch wobble is one whole
// period long and the carrier makes a whole number of turns, so the last sample leads
// straight back into the first.
inline std::vector<double> sound_warning() {
    const int n = sample_rate;  // exactly 1 s
    constexpr double base = 620, depth = 220;  // base x 1 s is a whole number of turns
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        // phase = integral of base + depth * sin(2 pi t): the cosine term returns to its start at t = 1
        const double phase = two_pi * base * t + depth * (1 - std::cos(two_pi * t));
        s[i] = 0.32 * soft_square(phase, 2.5);
    }
    return s;
}

// Boost: a rising sweep.
inline std::vector<double> sound_boost() {
    std::vector<double> s(samples_for(0.45));
    double phase = 0, lp = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double f = 160 * std::pow(9.0, t / 0.45);
        phase += f / sample_rate;
        const double saw = 2 * (phase - std::floor(phase)) - 1;
        lp += 0.35 * (saw - lp);
        const double env = t < 0.03 ? t / 0.03 : (t > 0.33 ? (0.45 - t) / 0.12 : 1.0);
        s[i] = 0.4 * lp * env;
    }
    soften_edges(s);
    return s;
}

// Shock wave: a deep boom of about a second.
inline std::vector<double> sound_shock_wave() {
    std::vector<double> s(samples_for(1.1));
    Noise noise{0x2545f491u};
    double lp = 0, lp2 = 0, phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        phase += two_pi * (58 - 26 * t) / sample_rate;
        lp += 0.02 * (noise.next() - lp);
        lp2 += 0.02 * (lp - lp2);
        s[i] = (0.7 * std::sin(phase) + 6 * lp2) * std::exp(-t * 3.2);
    }
    soften_edges(s, 0.004, 0.05);
    return s;
}

// Three copies of a shot and of an explosion can start in one frame over the music. Peaks above
// the ceiling are rounded off by a soft limiter and the sound is brought back to its own RMS
// level, so every sound keeps its loudness against the others while leaving headroom for the mix.
constexpr double peak_ceiling = 0.4;

inline double peak_of(const std::vector<double>& s) {
    double peak = 0;
    for (double x : s) peak = std::max(peak, std::abs(x));
    return peak;
}

inline double rms_of(const std::vector<double>& s) {
    double sum = 0;
    for (double x : s) sum += x * x;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

inline std::vector<double> limited(const std::vector<double>& s, double knee, double level) {
    std::vector<double> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = knee * std::tanh(s[i] / knee);
    const double gain = level / rms_of(out);
    for (double& x : out) x *= gain;
    return out;
}

inline std::vector<double> mastered(const std::vector<double>& s) {
    const double level = rms_of(s);
    if (peak_of(s) <= peak_ceiling || level <= 0) return s;
    // The softest knee that still meets the ceiling: a lower knee limits harder.
    double hard = 0.001, soft = 4.0;
    for (int i = 0; i < 50; ++i) {
        const double knee = (hard + soft) / 2;
        (peak_of(limited(s, knee, level)) <= peak_ceiling ? hard : soft) = knee;
    }
    return limited(s, hard, level);
}

}  // namespace assets
