// The triangle spans eight pixels a turn, for processors with AVX2. This file is built with
// -mavx2: its functions run only after have_avx2() said yes. It instantiates no template and
// calls no inline function that other files share (std::min, ...), so that no AVX2 copy of one
// can stand in for theirs at link time.
#include <cstdint>
#include <immintrin.h>

#include "simd.h"
#include "triangle_spans.h"

namespace gamelib::detail {

namespace {

// Channels as 16-bit lanes: (a (256 - w) + b w) >> 8, as lerp_pixel does.
inline __m256i lerp16x(__m256i a, __m256i b, __m256i w) {
    const __m256i iw = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, iw), _mm256_mullo_epi16(b, w)), 8);
}

// src + dst (255 - alpha of src) / 255 on 16-bit channels.
inline __m256i over16x(__m256i src, __m256i dst16) {
    return _mm256_add_epi16(src, mul_un8x8x(dst16, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha_lanesx(src))));
}

// Eight premultiplied texels (as 16-bit channels, pixels 0, 1, 4, 5 in lo and 2, 3, 6, 7 in hi)
// onto eight pixels with the operation, as put4 does.
template <bool masked>
inline __m256i load8(const __m256i* from, __m256i mask) {
    if constexpr (masked) return _mm256_maskload_epi32(reinterpret_cast<const int*>(from), mask);
    else return _mm256_loadu_si256(from);
}

template <bool masked>
inline void store8(__m256i* to, __m256i v, __m256i mask) {
    if constexpr (masked) _mm256_maskstore_epi32(reinterpret_cast<int*>(to), mask, v);
    else _mm256_storeu_si256(to, v);
}

// With `masked`, only the lanes set in `mask` are read and written (the end of a span).
template <Op op, bool masked = false>
inline void put8(std::uint32_t* dst, __m256i lo, __m256i hi, std::uint32_t strength,
                                                 __m256i mask = __m256i{}) {
    const __m256i rgb = _mm256_set1_epi32(0x00ffffff);
    auto* d = reinterpret_cast<__m256i*>(dst);
    if constexpr (op == Op::Copy) {
        store8<masked>(d, _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb), mask);
    } else if constexpr (op == Op::Add) {
        if (strength != 255) {
            const __m256i s = _mm256_set1_epi16(static_cast<short>(strength));
            lo = div255x(_mm256_mullo_epi16(lo, s));
            hi = div255x(_mm256_mullo_epi16(hi, s));
        }
        const __m256i t = _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb);
        store8<masked>(d, _mm256_and_si256(_mm256_adds_epu8(load8<masked>(d, mask), t), rgb), mask);
    } else {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i old = load8<masked>(d, mask);
        lo = over16x(lo, _mm256_unpacklo_epi8(old, zero));
        hi = over16x(hi, _mm256_unpackhi_epi8(old, zero));
        store8<masked>(d, _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb), mask);
    }
}

// Eight texels' worth of channels onto row[x ..], or onto only what is left of [x, x2).
template <Op op>
inline void put8_until(std::uint32_t* row, int x, int x2, __m256i lo, __m256i hi,
                                                       std::uint32_t strength) {
    if (x + 8 <= x2) {
        put8<op>(row + x, lo, hi, strength);
    } else {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(x2 - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        put8<op, true>(row + x, lo, hi, strength, mask);
    }
}

// Eight texels onto row[x ..] (or onto what is left of [x, x2)) as put8_until does, given
// as packed pixels.
template <Op op>
inline void put8_texels(std::uint32_t* row, int x, int x2, __m256i texels, std::uint32_t strength) {
    if constexpr (op == Op::Add) {
        if (strength == 255) {
            const __m256i rgb = _mm256_set1_epi32(0x00ffffff);
            auto* d = reinterpret_cast<__m256i*>(row + x);
            if (x + 8 <= x2) {
                _mm256_storeu_si256(d, _mm256_and_si256(_mm256_adds_epu8(_mm256_loadu_si256(d), texels), rgb));
            } else {
                const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(x2 - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
                const __m256i old = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), mask);
                _mm256_maskstore_epi32(reinterpret_cast<int*>(d), mask, _mm256_and_si256(_mm256_adds_epu8(old, texels), rgb));
            }
            return;
        }
    }
    const __m256i zero = _mm256_setzero_si256();
    put8_until<op>(row, x, x2, _mm256_unpacklo_epi8(texels, zero), _mm256_unpackhi_epi8(texels, zero), strength);
}

