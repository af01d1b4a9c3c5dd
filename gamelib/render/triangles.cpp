// Textured triangles through the default 3D view: the eye at (160, 120, -D) looking along +z
// with +y up and a 60 degree vertical field of view, so that the plane z = 0 maps 1:1 onto the
// screen and (X, Y, 0) lands on pixel (X, 240 - Y). Triangles are clipped against the near and
// far planes in 3D, drawn from both sides with no depth test, and textured perspective-correct.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <emmintrin.h>
#include <immintrin.h>
#include <mutex>
#include <thread>
#include <vector>

#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

const double eye_distance = 120.0 / std::tan(30.0 * 3.14159265358979323846 / 180.0);
const double near_depth = 0.1 * eye_distance;
const double far_depth = eye_distance + 20000.0;

struct ClipVertex {
    double x, y, depth;  // depth = distance in front of the eye along +z
    double u, v;
};

struct ScreenVertex {
    double x, y;      // pixels, y down
    double q;         // 1 / depth
    double uq, vq;    // texture coordinates over depth
};

// Keeps the part of the polygon where sign * (depth - plane) >= 0.
int clip_polygon(const ClipVertex* in, int count, ClipVertex* out, double plane, double sign) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % count];
        double da = sign * (a.depth - plane);
        double db = sign * (b.depth - plane);
        if (da >= 0) out[n++] = a;
        if ((da >= 0) != (db >= 0)) {
            double t = da / (da - db);
            out[n++] = ClipVertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, plane,
                                  a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
        }
    }
    return n;
}

// Textures are sampled from their padded copies: (w + 2) x (h + 2) with the edge repeated, so
// that a coordinate clamped to [-1, w - 1] texels (after the half-texel shift) never needs
// another test. Coordinates are 16.16 fixed point in texels, texel centres at .5.
struct Texture {
    const std::uint32_t* texels;  // padded
    int w, h;
    int pitch;  // w + 2
    // Where the eight-pixel paths have it: for each padded texel its 2 x 2 neighbourhood in one
    // 16-byte quad, (w + 1) x (h + 1) quads; top pair then bottom pair, channels interleaved.
    const std::uint32_t* quads = nullptr;
};

inline std::uint32_t lerp_pixel(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    std::uint32_t iw = 256 - w;
    std::uint32_t rb = (((p & 0xff00ffu) * iw + (q & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    std::uint32_t ag = (((p >> 8) & 0xff00ffu) * iw + ((q >> 8) & 0xff00ffu) * w) & 0xff00ff00u;
    return rb | ag;
}

inline std::int32_t clamp_fixed(std::int32_t f, std::int32_t hi) {
    f = f < -0x10000 ? -0x10000 : f;
    return f > hi ? hi : f;
}

inline std::uint32_t sample_bilinear(const Texture& t, std::int32_t fx, std::int32_t fy) {
    fx = clamp_fixed(fx - 0x8000, (t.w - 1) << 16);
    fy = clamp_fixed(fy - 0x8000, (t.h - 1) << 16);
    std::uint32_t wx = (static_cast<std::uint32_t>(fx) >> 8) & 0xff;
    std::uint32_t wy = (static_cast<std::uint32_t>(fy) >> 8) & 0xff;
    const std::uint32_t* p = t.texels + ((fy >> 16) + 1) * t.pitch + (fx >> 16) + 1;
    return lerp_pixel(lerp_pixel(p[0], p[1], wx), lerp_pixel(p[t.pitch], p[t.pitch + 1], wx), wy);
}

inline std::uint32_t sample_nearest(const Texture& t, std::int32_t fx, std::int32_t fy) {
    int x = std::clamp(fx >> 16, 0, t.w - 1);
    int y = std::clamp(fy >> 16, 0, t.h - 1);
    return t.texels[(y + 1) * t.pitch + x + 1];
}

enum class Op { Copy, Over, Add };

template <Op op>
inline void put(std::uint32_t& dst, std::uint32_t texel, std::uint32_t strength) {
    if constexpr (op == Op::Copy) {
        dst = texel & 0xffffffu;
    } else if constexpr (op == Op::Over) {
        std::uint32_t a = texel >> 24;
        if (a == 255) dst = texel & 0xffffffu;
        else if (a != 0) dst = over_pixel(dst, (texel >> 16) & 0xff, (texel >> 8) & 0xff, texel & 0xff, a);
    } else {
        if ((texel & 0xffffffu) == 0) return;
        std::uint32_t r = (texel >> 16) & 0xff, g = (texel >> 8) & 0xff, b = texel & 0xff;
        if (strength != 255) r = mul_un8(r, strength), g = mul_un8(g, strength), b = mul_un8(b, strength);
        dst = add_pixel(dst, r, g, b);
    }
}

// floor of a value well inside the int range, without the library call that std::floor is
// on processors without SSE4.1.
inline int floor_int(double v) {
    const int i = static_cast<int>(v);
    return i - (static_cast<double>(i) > v ? 1 : 0);
}

inline std::int32_t to_fixed(double v) {
    // Rounded to the nearest 1/65536 texel so that exact texel centres stay exact.
    return floor_int(std::clamp(v, -1.0e9, 1.0e9) + 0.5);
}

// ---- four pixels at a time (SSE2, part of every x86-64) ----

inline __m128i lerp16(__m128i a, __m128i b, __m128i w) {
    // Channels as 16-bit lanes: (a (256 - w) + b w) >> 8, as lerp_pixel does.
    __m128i iw = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), 8);
}

inline __m128i weights2(std::uint32_t w0, std::uint32_t w1) {
    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(w0)), _mm_set1_epi16(static_cast<short>(w1)));
}

