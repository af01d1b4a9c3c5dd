// Textures made ready for the eight-pixel triangle spans: an additive call's strength folded
// into the texels, and the 2 x 2 quads that the bilinear samples read.
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "internal.h"
#include "simd.h"
#include "triangle_spans.h"

namespace gamelib::detail {

namespace {

// An additive call's strength goes into the texels once instead of into every pixel, and the
// quads are built beside them; both are kept for the next call with the same picture and
// strength (a shock wave's two squares, or waves fading together).
constexpr int ready_max = 130 * 130;  // padded texels: textures up to 128 x 128
alignas(32) std::uint32_t ready_texels[ready_max];
alignas(32) std::uint32_t ready_quads[ready_max * 4];

struct ReadyKey {
    const std::uint32_t* source;
    int w, h;
    std::uint32_t strength;
    unsigned generation;
    bool operator==(const ReadyKey&) const = default;
};
ReadyKey ready_key{};
unsigned texture_generation = 1;  // a new one whenever pictures are freed

// The texels times the strength, four at a time; alpha is kept (times 255 / 255).
void fold_strength(const std::uint32_t* texels, int count, std::uint32_t s) {
    int i = 0;
    if (s == 255) {
        std::memcpy(ready_texels, texels, static_cast<std::size_t>(count) * 4);
        return;
    }
    const auto m = static_cast<short>(s);
    const __m128i factor = _mm_setr_epi16(m, m, m, 255, m, m, m, 255), zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i lo = mul_un8x8(_mm_unpacklo_epi8(p, zero), factor);
        const __m128i hi = mul_un8x8(_mm_unpackhi_epi8(p, zero), factor);
        _mm_store_si128(reinterpret_cast<__m128i*>(ready_texels + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < count; ++i) {
        const std::uint32_t p = texels[i];
        ready_texels[i] = (p & 0xff000000u) | (mul_un8((p >> 16) & 0xff, s) << 16) | (mul_un8((p >> 8) & 0xff, s) << 8) |
                          mul_un8(p & 0xff, s);
    }
}

// Each quad: per channel the texel, its right neighbour, the texel below and its right
// neighbour, each less 128 (as the signed bytes of the samples' multiply-adds). Four quads a
// turn from two overlapping loads of each row.
void build_quads(int w, int h) {
    const int pw = w + 2;
    const __m128i bias = _mm_set1_epi8(-128);
    auto* quad = reinterpret_cast<__m128i*>(ready_quads);
    for (int j = 0; j <= h; ++j) {
        const std::uint32_t* upper = ready_texels + j * pw;
        const std::uint32_t* lower = upper + pw;
        auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        auto put = [&](__m128i top_pairs, __m128i bottom_pairs, bool high) {
            const __m128i q = high ? _mm_unpackhi_epi16(top_pairs, bottom_pairs) : _mm_unpacklo_epi16(top_pairs, bottom_pairs);
            _mm_storeu_si128(quad++, _mm_xor_si128(q, bias));
        };
        int i = 0;
        for (; i + 4 <= w + 1; i += 4) {
            const __m128i top_lo = _mm_unpacklo_epi8(load(upper + i), load(upper + i + 1));
            const __m128i top_hi = _mm_unpackhi_epi8(load(upper + i), load(upper + i + 1));
            const __m128i bottom_lo = _mm_unpacklo_epi8(load(lower + i), load(lower + i + 1));
            const __m128i bottom_hi = _mm_unpackhi_epi8(load(lower + i), load(lower + i + 1));
            put(top_lo, bottom_lo, false);
            put(top_lo, bottom_lo, true);
            put(top_hi, bottom_hi, false);
            put(top_hi, bottom_hi, true);
        }
        for (; i <= w; ++i) {
            auto texel = [](std::uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); };
            put(_mm_unpacklo_epi8(texel(upper[i]), texel(upper[i + 1])), _mm_unpacklo_epi8(texel(lower[i]), texel(lower[i + 1])),
                false);
        }
    }
}

}  // namespace

Texture make_ready(const Texture& tex, std::uint32_t& strength, bool fold) {
    const int pw = tex.w + 2, ph = tex.h + 2;
    if (!have_avx2() || pw * ph > ready_max) return tex;
    const std::uint32_t s = fold ? strength : 255;
    const ReadyKey key{tex.texels, tex.w, tex.h, s, texture_generation};
    if (!(key == ready_key)) {
        fold_strength(tex.texels, pw * ph, s);
        build_quads(tex.w, tex.h);
        ready_key = key;
    }
    Texture out = tex;
    out.texels = ready_texels;
    out.quads = ready_quads;
    if (fold) strength = 255;
    return out;
}


void forget_ready_textures() { ++texture_generation; }

}  // namespace gamelib::detail