// What the quad samples need of eight clamped 16.16 coordinates (the half texel taken off):
// each quad's byte offset from quad_origin, and the 7-bit weights as the multiply-adds take
// them: (128 - wx, wx) in every byte pair, (128 - wy, wy) in the two 16-bit halves.
struct QuadSteps {
    __m256i at, wx, wy;
};

// The quad of texel (0, 0), and the steps to the next quad across and down as the two 16-bit
// halves that quad_steps multiplies the texel column and row by (there are at most 130 x 130
// quads in all, so every product fits).
inline const char* quad_origin(const Texture& tex) { return reinterpret_cast<const char*>(tex.quads) + 16 * (tex.w + 2); }
inline __m256i quad_strides(const Texture& tex) { return _mm256_set1_epi32((tex.w + 1) << 16 | 1); }

__attribute__((always_inline)) inline QuadSteps quad_steps(__m256i cx, __m256i cy, __m256i strides) {
    const __m256i seven = _mm256_set1_epi32(0x7f);
    // Column and row (from -1) as the low and high 16-bit halves, into one multiply-add.
    const __m256i cells = _mm256_or_si256(_mm256_srli_epi32(cx, 16), _mm256_and_si256(cy, _mm256_set1_epi32(-0x10000)));
    const __m256i wx = _mm256_and_si256(_mm256_srli_epi32(cx, 9), seven);
    const __m256i wy = _mm256_and_si256(_mm256_srli_epi32(cy, 9), seven);
    // (128 - w) + 256 w = 128 + 255 w, no carry out of its 16 bits; likewise 128 - w + 65536 w.
    const __m256i pairs_x = _mm256_add_epi32(_mm256_mullo_epi32(wx, _mm256_set1_epi32(0x00ff00ff)), _mm256_set1_epi32(0x00800080));
    const __m256i pair_y = _mm256_add_epi32(_mm256_mullo_epi32(wy, _mm256_set1_epi32(0xffff)), _mm256_set1_epi32(0x80));
    return QuadSteps{_mm256_slli_epi32(_mm256_madd_epi16(cells, strides), 4), pairs_x, pair_y};
}

// Bilinear samples of eight pixels from the quads (see make_ready): `at` holds their byte
// offsets, wx and wy their weights from quad_steps. Each channel's top and bottom pairs are
// blended across in one multiply-add of the texels (stored less 128, so that they fit the
// signed bytes) and then down in another; the weights sum to 1 << 14, so the bias comes out
// as exactly 128 after the shift. Out come the eight pixels, packed.
__attribute__((always_inline)) inline __m256i sample8_quads(const char* quads, const int* at, __m256i wx, __m256i wy) {
    __m256i r[4];
#define KORVANDEL_QUAD_PAIR(k, mask)                                                                                     \
    {                                                                                                                    \
        const __m256i q = _mm256_inserti128_si256(                                                                       \
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quads + at[k]))),                    \
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(quads + at[(k) + 4])), 1);                                  \
        const __m256i across = _mm256_maddubs_epi16(_mm256_shuffle_epi32(wx, mask), q);                                  \
        r[k] = _mm256_srai_epi32(_mm256_madd_epi16(across, _mm256_shuffle_epi32(wy, mask)), 14);                          \
    }
    KORVANDEL_QUAD_PAIR(0, 0x00)
    KORVANDEL_QUAD_PAIR(1, 0x55)
    KORVANDEL_QUAD_PAIR(2, 0xaa)
    KORVANDEL_QUAD_PAIR(3, 0xff)
#undef KORVANDEL_QUAD_PAIR
    const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3]));
    return _mm256_xor_si256(packed, _mm256_set1_epi8(-128));
}

}  // namespace