// Horizontal blend of two pixels from their texel pairs at p0 and p1.
inline __m128i pair_lerp(const std::uint32_t* p0, const std::uint32_t* p1, __m128i w) {
    __m128i t = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
    __m128i zero = _mm_setzero_si128();
    return lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpackhi_epi8(t, zero), w);
}

inline __m128i div255(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Puts four premultiplied texels onto four pixels with the operation.
template <Op op>
inline void put4(std::uint32_t* dst, __m128i texels, std::uint32_t strength) {
    const __m128i rgb = _mm_set1_epi32(0x00ffffff);
    __m128i* d = reinterpret_cast<__m128i*>(dst);
    if constexpr (op == Op::Copy) {
        _mm_storeu_si128(d, _mm_and_si128(texels, rgb));
    } else if constexpr (op == Op::Add) {
        __m128i t = _mm_and_si128(texels, rgb);
        if (strength != 255) {
            __m128i zero = _mm_setzero_si128(), s = _mm_set1_epi16(static_cast<short>(strength));
            __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), s));
            __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), s));
            t = _mm_packus_epi16(lo, hi);
        }
        _mm_storeu_si128(d, _mm_and_si128(_mm_adds_epu8(_mm_loadu_si128(d), t), rgb));
    } else {
        __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
        __m128i old = _mm_loadu_si128(d);
        auto half = [&](__m128i src, __m128i dst16) {
            // Alpha of each pixel into all four of its lanes.
            __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
            return _mm_add_epi16(src, div255(_mm_mullo_epi16(dst16, _mm_sub_epi16(full, a))));
        };
        __m128i lo = half(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi8(old, zero));
        __m128i hi = half(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi8(old, zero));
        _mm_storeu_si128(d, _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
    }
}

// ---- eight pixels at a time where the processor has AVX2 ----

bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

// Channels as 16-bit lanes: (a (256 - w) + b w) >> 8, as lerp_pixel does.
__attribute__((target("avx2"))) inline __m256i lerp16x(__m256i a, __m256i b, __m256i w) {
    const __m256i iw = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, iw), _mm256_mullo_epi16(b, w)), 8);
}

// Each pixel's weight (0..255, one per 32-bit lane) into the four 16-bit lanes of its channels,
// in the order _mm256_unpacklo/hi_epi8 leave the pixels: 0, 1, 4, 5 and 2, 3, 6, 7.
__attribute__((target("avx2"))) inline void spread8(__m256i w, __m256i& lo, __m256i& hi) {
    const __m256i pair = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    lo = _mm256_unpacklo_epi32(pair, pair);
    hi = _mm256_unpackhi_epi32(pair, pair);
}

__attribute__((target("avx2"))) inline __m256i div255x(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// src + dst (255 - alpha of src) / 255 on 16-bit channels.
__attribute__((target("avx2"))) inline __m256i over16x(__m256i src, __m256i dst16) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xff), 0xff);
    return _mm256_add_epi16(src, div255x(_mm256_mullo_epi16(dst16, _mm256_sub_epi16(_mm256_set1_epi16(255), a))));
}

// Eight premultiplied texels (as 16-bit channels, pixels 0, 1, 4, 5 in lo and 2, 3, 6, 7 in hi)
// onto eight pixels with the operation, as put4 does.
template <bool masked>
__attribute__((target("avx2"))) inline __m256i load8(const __m256i* from, __m256i mask) {
    if constexpr (masked) return _mm256_maskload_epi32(reinterpret_cast<const int*>(from), mask);
    else return _mm256_loadu_si256(from);
}

template <bool masked>
__attribute__((target("avx2"))) inline void store8(__m256i* to, __m256i v, __m256i mask) {
    if constexpr (masked) _mm256_maskstore_epi32(reinterpret_cast<int*>(to), mask, v);
    else _mm256_storeu_si256(to, v);
}

