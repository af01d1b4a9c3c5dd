// SIMD helpers shared by the renderer's rows and spans. SSE2 is part of every x86-64; the AVX2
// helpers exist only in files built with -mavx2, whose callers check have_avx2() first. Each
// file keeps its own copy (static): a shared one compiled for AVX2 could be the one the linker
// keeps, and run on a processor without it.
#pragma once

#include <immintrin.h>

namespace gamelib::detail {

static inline bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

// x / 255 rounded per 16-bit lane (x at most 255 * 255): the same rounding as mul_un8 and pixman.
static inline __m128i div255(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// x * y / 255 rounded, per 16-bit lane.
static inline __m128i mul_un8x8(__m128i x, __m128i y) { return div255(_mm_mullo_epi16(x, y)); }

// Each unpacked pixel's alpha into all four of its 16-bit lanes.
static inline __m128i alpha_lanes(__m128i unpacked) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(unpacked, 0xff), 0xff); }

#ifdef __AVX2__

static inline __m256i div255x(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

static inline __m256i mul_un8x8x(__m256i x, __m256i y) { return div255x(_mm256_mullo_epi16(x, y)); }

static inline __m256i alpha_lanesx(__m256i unpacked) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(unpacked, 0xff), 0xff);
}

// Each pixel's weight (0..255, one per 32-bit lane) into the four 16-bit lanes of its channels,
// in the order _mm256_unpacklo/hi_epi8 leave the pixels: 0, 1, 4, 5 and 2, 3, 6, 7.
static inline void spread8(__m256i w, __m256i& lo, __m256i& hi) {
    const __m256i pair = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    lo = _mm256_unpacklo_epi32(pair, pair);
    hi = _mm256_unpackhi_epi32(pair, pair);
}

#endif

}  // namespace gamelib::detail
