// The textures of make_ready built eight texels a turn. This file is built with -mavx2: its
// function runs only after have_avx2() said yes, and it calls no inline function that other
// files share (see triangle_spans_avx2.cpp).
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "simd.h"
#include "triangle_spans.h"

namespace gamelib::detail {

namespace {

// The texels times the strength; alpha is kept (times 255 / 255).
void fold_strength(const std::uint32_t* texels, int count, std::uint32_t s, std::uint32_t* out) {
    if (s == 255) {
        std::memcpy(out, texels, static_cast<std::size_t>(count) * 4);
        return;
    }
    const auto m = static_cast<short>(s);
    const __m256i factor = _mm256_setr_epi16(m, m, m, 255, m, m, m, 255, m, m, m, 255, m, m, m, 255);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
        const __m256i lo = mul_un8x8x(_mm256_unpacklo_epi8(p, zero), factor);
        const __m256i hi = mul_un8x8x(_mm256_unpackhi_epi8(p, zero), factor);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    auto times = [s](std::uint32_t c) {
        const std::uint32_t t = c * s + 0x80;
        return (t + (t >> 8)) >> 8;
    };
    for (; i < count; ++i) {
        const std::uint32_t p = texels[i];
        out[i] = (p & 0xff000000u) | (times((p >> 16) & 0xff) << 16) | (times((p >> 8) & 0xff) << 8) | times(p & 0xff);
    }
}

// One quad from a texel pair's interleaved bytes, above and below: per channel the texel,
// its right neighbour, the texel below and its right neighbour, each less 128.
inline __m128i quad(__m128i top_pair, __m128i bottom_pair) {
    return _mm_xor_si128(_mm_unpacklo_epi16(top_pair, bottom_pair), _mm_set1_epi8(-128));
}

// Eight quads a turn from two overlapping loads of each row; each unpack leaves quads k and
// k + 4 in its two halves, which the permutes put back in order.
void build_quads(const std::uint32_t* texels, int w, int h, std::uint32_t* out) {
    const int pw = w + 2;
    const __m256i bias = _mm256_set1_epi8(-128);
    auto* q = reinterpret_cast<__m256i*>(out);
    for (int j = 0; j <= h; ++j) {
        const std::uint32_t* upper = texels + j * pw;
        const std::uint32_t* lower = upper + pw;
        auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
        int i = 0;
        for (; i + 8 <= w + 1; i += 8) {
            const __m256i top_lo = _mm256_unpacklo_epi8(load(upper + i), load(upper + i + 1));
            const __m256i top_hi = _mm256_unpackhi_epi8(load(upper + i), load(upper + i + 1));
            const __m256i bottom_lo = _mm256_unpacklo_epi8(load(lower + i), load(lower + i + 1));
            const __m256i bottom_hi = _mm256_unpackhi_epi8(load(lower + i), load(lower + i + 1));
            const __m256i q0 = _mm256_xor_si256(_mm256_unpacklo_epi16(top_lo, bottom_lo), bias);  // quads 0, 4
            const __m256i q1 = _mm256_xor_si256(_mm256_unpackhi_epi16(top_lo, bottom_lo), bias);  // 1, 5
            const __m256i q2 = _mm256_xor_si256(_mm256_unpacklo_epi16(top_hi, bottom_hi), bias);  // 2, 6
            const __m256i q3 = _mm256_xor_si256(_mm256_unpackhi_epi16(top_hi, bottom_hi), bias);  // 3, 7
            _mm256_storeu_si256(q++, _mm256_permute2x128_si256(q0, q1, 0x20));
            _mm256_storeu_si256(q++, _mm256_permute2x128_si256(q2, q3, 0x20));
            _mm256_storeu_si256(q++, _mm256_permute2x128_si256(q0, q1, 0x31));
            _mm256_storeu_si256(q++, _mm256_permute2x128_si256(q2, q3, 0x31));
        }
        auto* one = reinterpret_cast<__m128i*>(q);
        for (; i <= w; ++i) {
            auto texel = [](std::uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); };
            _mm_storeu_si128(one++, quad(_mm_unpacklo_epi8(texel(upper[i]), texel(upper[i + 1])),
                                         _mm_unpacklo_epi8(texel(lower[i]), texel(lower[i + 1]))));
        }
        q = reinterpret_cast<__m256i*>(one);
    }
}

}  // namespace

void build_ready_avx2(const std::uint32_t* texels, int w, int h, std::uint32_t strength, std::uint32_t* ready_texels,
                      std::uint32_t* ready_quads) {
    fold_strength(texels, (w + 2) * (h + 2), strength, ready_texels);
    build_quads(ready_texels, w, h, ready_quads);
}

}  // namespace gamelib::detail