// With `masked`, only the lanes set in `mask` are read and written (the end of a span).
template <Op op, bool masked = false>
__attribute__((target("avx2"))) inline void put8(std::uint32_t* dst, __m256i lo, __m256i hi, std::uint32_t strength,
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
__attribute__((target("avx2"))) inline void put8_until(std::uint32_t* row, int x, int x2, __m256i lo, __m256i hi,
                                                       std::uint32_t strength) {
    if (x + 8 <= x2) {
        put8<op>(row + x, lo, hi, strength);
    } else {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(x2 - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        put8<op, true>(row + x, lo, hi, strength, mask);
    }
}

// Bilinear samples of eight pixels from the quads: cx, cy are clamped 16.16 texel coordinates
// with the half texel taken off. Weights of 7 bits, the four products summing to 1 << 14.
// Out come 16-bit channels in the order put8 takes: pixels 0, 1, 4, 5 and 2, 3, 6, 7.
__attribute__((target("avx2"), always_inline)) inline void sample8_quads(const Texture& tex, __m256i cx, __m256i cy, __m256i& lo,
                                                          __m256i& hi) {
    const __m256i one = _mm256_set1_epi32(1), seven = _mm256_set1_epi32(0x7f), full = _mm256_set1_epi32(128);
    const __m256i at = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_add_epi32(_mm256_srai_epi32(cy, 16), one), _mm256_set1_epi32(tex.w + 1)),
        _mm256_add_epi32(_mm256_srai_epi32(cx, 16), one));
    const __m128i at_lo = _mm256_castsi256_si128(at), at_hi = _mm256_extracti128_si256(at, 1);
    const int index[8] = {_mm_cvtsi128_si32(at_lo), _mm_extract_epi32(at_lo, 1), _mm_extract_epi32(at_lo, 2),
                          _mm_extract_epi32(at_lo, 3), _mm_cvtsi128_si32(at_hi), _mm_extract_epi32(at_hi, 1),
                          _mm_extract_epi32(at_hi, 2), _mm_extract_epi32(at_hi, 3)};
    const auto* quads = reinterpret_cast<const __m128i*>(tex.quads);
    const __m256i wx = _mm256_and_si256(_mm256_srli_epi32(cx, 9), seven);
    const __m256i wy = _mm256_and_si256(_mm256_srli_epi32(cy, 9), seven);
    const __m256i iwx = _mm256_sub_epi32(full, wx), iwy = _mm256_sub_epi32(full, wy);
    const __m256i top = _mm256_or_si256(_mm256_mullo_epi16(iwx, iwy), _mm256_slli_epi32(_mm256_mullo_epi16(wx, iwy), 16));
    const __m256i bottom = _mm256_or_si256(_mm256_mullo_epi16(iwx, wy), _mm256_slli_epi32(_mm256_mullo_epi16(wx, wy), 16));
    const __m256i zero = _mm256_setzero_si256();
    __m256i r[4];
#define KORVANDEL_QUAD_PAIR(k, mask)                                                                               \
    {                                                                                                              \
        const __m256i q = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(quads + index[k])),      \
                                                  _mm_loadu_si128(quads + index[(k) + 4]), 1);                     \
        const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(q, zero), _mm256_shuffle_epi32(top, mask)), \
                                             _mm256_madd_epi16(_mm256_unpackhi_epi8(q, zero), _mm256_shuffle_epi32(bottom, mask))); \
        r[k] = _mm256_srli_epi32(sum, 14);                                                                         \
    }
    KORVANDEL_QUAD_PAIR(0, 0x00)
    KORVANDEL_QUAD_PAIR(1, 0x55)
    KORVANDEL_QUAD_PAIR(2, 0xaa)
    KORVANDEL_QUAD_PAIR(3, 0xff)
#undef KORVANDEL_QUAD_PAIR
    lo = _mm256_packs_epi32(r[0], r[1]);
    hi = _mm256_packs_epi32(r[2], r[3]);
}

// A span in perspective, eight pixels a turn, each with its own division: q, u q and v q at the
// first pixel's centre and their steps along the row. Returns where it stopped.
template <Op op>
__attribute__((target("avx2"))) int perspective_avx2(std::uint32_t* row, int x, int x2, double q, double uq, double vq,
                                                     double dq, double duq, double dvq, const Texture& tex,
                                                     std::uint32_t strength) {
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 q0 = _mm256_set1_ps(static_cast<float>(q)), u0 = _mm256_set1_ps(static_cast<float>(uq)),
                 v0 = _mm256_set1_ps(static_cast<float>(vq));
    const __m256 sq = _mm256_set1_ps(static_cast<float>(dq)), su = _mm256_set1_ps(static_cast<float>(duq)),
                 sv = _mm256_set1_ps(static_cast<float>(dvq));
    const __m256 tw = _mm256_set1_ps(static_cast<float>(tex.w * 65536.0)),
                 th = _mm256_set1_ps(static_cast<float>(tex.h * 65536.0));
    const __m256 big = _mm256_set1_ps(1.0e9f), small = _mm256_set1_ps(-1.0e9f);
    const __m256i half = _mm256_set1_epi32(0x8000), low = _mm256_set1_epi32(-0x10000);
    const __m256i hx = _mm256_set1_epi32((tex.w - 1) << 16), hy = _mm256_set1_epi32((tex.h - 1) << 16);
    for (int i = 0; x < x2; x += 8, i += 8) {
        const __m256 k = _mm256_add_ps(lanes, _mm256_set1_ps(static_cast<float>(i)));
        const __m256 iq = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(q0, _mm256_mul_ps(k, sq)));
        __m256 fu = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(k, su)), iq), tw);
        __m256 fv = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(k, sv)), iq), th);
        fu = _mm256_min_ps(_mm256_max_ps(fu, small), big);
        fv = _mm256_min_ps(_mm256_max_ps(fv, small), big);
        const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_cvtps_epi32(fu), half), low), hx);
        const __m256i cy = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_cvtps_epi32(fv), half), low), hy);
        __m256i lo, hi;
        sample8_quads(tex, cx, cy, lo, hi);
        put8_until<op>(row, x, x2, lo, hi, strength);
    }
    return x2;
}