// A span in perspective, eight pixels a turn, each with its own division: q, u q and v q at the
// first pixel's centre and their steps along the row. Returns where it stopped.
template <Op op>
int perspective_avx2(std::uint32_t* row, int x, int x2, double q, double uq, double vq, double dq, double duq,
                     double dvq, const Texture& tex, std::uint32_t strength) {
    const __m256 q0 = _mm256_set1_ps(static_cast<float>(q)), u0 = _mm256_set1_ps(static_cast<float>(uq)),
                 v0 = _mm256_set1_ps(static_cast<float>(vq));
    const __m256 sq = _mm256_set1_ps(static_cast<float>(dq)), su = _mm256_set1_ps(static_cast<float>(duq)),
                 sv = _mm256_set1_ps(static_cast<float>(dvq));
    const __m256 tw = _mm256_set1_ps(static_cast<float>(tex.w * 65536.0)),
                 th = _mm256_set1_ps(static_cast<float>(tex.h * 65536.0));
    const __m256 big = _mm256_set1_ps(1.0e9f), small = _mm256_set1_ps(-1.0e9f);
    const __m256i half = _mm256_set1_epi32(0x8000), low = _mm256_set1_epi32(-0x10000);
    const __m256i hx = _mm256_set1_epi32((tex.w - 1) << 16), hy = _mm256_set1_epi32((tex.h - 1) << 16);
    const __m256i strides = quad_strides(tex);
    const char* quads = quad_origin(tex);
    // Coordinates for a stretch of the span first, then its samples: each pass on its own
    // keeps more pixels in flight than one long chain from the division to the store.
    constexpr int stretch = 64;
    alignas(32) int at[stretch];
    alignas(32) int wx[stretch];
    alignas(32) int wy[stretch];
    // Each lane's pixel number as a float, stepped by eight: exact, as whole numbers this small are.
    __m256 k = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 eight = _mm256_set1_ps(8.0f);
    while (x < x2) {
        const int n = x2 - x < stretch ? x2 - x : stretch;
        for (int j = 0; j < n; j += 8, k = _mm256_add_ps(k, eight)) {
            const __m256 iq = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(q0, _mm256_mul_ps(k, sq)));
            __m256 fu = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(k, su)), iq), tw);
            __m256 fv = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(k, sv)), iq), th);
            fu = _mm256_min_ps(_mm256_max_ps(fu, small), big);
            fv = _mm256_min_ps(_mm256_max_ps(fv, small), big);
            const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_cvtps_epi32(fu), half), low), hx);
            const __m256i cy = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_cvtps_epi32(fv), half), low), hy);
            const QuadSteps steps = quad_steps(cx, cy, strides);
            _mm256_store_si256(reinterpret_cast<__m256i*>(at + j), steps.at);
            _mm256_store_si256(reinterpret_cast<__m256i*>(wx + j), steps.wx);
            _mm256_store_si256(reinterpret_cast<__m256i*>(wy + j), steps.wy);
        }
        auto sample = [&](int j) {
            return sample8_quads(quads, at + j, _mm256_load_si256(reinterpret_cast<const __m256i*>(wx + j)),
                                 _mm256_load_si256(reinterpret_cast<const __m256i*>(wy + j)));
        };
        int j = 0;
        for (; j + 8 <= n; j += 8) put8_texels<op>(row, x + j, x + j + 8, sample(j), strength);
        if (j < n) put8_texels<op>(row, x + j, x2, sample(j), strength);
        x += n;
    }
    return x2;
}