// Bilinear texels stepping linearly, eight pixels a turn; returns where it stopped (fewer
// than eight pixels before x2). gx, gy start with the half texel already taken off.
template <Op op>
__attribute__((target("avx2"))) int linear_avx2(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t gy,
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
    for (; x < x2; x += 8) {
        const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(vx, low), hx);
        const __m256i cy = _mm256_min_epi32(_mm256_max_epi32(vy, low), hy);
        vx = _mm256_add_epi32(vx, step_x);
        vy = _mm256_add_epi32(vy, step_y);
        if (tex.quads != nullptr) {
            __m256i lo, hi;
            sample8_quads(tex, cx, cy, lo, hi);
            put8_until<op>(row, x, x2, lo, hi, strength);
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

// One blended texture line (see fill_one_line), eight pixels a turn; gx has the half texel
// taken off and line[0] is the padded texel left of texel 0. Returns where it stopped.
template <Op op>
__attribute__((target("avx2"))) int one_line_avx2(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t sx,
                                                  const std::uint32_t* line, std::int32_t hi, std::uint32_t strength) {
    const auto* base = reinterpret_cast<const int*>(line + 1);
    const __m256i low = _mm256_set1_epi32(-0x10000), vhi = _mm256_set1_epi32(hi);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(gx), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(sx)));
    const __m256i step = _mm256_set1_epi32(8 * sx), byte = _mm256_set1_epi32(0xff), zero = _mm256_setzero_si256();
    for (; x < x2; x += 8) {
        const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(vx, low), vhi);
        vx = _mm256_add_epi32(vx, step);
        const __m256i at = _mm256_srai_epi32(cx, 16);
        // Magnified, eight pixels read at most eight neighbouring texels: two loads and a
        // permute each instead of gathers.
        const int first = _mm256_cvtsi256_si32(at), last = _mm256_extract_epi32(at, 7);
        const int from = std::min(first, last);
        __m256i a, b;
        if (std::max(first, last) - from <= 7) {
            const __m256i rel = _mm256_sub_epi32(at, _mm256_set1_epi32(from));
            a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + from)), rel);
            b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + from + 1)), rel);
        } else {
            a = _mm256_i32gather_epi32(base, at, 4);
            b = _mm256_i32gather_epi32(base + 1, at, 4);
        }
        __m256i wl, wh;
        spread8(_mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(cx, 8), byte), 7), wl, wh);
        // a + (b - a) w / 256, rounded, on 16-bit channels.
        const __m256i al = _mm256_unpacklo_epi8(a, zero), ah = _mm256_unpackhi_epi8(a, zero);
        const __m256i lo = _mm256_add_epi16(al, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), al), wl));
        const __m256i hi16 = _mm256_add_epi16(ah, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), ah), wh));
        put8_until<op>(row, x, x2, lo, hi16, strength);
    }
    return x2;
}

// The line of fill_one_line, eight texels a turn: top and bottom blended with the weight wy.
__attribute__((target("avx2"))) void blend_line_avx2(std::uint32_t* line, const std::uint32_t* top,
                                                     const std::uint32_t* bottom, int count, std::uint32_t wy) {
    const __m256i zero = _mm256_setzero_si256(), w = _mm256_set1_epi16(static_cast<short>(wy << 7));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i tl = _mm256_unpacklo_epi8(t, zero), th = _mm256_unpackhi_epi8(t, zero);
        const __m256i lo = _mm256_add_epi16(tl, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), tl), w));
        const __m256i hi = _mm256_add_epi16(th, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), th), w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i), _mm256_packus_epi16(lo, hi));
    }
    for (; i < count; ++i) line[i] = lerp_pixel(top[i], bottom[i], wy);
}

// Texel coordinates stepping linearly along [x1, x2) of a row.
template <Op op, bool bilinear>
void fill_linear(std::uint32_t* row, int x1, int x2, std::int32_t fx, std::int32_t fy, std::int32_t sx, std::int32_t sy,
                 const Texture& tex, std::uint32_t strength) {
    int x = x1;
    if constexpr (bilinear) {
        const std::int32_t hx = (tex.w - 1) << 16, hy = (tex.h - 1) << 16;
        const std::uint32_t* base = tex.texels + tex.pitch + 1;
        const int pitch = tex.pitch;
        if (have_avx2()) {
            const int done = linear_avx2<op>(row, x, x2, fx - 0x8000, fy - 0x8000, sx, sy, tex, strength) - x;
            x += done;
            fx += done * sx;
            fy += done * sy;
        }
        if (x + 4 <= x2) {
            // Coordinates, clamps, addresses and weights of four pixels at once.
            const __m128i low = _mm_set1_epi32(-0x10000), vhx = _mm_set1_epi32(hx), vhy = _mm_set1_epi32(hy);
            const __m128i step_x = _mm_set1_epi32(4 * sx), step_y = _mm_set1_epi32(4 * sy);
            const __m128i byte = _mm_set1_epi32(0xff), low16 = _mm_set1_epi32(0xffff);
            const __m128i row_step = _mm_set1_epi32((pitch << 16) | 1);
            __m128i vx = _mm_setr_epi32(fx - 0x8000, fx - 0x8000 + sx, fx - 0x8000 + 2 * sx, fx - 0x8000 + 3 * sx);
            __m128i vy = _mm_setr_epi32(fy - 0x8000, fy - 0x8000 + sy, fy - 0x8000 + 2 * sy, fy - 0x8000 + 3 * sy);
            auto clamp4 = [&](__m128i v, __m128i hi) {
                __m128i over = _mm_cmpgt_epi32(v, hi);
                v = _mm_or_si128(_mm_and_si128(over, hi), _mm_andnot_si128(over, v));
                __m128i under = _mm_cmpgt_epi32(low, v);
                return _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, v));
            };
            auto spread = [](__m128i w, __m128i& w01, __m128i& w23) {
                __m128i u = _mm_packs_epi32(w, w);
                u = _mm_unpacklo_epi16(u, u);
                w01 = _mm_unpacklo_epi32(u, u);
                w23 = _mm_unpackhi_epi32(u, u);
            };
            for (; x + 4 <= x2; x += 4, fx += 4 * sx, fy += 4 * sy) {
                __m128i gx = clamp4(vx, vhx), gy = clamp4(vy, vhy);
                vx = _mm_add_epi32(vx, step_x);
                vy = _mm_add_epi32(vy, step_y);
                // Texel column + row * pitch, as 16-bit pairs through one multiply-add.
                __m128i cells = _mm_or_si128(_mm_and_si128(_mm_srai_epi32(gx, 16), low16), _mm_slli_epi32(_mm_srai_epi32(gy, 16), 16));
                __m128i at = _mm_madd_epi16(cells, row_step);
                const std::uint32_t* p0 = base + _mm_cvtsi128_si32(at);
                const std::uint32_t* p1 = base + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1));
                const std::uint32_t* p2 = base + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 2));
                const std::uint32_t* p3 = base + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 3));
                __m128i wx01, wx23, wy01, wy23;
                spread(_mm_and_si128(_mm_srli_epi32(gx, 8), byte), wx01, wx23);
                spread(_mm_and_si128(_mm_srli_epi32(gy, 8), byte), wy01, wy23);
                __m128i v01 = lerp16(pair_lerp(p0, p1, wx01), pair_lerp(p0 + pitch, p1 + pitch, wx01), wy01);
                __m128i v23 = lerp16(pair_lerp(p2, p3, wx23), pair_lerp(p2 + pitch, p3 + pitch, wx23), wy23);
                put4<op>(row + x, _mm_packus_epi16(v01, v23), strength);
            }
        }
        for (; x < x2; ++x, fx += sx, fy += sy) put<op>(row[x], sample_bilinear(tex, fx, fy), strength);
    } else {
        for (; x < x2; ++x, fx += sx, fy += sy) put<op>(row[x], sample_nearest(tex, fx, fy), strength);
    }
}

// Longest texture row the row cache below takes; wider textures use the general path.
constexpr int max_cached_row = 2048;

// A row that reads one line of the texture (a square facing the eye): its two texel rows are
// blended once, then each pixel blends only two neighbours.
template <Op op>
void fill_one_line(std::uint32_t* row, int x1, int x2, std::int32_t fx, std::int32_t fy, std::int32_t sx,
                   const Texture& tex, std::uint32_t strength) {
    alignas(32) std::uint32_t line[max_cached_row + 16];
    std::int32_t gy = clamp_fixed(fy - 0x8000, (tex.h - 1) << 16);
    std::uint32_t wy = (static_cast<std::uint32_t>(gy) >> 8) & 0xff;
    const std::uint32_t* top = tex.texels + ((gy >> 16) + 1) * tex.pitch;
    const std::uint32_t* bottom = top + tex.pitch;
    const bool wide = have_avx2();
    if (wide) {
        blend_line_avx2(line, top, bottom, tex.w + 2, wy);
        // Room for the eight-texel windows past the edge; never weighted.
        for (int i = tex.w + 2; i < tex.w + 11; ++i) line[i] = line[tex.w + 1];
    } else {
        for (int i = 0; i < tex.w + 2; ++i) line[i] = lerp_pixel(top[i], bottom[i], wy);
    }
    line[tex.w + 2] = line[tex.w + 1];
    const std::int32_t hi = (tex.w - 1) << 16;
    const std::uint32_t* base = line + 1;
    fx -= 0x8000;
    int x = x1;
    if (wide) {
        const int done = one_line_avx2<op>(row, x, x2, fx, sx, line, hi, strength) - x;
        x += done;
        fx += done * sx;
    }
    if (x + 4 <= x2) {
        const __m128i low = _mm_set1_epi32(-0x10000), vhi = _mm_set1_epi32(hi), byte = _mm_set1_epi32(0xff);
        const __m128i step_x = _mm_set1_epi32(4 * sx);
        __m128i vx = _mm_setr_epi32(fx, fx + sx, fx + 2 * sx, fx + 3 * sx);
        for (; x + 4 <= x2; x += 4, fx += 4 * sx) {
            __m128i over = _mm_cmpgt_epi32(vx, vhi);
            __m128i gx = _mm_or_si128(_mm_and_si128(over, vhi), _mm_andnot_si128(over, vx));
            __m128i under = _mm_cmpgt_epi32(low, gx);
            gx = _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, gx));
            vx = _mm_add_epi32(vx, step_x);
            __m128i at = _mm_srai_epi32(gx, 16);
            __m128i u = _mm_and_si128(_mm_srli_epi32(gx, 8), byte);
            u = _mm_packs_epi32(u, u);
            u = _mm_unpacklo_epi16(u, u);
            const std::uint32_t* p0 = base + _mm_cvtsi128_si32(at);
            const std::uint32_t* p1 = base + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1));
            const std::uint32_t* p2 = base + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 2));
            const std::uint32_t* p3 = base + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 3));
            put4<op>(row + x,
                     _mm_packus_epi16(pair_lerp(p0, p1, _mm_unpacklo_epi32(u, u)), pair_lerp(p2, p3, _mm_unpackhi_epi32(u, u))),
                     strength);
        }
    }
    for (; x < x2; ++x, fx += sx) {
        std::int32_t gx = clamp_fixed(fx, hi);
        std::uint32_t wx = (static_cast<std::uint32_t>(gx) >> 8) & 0xff;
        const std::uint32_t* p = base + (gx >> 16);
        put<op>(row[x], lerp_pixel(p[0], p[1], wx), strength);
    }
}