// Bilinear texels stepping linearly, eight pixels a turn; returns where it stopped (fewer
// than eight pixels before x2). gx, gy start with the half texel already taken off.
template <Op op>
int linear_avx2(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t gy,
                                                std::int32_t sx, std::int32_t sy, const Texture& tex,
                                                std::uint32_t strength) {
    const auto* base = reinterpret_cast<const int*>(tex.texels + tex.pitch + 1);
    const int pitch = tex.pitch;
    const __m256i low = _mm256_set1_epi32(-0x10000);
    const __m256i hx = _mm256_set1_epi32((tex.w - 1) << 16), hy = _mm256_set1_epi32((tex.h - 1) << 16);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(gx), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(sx)));
    __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(gy), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(sy)));
    const __m256i step_x = _mm256_set1_epi32(8 * sx), step_y = _mm256_set1_epi32(8 * sy);
    const __m256i byte = _mm256_set1_epi32(0xff), vpitch = _mm256_set1_epi32(pitch), zero = _mm256_setzero_si256();
    const __m256i strides = tex.quads != nullptr ? quad_strides(tex) : _mm256_setzero_si256();
    for (; x < x2; x += 8) {
        const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(vx, low), hx);
        const __m256i cy = _mm256_min_epi32(_mm256_max_epi32(vy, low), hy);
        vx = _mm256_add_epi32(vx, step_x);
        vy = _mm256_add_epi32(vy, step_y);
        if (tex.quads != nullptr) {
            const QuadSteps steps = quad_steps(cx, cy, strides);
            alignas(32) int at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), steps.at);
            put8_texels<op>(row, x, x2, sample8_quads(quad_origin(tex), at, steps.wx, steps.wy), strength);
            continue;
        }
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(cy, 16), vpitch), _mm256_srai_epi32(cx, 16));
        const __m256i a = _mm256_i32gather_epi32(base, at, 4);
        const __m256i b = _mm256_i32gather_epi32(base + 1, at, 4);
        const __m256i c = _mm256_i32gather_epi32(base + pitch, at, 4);
        const __m256i d = _mm256_i32gather_epi32(base + pitch + 1, at, 4);
        __m256i wxl, wxh, wyl, wyh;
        spread8(_mm256_and_si256(_mm256_srli_epi32(cx, 8), byte), wxl, wxh);
        spread8(_mm256_and_si256(_mm256_srli_epi32(cy, 8), byte), wyl, wyh);
        const __m256i top_l = lerp16x(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wxl);
        const __m256i top_h = lerp16x(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), wxh);
        const __m256i bot_l = lerp16x(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero), wxl);
        const __m256i bot_h = lerp16x(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero), wxh);
        put8_until<op>(row, x, x2, lerp16x(top_l, bot_l, wyl), lerp16x(top_h, bot_h, wyh), strength);
    }
    return x2;
}

namespace {

// Entries [first, last] of the line of fill_one_line (top and bottom blended with the weight
// wy), each with the rounding it has when the whole line is blended: eight texels a turn up
// to the last whole eight of the `count`, one at a time past them.
void blend_line_part(std::uint32_t* line, const std::uint32_t* top, const std::uint32_t* bottom, int count, int first,
                     int last, std::uint32_t wy) {
    const __m256i zero = _mm256_setzero_si256(), w = _mm256_set1_epi16(static_cast<short>(wy << 7));
    const int whole = count & ~7;
    int i = first & ~7;
    for (; i < whole && i <= last; i += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i tl = _mm256_unpacklo_epi8(t, zero), th = _mm256_unpackhi_epi8(t, zero);
        const __m256i lo = _mm256_add_epi16(tl, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), tl), w));
        const __m256i hi = _mm256_add_epi16(th, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), th), w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i), _mm256_packus_epi16(lo, hi));
    }
    for (i = i > first ? i : first; i <= last; ++i) line[i] = lerp_pixel(top[i], bottom[i], wy);
}