template <Op op, bool bilinear>
void fill_span(std::uint32_t* row, int x1, int x2, double y, const double (&plane)[3][3], bool affine,
               const Texture& tex, std::uint32_t strength) {
    // Attributes at the first pixel centre and their steps along the row.
    const double cx = x1 + 0.5;
    const double q = plane[0][0] * cx + plane[0][1] * y + plane[0][2];
    const double uq = plane[1][0] * cx + plane[1][1] * y + plane[1][2];
    const double vq = plane[2][0] * cx + plane[2][1] * y + plane[2][2];
    const double tw = tex.w * 65536.0, th = tex.h * 65536.0;
    if (affine) {
        // Depth is the same everywhere: texture coordinates are linear on the screen.
        const double iq = 1.0 / q;
        std::int32_t fx = to_fixed(uq * iq * tw), fy = to_fixed(vq * iq * th);
        const std::int32_t sx = to_fixed(plane[1][0] * iq * tw), sy = to_fixed(plane[2][0] * iq * th);
        if (bilinear && sy == 0 && tex.w <= max_cached_row) fill_one_line<op>(row, x1, x2, fx, fy, sx, tex, strength);
        else fill_linear<op, bilinear>(row, x1, x2, fx, fy, sx, sy, tex, strength);
        return;
    }
    int x = x1;
    if (bilinear && tex.quads != nullptr && have_avx2())
        x = perspective_avx2<op>(row, x1, x2, q, uq, vq, plane[0][0], plane[1][0], plane[2][0], tex, strength);
    // Perspective: exact coordinates every few pixels, linear steps in between.
    constexpr int step = 16;
    double q0 = q + plane[0][0] * (x - x1), u0 = uq + plane[1][0] * (x - x1), v0 = vq + plane[2][0] * (x - x1);
    std::int32_t fx = to_fixed(u0 / q0 * tw), fy = to_fixed(v0 / q0 * th);
    while (x < x2) {
        int n = std::min(step, x2 - x);
        double q1 = q0 + plane[0][0] * n, u1 = u0 + plane[1][0] * n, v1 = v0 + plane[2][0] * n;
        std::int32_t gx = to_fixed(u1 / q1 * tw), gy = to_fixed(v1 / q1 * th);
        fill_linear<op, bilinear>(row, x, x + n, fx, fy, (gx - fx) / n, (gy - fy) / n, tex, strength);
        x += n;
        fx = gx;
        fy = gy;
        q0 = q1, u0 = u1, v0 = v1;
    }
}

struct Edge {
    double a, b, c;  // inside where a x + b y + c > 0, or == 0 on an edge that owns its points
    double inverse_a;  // 1 / a, or 0 when a is 0
    bool owns_ties;
    bool inside(double x, double y) const {
        double e = a * x + b * y + c;
        return e > 0 || (e == 0 && owns_ties);
    }
};

// A triangle ready to fill: its edges, the planes of its attributes and the rows it may touch.
struct Prepared {
    Edge edges[3];
    double plane[3][3];  // q, u q, v q as a x + b y + c over the screen
    bool affine;
    int y_first, y_last, x_lo, x_hi;
};

int clamp_to_screen(double v, int hi) { return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(hi))); }

bool prepare(const ScreenVertex& p0, const ScreenVertex& p1, const ScreenVertex& p2, Prepared& out) {
    double area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    if (!(std::abs(area) > 1e-12) || !std::isfinite(area)) return false;
    const ScreenVertex* v[3] = {&p0, &p1, &p2};
    if (area < 0) {
        std::swap(v[1], v[2]);
        area = -area;
    }
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& s = *v[i];
        const ScreenVertex& t = *v[(i + 1) % 3];
        Edge& e = out.edges[i];
        e.a = -(t.y - s.y);
        e.b = t.x - s.x;
        e.c = -(e.a * s.x + e.b * s.y);
        e.inverse_a = e.a != 0 ? 1.0 / e.a : 0.0;
        // Each shared edge belongs to exactly one of its two triangles, so nothing is drawn twice.
        e.owns_ties = e.a > 0 || (e.a == 0 && e.b > 0);
    }
    const double values[3][3] = {{v[0]->q, v[1]->q, v[2]->q}, {v[0]->uq, v[1]->uq, v[2]->uq}, {v[0]->vq, v[1]->vq, v[2]->vq}};
    double x10 = v[1]->x - v[0]->x, y10 = v[1]->y - v[0]->y;
    double x20 = v[2]->x - v[0]->x, y20 = v[2]->y - v[0]->y;
    for (int k = 0; k < 3; ++k) {
        double d1 = values[k][1] - values[k][0], d2 = values[k][2] - values[k][0];
        double ax = (d1 * y20 - d2 * y10) / area;
        double ay = (d2 * x10 - d1 * x20) / area;
        out.plane[k][0] = ax;
        out.plane[k][1] = ay;
        out.plane[k][2] = values[k][0] - ax * v[0]->x - ay * v[0]->y;
    }
    double qmin = std::min({p0.q, p1.q, p2.q}), qmax = std::max({p0.q, p1.q, p2.q});
    out.affine = qmax - qmin <= qmax * 1e-9;
    double min_y = std::min({p0.y, p1.y, p2.y}), max_y = std::max({p0.y, p1.y, p2.y});
    double min_x = std::min({p0.x, p1.x, p2.x}), max_x = std::max({p0.x, p1.x, p2.x});
    out.y_first = std::max(0, clamp_to_screen(std::ceil(min_y - 0.5), height) - 1);
    out.y_last = std::min(height - 1, clamp_to_screen(std::floor(max_y - 0.5), height) + 1);
    out.x_lo = std::max(0, clamp_to_screen(std::floor(min_x - 0.5), width) - 1);
    out.x_hi = std::min(width - 1, clamp_to_screen(std::ceil(max_x - 0.5), width) + 1);
    return out.x_lo <= out.x_hi && out.y_first <= out.y_last;
}

// Fills the rows of the triangle from row_begin up to (not including) row_end.
template <Op op, bool bilinear>
void fill_rows(const Prepared& t, const Texture& tex, std::uint32_t strength, int row_begin, int row_end) {
    std::uint32_t* pixels = back_pixels();
    int y_end = std::min(t.y_last + 1, row_end);
    for (int y = std::max(t.y_first, row_begin); y < y_end; ++y) {
        double cy = y + 0.5;
        // The span from the edge crossings, then settled pixel by pixel with the exact rule.
        double lo = t.x_lo, hi = t.x_hi;
        bool empty = false;
        for (const Edge& e : t.edges) {
            double k = e.b * cy + e.c;
            // A crossing one pixel out either way is settled below; off-screen ones are clamped
            // first so that they stay in the int range.
            double at = std::clamp(-k * e.inverse_a - 0.5, -4.0, width + 4.0);
            if (e.a > 0) lo = std::max(lo, static_cast<double>(floor_int(at)));
            else if (e.a < 0) hi = std::min(hi, static_cast<double>(-floor_int(-at)));
            else if (!(k > 0 || (k == 0 && e.owns_ties))) empty = true;
        }
        if (empty || !(lo <= hi)) continue;
        auto inside = [&](int x) {
            double cx = x + 0.5;
            return t.edges[0].inside(cx, cy) && t.edges[1].inside(cx, cy) && t.edges[2].inside(cx, cy);
        };
        int xa = static_cast<int>(lo), xb = static_cast<int>(hi);
        while (xa <= xb && !inside(xa)) ++xa;
        while (xb >= xa && !inside(xb)) --xb;
        if (xa > xb) continue;
        fill_span<op, bilinear>(pixels + y * width, xa, xb + 1, cy, t.plane, t.affine, tex, strength);
    }
}

ScreenVertex project(const ClipVertex& c) {
    double q = 1.0 / c.depth;
    double scale = eye_distance * q;
    return ScreenVertex{160.0 + c.x * scale, 120.0 - c.y * scale, q, c.u * q, c.v * q};
}

// Helpers fill bands of rows beside the calling thread once a call covers enough of the screen
// that handing out the work pays. Bands are claimed one at a time, so a helper that the system
// is slow to run holds up no more than the band it took; helpers spin a little between calls,
// then sleep.
class RowPool {
public:
    using Job = void (*)(void* context, int band);

    void start() {
        if (started_) return;
        started_ = true;
        unsigned cores = std::thread::hardware_concurrency();
        int helpers = cores > 1 ? static_cast<int>(std::min(cores, 8u)) - 1 : 0;
        // Each helper starts from the generation before its first job, however late it wakes.
        unsigned first = generation_.load(std::memory_order_acquire);
        for (int i = 0; i < helpers; ++i) threads_.emplace_back([this, first] { work(first); });
    }

    void run(Job job, void* context, int bands) {
        start();
        if (threads_.empty()) {
            for (int b = 0; b < bands; ++b) job(context, b);
            return;
        }
        job_.store(job, std::memory_order_relaxed);
        context_.store(context, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        // The band count travels with the counter, so that a claim always knows its own job.
        next_.store(static_cast<std::uint64_t>(bands) << 32, std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        take_bands();
        while (done_.load(std::memory_order_acquire) != bands) pause();
    }

    void stop() {
        if (threads_.empty()) {
            started_ = false;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_.store(true, std::memory_order_release);
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        quit_.store(false);
        started_ = false;
    }

    ~RowPool() { stop(); }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    void take_bands() {
        for (;;) {
            std::uint64_t claim = next_.fetch_add(1, std::memory_order_acq_rel);
            auto band = static_cast<std::uint32_t>(claim), bands = static_cast<std::uint32_t>(claim >> 32);
            if (band >= bands) return;
            // The job cannot change before this band is done: the caller waits for every band.
            job_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), static_cast<int>(band));
            done_.fetch_add(1, std::memory_order_release);
        }
    }

    void work(unsigned seen) {
        for (;;) {
            auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            unsigned now = seen;
            for (int spins = 0;; ++spins) {
                now = generation_.load(std::memory_order_acquire);
                if (now != seen || quit_flag()) break;
                if ((spins & 63) == 63 && std::chrono::steady_clock::now() > spin_until) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    wake_.wait(lock, [&] { return quit_flag() || generation_.load(std::memory_order_acquire) != seen; });
                } else {
                    pause();
                }
            }
            if (quit_flag()) return;
            seen = now;
            take_bands();
        }
    }

    bool quit_flag() const { return quit_.load(std::memory_order_acquire); }

    std::vector<std::thread> threads_;
    bool started_ = false;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<unsigned> generation_{0};
    std::atomic<std::uint64_t> next_{0};
    std::atomic<int> done_{0};
    std::atomic<Job> job_{nullptr};
    std::atomic<void*> context_{nullptr};
};

RowPool pool;

// Room for the triangles of one call after clipping; larger calls go in batches.
constexpr int batch_size = 256;
Prepared batch[batch_size];

// Below this many pixels of bounding boxes a call is filled on the calling thread alone.
constexpr long long parallel_pixels = 20000;

// Rows per band handed out to the helpers.
constexpr int band_rows = 8;
constexpr int bands = (height + band_rows - 1) / band_rows;

template <Op op, bool bilinear>
struct BatchJob {
    const Prepared* triangles;
    int count;
    const Texture* tex;
    std::uint32_t strength;

    static void run(void* context, int band) {
        const auto* job = static_cast<const BatchJob*>(context);
        int row_begin = band * band_rows, row_end = row_begin + band_rows;
        for (int i = 0; i < job->count; ++i)
            fill_rows<op, bilinear>(job->triangles[i], *job->tex, job->strength, row_begin, row_end);
    }
};