// The pixels of one_line_avx2 from its blended line. With `rising` the texture runs left to
// right without the coordinates leaving the int range, so the first lane reads the lowest texel.
template <Op op, bool rising>
__attribute__((always_inline)) inline void line_pixels(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t sx,
                                                       const std::uint32_t* line, std::int32_t hi, std::uint32_t strength) {
    const auto* base = reinterpret_cast<const int*>(line + 1);
    const __m256i low = _mm256_set1_epi32(-0x10000), vhi = _mm256_set1_epi32(hi);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(gx), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(sx)));
    const __m256i step = _mm256_set1_epi32(8 * sx), zero = _mm256_setzero_si256();
    const __m256i weight_bits = _mm256_set1_epi32(0xff << 7);
    const __m256i spread_low = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5,
                                                4, 5, 4, 5, 4, 5);
    const __m256i spread_high = _mm256_add_epi8(spread_low, _mm256_set1_epi8(8));
    for (; x < x2; x += 8) {
        const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(vx, low), vhi);
        vx = _mm256_add_epi32(vx, step);
        const __m256i at = _mm256_srai_epi32(cx, 16);
        // Magnified, eight pixels read at most eight neighbouring texels: two loads and a
        // permute each instead of gathers.
        const int at_first = _mm256_cvtsi256_si32(at), at_last = _mm256_extract_epi32(at, 7);
        const int from = rising || at_first < at_last ? at_first : at_last;
        __m256i a, b;
        if ((rising || at_first < at_last ? at_last : at_first) - from <= 7) {
            const __m256i rel = _mm256_sub_epi32(at, _mm256_set1_epi32(from));
            a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + from)), rel);
            b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + from + 1)), rel);
        } else {
            a = _mm256_i32gather_epi32(base, at, 4);
            b = _mm256_i32gather_epi32(base + 1, at, 4);
        }
        // The 8-bit weight times 128 for mulhrs, each pixel's into its four channels in the
        // order the unpacks below leave the pixels: 0, 1, 4, 5 and 2, 3, 6, 7.
        const __m256i w = _mm256_and_si256(_mm256_srli_epi32(cx, 1), weight_bits);
        const __m256i wl = _mm256_shuffle_epi8(w, spread_low), wh = _mm256_shuffle_epi8(w, spread_high);
        // a + (b - a) w / 256, rounded, on 16-bit channels.
        const __m256i al = _mm256_unpacklo_epi8(a, zero), ah = _mm256_unpackhi_epi8(a, zero);
        const __m256i lo = _mm256_add_epi16(al, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), al), wl));
        const __m256i hi16 = _mm256_add_epi16(ah, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), ah), wh));
        put8_until<op>(row, x, x2, lo, hi16, strength);
    }
}

}  // namespace

// A row that reads one line of the texture (see fill_one_line), eight pixels a turn: only the
// part of the line that the row reads is blended. gx has the half texel taken off; top and
// bottom are the padded texel rows, `count` texels each. Returns where it stopped.
template <Op op>
int one_line_avx2(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t sx, const std::uint32_t* top,
                  const std::uint32_t* bottom, int count, std::uint32_t wy, std::uint32_t strength) {
    // line[0] is the padded texel left of texel 0; the eight-texel windows below may reach
    // nine entries past the last one read, never weighted.
    alignas(32) std::uint32_t line[max_cached_row + 16];
    const std::int32_t hi = (count - 3) << 16;
    auto texel_at = [&](std::int64_t g) {
        return static_cast<int>((g < -0x10000 ? -0x10000 : g > hi ? hi : g) >> 16);
    };
    // The texels the row reads, from its ends; every pixel's coordinate lies between theirs
    // unless the eight-pixel steps would leave the int range.
    const std::int64_t end = gx + static_cast<std::int64_t>(x2 - x - 1) * sx;
    const std::int64_t beyond = gx + static_cast<std::int64_t>(((x2 - x + 7) & ~7) + 8) * sx;
    int first = 0, last = count - 1;
    const bool steady = beyond >= INT32_MIN && beyond <= INT32_MAX;
    if (steady) {
        const int a = texel_at(gx), b = texel_at(end);
        first = (a < b ? a : b) + 1;
        last = (a < b ? b : a) + 2;
    }
    blend_line_part(line, top, bottom, count, first, last, wy);

    if (steady && sx >= 0) line_pixels<op, true>(row, x, x2, gx, sx, line, hi, strength);
    else line_pixels<op, false>(row, x, x2, gx, sx, line, hi, strength);
    return x2;
}

#define KORVANDEL_SPANS(op)                                                                                         \
    template int perspective_avx2<op>(std::uint32_t*, int, int, double, double, double, double, double, double,    \
                                      const Texture&, std::uint32_t);                                              \
    template int linear_avx2<op>(std::uint32_t*, int, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t, \
                                 const Texture&, std::uint32_t);                                                   \
    template int one_line_avx2<op>(std::uint32_t*, int, int, std::int32_t, std::int32_t, const std::uint32_t*,     \
                                   const std::uint32_t*, int, std::uint32_t, std::uint32_t);
KORVANDEL_SPANS(Op::Copy)
KORVANDEL_SPANS(Op::Over)
KORVANDEL_SPANS(Op::Add)
#undef KORVANDEL_SPANS

}  // namespace gamelib::detail