template <Op op, bool bilinear>
void fill_batch(int count, long long pixels, const Texture& tex, std::uint32_t strength) {
    BatchJob<op, bilinear> job{batch, count, &tex, strength};
    if (pixels >= parallel_pixels) {
        pool.run(&BatchJob<op, bilinear>::run, &job, bands);
    } else {
        for (int i = 0; i < count; ++i) fill_rows<op, bilinear>(batch[i], tex, strength, 0, height);
    }
}

template <Op op, bool bilinear>
void draw_all(const TexturedVertex* vertices, int triangle_count, const Texture& tex, std::uint32_t strength) {
    int count = 0;
    long long pixels = 0;
    for (int t = 0; t < triangle_count; ++t) {
        ClipVertex poly[3];
        bool finite = true;
        for (int i = 0; i < 3; ++i) {
            const TexturedVertex& in = vertices[t * 3 + i];
            poly[i] = ClipVertex{in.x - 160.0, in.y - 120.0, in.z + eye_distance, in.u, in.v};
            finite = finite && std::isfinite(poly[i].x) && std::isfinite(poly[i].y) && std::isfinite(poly[i].depth) &&
                     std::isfinite(poly[i].u) && std::isfinite(poly[i].v);
        }
        if (!finite) continue;
        ClipVertex near_clipped[4], both_clipped[5];
        int n = clip_polygon(poly, 3, near_clipped, near_depth, 1.0);
        if (n < 3) continue;
        n = clip_polygon(near_clipped, n, both_clipped, far_depth, -1.0);
        if (n < 3) continue;
        ScreenVertex screen[5];
        for (int i = 0; i < n; ++i) screen[i] = project(both_clipped[i]);
        for (int i = 1; i + 1 < n; ++i) {
            if (count == batch_size) {
                fill_batch<op, bilinear>(count, pixels, tex, strength);
                count = 0;
                pixels = 0;
            }
            Prepared& p = batch[count];
            if (!prepare(screen[0], screen[i], screen[i + 1], p)) continue;
            pixels += static_cast<long long>(p.x_hi - p.x_lo + 1) * (p.y_last - p.y_first + 1);
            ++count;
        }
    }
    if (count > 0) fill_batch<op, bilinear>(count, pixels, tex, strength);
}

// ---- textures made ready for the eight-pixel paths ----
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

Texture make_ready(const Texture& tex, std::uint32_t& strength, bool fold) {
    const int pw = tex.w + 2, ph = tex.h + 2;
    if (!have_avx2() || pw * ph > ready_max) return tex;
    const std::uint32_t s = fold ? strength : 255;
    const ReadyKey key{tex.texels, tex.w, tex.h, s, texture_generation};
    if (!(key == ready_key)) {
        for (int i = 0; i < pw * ph; ++i) {
            const std::uint32_t p = tex.texels[i];
            ready_texels[i] = s == 255 ? p
                                       : (p & 0xff000000u) | (mul_un8((p >> 16) & 0xff, s) << 16) |
                                             (mul_un8((p >> 8) & 0xff, s) << 8) | mul_un8(p & 0xff, s);
        }
        auto* quad = reinterpret_cast<__m128i*>(ready_quads);
        for (int j = 0; j <= tex.h; ++j) {
            const std::uint32_t* upper = ready_texels + j * pw;
            const std::uint32_t* lower = upper + pw;
            for (int i = 0; i <= tex.w; ++i) {
                auto texel = [](std::uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); };
                const __m128i top = _mm_unpacklo_epi8(texel(upper[i]), texel(upper[i + 1]));
                const __m128i bottom = _mm_unpacklo_epi8(texel(lower[i]), texel(lower[i + 1]));
                _mm_storeu_si128(quad++, _mm_unpacklo_epi64(top, bottom));
            }
        }
        ready_key = key;
    }
    Texture out = tex;
    out.texels = ready_texels;
    out.quads = ready_quads;
    if (fold) strength = 255;
    return out;
}

}  // namespace

void forget_ready_textures() { ++texture_generation; }

void start_triangles() { pool.start(); }
void stop_triangles() { pool.stop(); }

}  // namespace gamelib::detail

using namespace gamelib::detail;

int draw_textured_triangles(const TexturedVertex* vertices, int triangle_count, ImageHandle texture, int transparent) {
    if (!running()) return -1;
    const Image* image = find_image(texture);
    if (image == nullptr || vertices == nullptr || triangle_count < 0) return -1;
    const BlendState& state = blend();
    bool keyed = transparent == 1;
    Texture tex{keyed ? image->keyed_padded.data() : image->plain_padded.data(), image->w, image->h, image->w + 2};
    auto strength = static_cast<std::uint32_t>(state.strength);
    bool bilinear = bilinear_filter();
    if (state.mode == Blend::Add && strength == 0) return 0;  // adds nothing
    tex = make_ready(tex, strength, state.mode == Blend::Add);
    if (state.mode == Blend::Add) {
        if (bilinear) draw_all<Op::Add, true>(vertices, triangle_count, tex, strength);
        else draw_all<Op::Add, false>(vertices, triangle_count, tex, strength);
    } else if (keyed) {
        if (bilinear) draw_all<Op::Over, true>(vertices, triangle_count, tex, strength);
        else draw_all<Op::Over, false>(vertices, triangle_count, tex, strength);
    } else {
        if (bilinear) draw_all<Op::Copy, true>(vertices, triangle_count, tex, strength);
        else draw_all<Op::Copy, false>(vertices, triangle_count, tex, strength);
    }
    return 0;
}
