// Span filling for the textured triangles: one row of a triangle, in perspective or affine,
// bilinear or nearest, four pixels at a time with SSE2 and eight through the AVX2 spans.
#include <algorithm>
#include <cstdint>
#include <immintrin.h>

#include "internal.h"
#include "simd.h"
#include "triangle_spans.h"

namespace gamelib::detail {

namespace {

// Writes one row of a textured triangle, from x1 up to but not including x2. fill_span works out
// the texture coordinates at the first pixel centre and chooses the path: an affine row goes to
// fill_one_line or fill_linear, a perspective row to the AVX2 span or, in pieces of up to 16
// pixels, to fill_linear. These step 16.16 coordinates, clamp them into the padded texture and
// finish in put, put4 or the AVX2 spans. The operation is a template argument, so the pixel loops
// do not choose it at run time. No state is kept between calls.
inline std::uint32_t sample_bilinear(const Texture& t, std::int32_t fx, std::int32_t fy) {
    // Half a texel is taken off so that a texel centre gets weight 0: 1.5 texels becomes 1.0,
    // which is column 1 alone.
    fx = clamp_fixed(fx - 0x8000, (t.w - 1) << 16);
    fy = clamp_fixed(fy - 0x8000, (t.h - 1) << 16);
    std::uint32_t wx = (static_cast<std::uint32_t>(fx) >> 8) & 0xff;
    std::uint32_t wy = (static_cast<std::uint32_t>(fy) >> 8) & 0xff;
    // The + 1 steps over the padding. A coordinate of -1 then reads padded column 0, and the upper
    // limit w - 1 reads columns w and w + 1, the last of the row.
    const std::uint32_t* p = t.texels + ((fy >> 16) + 1) * t.pitch + (fx >> 16) + 1;
    return lerp_pixel(lerp_pixel(p[0], p[1], wx), lerp_pixel(p[t.pitch], p[t.pitch + 1], wx), wy);
}

inline std::uint32_t sample_nearest(const Texture& t, std::int32_t fx, std::int32_t fy) {
    // No half-texel shift here: the texel that contains the coordinate is wanted, so 2.9 picks
    // column 2, which is padded column 3.
    int x = std::clamp(fx >> 16, 0, t.w - 1);
    int y = std::clamp(fy >> 16, 0, t.h - 1);
    return t.texels[(y + 1) * t.pitch + x + 1];
}

template <Op op>
inline void put(std::uint32_t& dst, std::uint32_t texel, std::uint32_t strength) {
    if constexpr (op == Op::Copy) {
        // Pixels are stored with a zero top byte; the texel's alpha is dropped.
        dst = texel & 0xffffffu;
    } else if constexpr (op == Op::Over) {
        std::uint32_t a = texel >> 24;
        if (a == 255) dst = texel & 0xffffffu;
        else if (a != 0) dst = over_pixel(dst, (texel >> 16) & 0xff, (texel >> 8) & 0xff, texel & 0xff, a);
    } else {
        // Black adds nothing, so the pixel is left alone.
        if ((texel & 0xffffffu) == 0) return;
        std::uint32_t r = (texel >> 16) & 0xff, g = (texel >> 8) & 0xff, b = texel & 0xff;
        // A strength of 255 is full, and the three multiplications are skipped.
        if (strength != 255) r = mul_un8(r, strength), g = mul_un8(g, strength), b = mul_un8(b, strength);
        dst = add_pixel(dst, r, g, b);
    }
}


// ---- four pixels at a time (SSE2, part of every x86-64) ----

inline __m128i lerp16(__m128i a, __m128i b, __m128i w) {
    // Channels as 16-bit lanes: (a (256 - w) + b w) >> 8, as lerp_pixel does.
    __m128i iw = _mm_sub_epi16(_mm_set1_epi16(256), w);
    // The weights sum to 256, so the sum is at most 255 * 256 = 65280 and fits an unsigned lane;
    // the shift has to be the logical one. With a 100, b 200 and w 64: (19200 + 12800) >> 8 = 125.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), 8);
}

// Horizontal blend of two pixels from their texel pairs at p0 and p1.
inline __m128i pair_lerp(const std::uint32_t* p0, const std::uint32_t* p1, __m128i w) {
    // Interleaving puts the left texels of both pixels in the low half and the right texels in the
    // high half. So w holds the first pixel's weight in its low four lanes and the second's in the
    // high four.
    __m128i t = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
    __m128i zero = _mm_setzero_si128();
    return lerp16(_mm_unpacklo_epi8(t, zero), _mm_unpackhi_epi8(t, zero), w);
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
            // The strength is applied to the texel before the addition, as in put.
            __m128i zero = _mm_setzero_si128(), s = _mm_set1_epi16(static_cast<short>(strength));
            __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), s));
            __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), s));
            t = _mm_packus_epi16(lo, hi);
        }
        // The addition saturates, so bright sums stop at 255 instead of wrapping round.
        _mm_storeu_si128(d, _mm_and_si128(_mm_adds_epu8(_mm_loadu_si128(d), t), rgb));
    } else {
        __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
        __m128i old = _mm_loadu_si128(d);
        auto half = [&](__m128i src, __m128i dst16) {
            // The texel is premultiplied, so only the old pixel is scaled. Red 100 with alpha 204
            // over 200 gives 100 + 200 * 51 / 255 = 140.
            return _mm_add_epi16(src, mul_un8x8(dst16, _mm_sub_epi16(full, alpha_lanes(src))));
        };
        __m128i lo = half(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi8(old, zero));
        __m128i hi = half(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi8(old, zero));
        _mm_storeu_si128(d, _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
    }
}

// Runs the widest loop first and lets each narrower one carry on from the x, fx and fy it left. fx
// and fy stay unshifted throughout: the half texel is taken off in the vector set-up and, for
// single pixels, inside sample_bilinear.
template <Op op, bool bilinear>
void fill_linear(std::uint32_t* row, int x1, int x2, std::int32_t fx, std::int32_t fy, std::int32_t sx, std::int32_t sy,
                 const Texture& tex, std::uint32_t strength) {
    int x = x1;
    if constexpr (bilinear) {
        const std::int32_t hx = (tex.w - 1) << 16, hy = (tex.h - 1) << 16;
        // Texel (0, 0) of the picture itself, one row and one column into the padding.
        const std::uint32_t* base = tex.texels + tex.pitch + 1;
        const int pitch = tex.pitch;
        if (have_avx2()) {
            const int done = linear_avx2<op>(row, x, x2, fx - 0x8000, fy - 0x8000, sx, sy, tex, strength) - x;
            // linear_avx2 may stop short of x2, so the coordinates move on by exactly the pixels
            // it drew.
            x += done;
            fx += done * sx;
            fy += done * sy;
        }
        if (x + 4 <= x2) {
            // Coordinates, clamps, addresses and weights of four pixels at once.
            const __m128i low = _mm_set1_epi32(-0x10000), vhx = _mm_set1_epi32(hx), vhy = _mm_set1_epi32(hy);
            const __m128i step_x = _mm_set1_epi32(4 * sx), step_y = _mm_set1_epi32(4 * sy);
            const __m128i byte = _mm_set1_epi32(0xff), low16 = _mm_set1_epi32(0xffff);
            // Each 32-bit lane holds 1 low and the pitch high, so the multiply-add gives column +
            // row * pitch. With a pitch of 10, column 3 of row 2 gives 23, and column -1 of row -1
            // gives -11, the first padded texel as counted from base.
            const __m128i row_step = _mm_set1_epi32((pitch << 16) | 1);
            __m128i vx = _mm_setr_epi32(fx - 0x8000, fx - 0x8000 + sx, fx - 0x8000 + 2 * sx, fx - 0x8000 + 3 * sx);
            __m128i vy = _mm_setr_epi32(fy - 0x8000, fy - 0x8000 + sy, fy - 0x8000 + 2 * sy, fy - 0x8000 + 3 * sy);
            // SSE2 has no 32-bit minimum or maximum, so the clamp is a comparison and a masked
            // choice. The limits are those of clamp_fixed.
            auto clamp4 = [&](__m128i v, __m128i hi) {
                __m128i over = _mm_cmpgt_epi32(v, hi);
                v = _mm_or_si128(_mm_and_si128(over, hi), _mm_andnot_si128(over, v));
                __m128i under = _mm_cmpgt_epi32(low, v);
                return _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, v));
            };
            // Copies each pixel's weight into its four channel lanes, pixels 0 and 1 in w01, 2 and
            // 3 in w23. The weights are at most 255, so the signed pack leaves them unchanged.
            auto spread = [](__m128i w, __m128i& w01, __m128i& w23) {
                __m128i u = _mm_packs_epi32(w, w);
                u = _mm_unpacklo_epi16(u, u);
                w01 = _mm_unpacklo_epi32(u, u);
                w23 = _mm_unpackhi_epi32(u, u);
            };
            for (; x + 4 <= x2; x += 4, fx += 4 * sx, fy += 4 * sy) {
                __m128i gx = clamp4(vx, vhx), gy = clamp4(vy, vhy);
                // The unclamped coordinates are stepped. Stepping gx would forget how far outside
                // the texture the row started and bring it in too early.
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
                // The top eight bits of the fraction are the weight. This holds below zero as
                // well: -0.25 is column -1 with weight 192.
                spread(_mm_and_si128(_mm_srli_epi32(gx, 8), byte), wx01, wx23);
                spread(_mm_and_si128(_mm_srli_epi32(gy, 8), byte), wy01, wy23);
                // Across first, on the upper and the lower texel row, then down between the two
                // results.
                __m128i v01 = lerp16(pair_lerp(p0, p1, wx01), pair_lerp(p0 + pitch, p1 + pitch, wx01), wy01);
                __m128i v23 = lerp16(pair_lerp(p2, p3, wx23), pair_lerp(p2 + pitch, p3 + pitch, wx23), wy23);
                put4<op>(row + x, _mm_packus_epi16(v01, v23), strength);
            }
        }
        for (; x < x2; ++x, fx += sx, fy += sy) put<op>(row[x], sample_bilinear(tex, fx, fy), strength);
    } else {
        // Nearest sampling goes pixel by pixel on all processors.
        for (; x < x2; ++x, fx += sx, fy += sy) put<op>(row[x], sample_nearest(tex, fx, fy), strength);
    }
}

// A row that reads one line of the texture (a square facing the eye): its two texel rows are
// blended once, then each pixel blends only two neighbours.
template <Op op>
void fill_one_line(std::uint32_t* row, int x1, int x2, std::int32_t fx, std::int32_t fy, std::int32_t sx,
                   const Texture& tex, std::uint32_t strength) {
    std::int32_t gy = clamp_fixed(fy - 0x8000, (tex.h - 1) << 16);
    std::uint32_t wy = (static_cast<std::uint32_t>(gy) >> 8) & 0xff;
    // Starts at the padding, without the + 1, because the whole padded row of w + 2 texels is
    // blended.
    const std::uint32_t* top = tex.texels + ((gy >> 16) + 1) * tex.pitch;
    const std::uint32_t* bottom = top + tex.pitch;
    if (have_avx2()) {
        one_line_avx2<op>(row, x1, x2, fx - 0x8000, sx, top, bottom, tex.w + 2, wy, strength);
        return;
    }
    // Big enough because fill_span sends only textures up to max_cached_row wide here.
    alignas(32) std::uint32_t line[max_cached_row + 16];
    for (int i = 0; i < tex.w + 2; ++i) line[i] = lerp_pixel(top[i], bottom[i], wy);
    line[tex.w + 2] = line[tex.w + 1];
    const std::int32_t hi = (tex.w - 1) << 16;
    const std::uint32_t* base = line + 1;
    // From here fx is already shifted, unlike in fill_linear, so the last loop clamps it without
    // taking off another half texel.
    fx -= 0x8000;
    int x = x1;
    if (x + 4 <= x2) {
        const __m128i low = _mm_set1_epi32(-0x10000), vhi = _mm_set1_epi32(hi), byte = _mm_set1_epi32(0xff);
        const __m128i step_x = _mm_set1_epi32(4 * sx);
        __m128i vx = _mm_setr_epi32(fx, fx + sx, fx + 2 * sx, fx + 3 * sx);
        for (; x + 4 <= x2; x += 4, fx += 4 * sx) {
            __m128i over = _mm_cmpgt_epi32(vx, vhi);
            __m128i gx = _mm_or_si128(_mm_and_si128(over, vhi), _mm_andnot_si128(over, vx));
            __m128i under = _mm_cmpgt_epi32(low, gx);
            gx = _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, gx));
            // Stepped unclamped, for the reason given in fill_linear.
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
    // The vertical blend is already in line, so one lerp finishes each remaining pixel.
    for (; x < x2; ++x, fx += sx) {
        std::int32_t gx = clamp_fixed(fx, hi);
        std::uint32_t wx = (static_cast<std::uint32_t>(gx) >> 8) & 0xff;
        const std::uint32_t* p = base + (gx >> 16);
        put<op>(row[x], lerp_pixel(p[0], p[1], wx), strength);
    }
}

}  // namespace

template <Op op, bool bilinear>
void fill_span(std::uint32_t* row, int x1, int x2, double y, const double (&plane)[3][3], bool affine,
               const Texture& tex, std::uint32_t strength) {
    // Attributes at the first pixel centre and their steps along the row.
    const double cx = x1 + 0.5;
    // q, u q and v q are linear over the screen while u and v in general are not, so the planes
    // are evaluated first and divided by q afterwards.
    const double q = plane[0][0] * cx + plane[0][1] * y + plane[0][2];
    const double uq = plane[1][0] * cx + plane[1][1] * y + plane[1][2];
    const double vq = plane[2][0] * cx + plane[2][1] * y + plane[2][2];
    // Turns u and v, which span the texture from 0 to 1, into 16.16 texels. With u q 0.25 and q
    // 0.5, u is 0.5, and in a texture 64 wide that is 32 texels, or 2097152.
    const double tw = tex.w * 65536.0, th = tex.h * 65536.0;
    if (affine) {
        // Depth is the same everywhere: texture coordinates are linear on the screen.
        const double iq = 1.0 / q;
        std::int32_t fx = texel_fixed(uq * iq * tw), fy = texel_fixed(vq * iq * th);
        const std::int32_t sx = texel_fixed(plane[1][0] * iq * tw), sy = texel_fixed(plane[2][0] * iq * th);
        // With sy zero after rounding, the whole row lies between the same two texel rows. Wider
        // textures would overrun the line buffer, so they take the general path.
        if (bilinear && sy == 0 && tex.w <= max_cached_row) fill_one_line<op>(row, x1, x2, fx, fy, sx, tex, strength);
        else fill_linear<op, bilinear>(row, x1, x2, fx, fy, sx, sy, tex, strength);
        return;
    }
    // Without quads or AVX2 the row falls through to the pieces below.
    if (bilinear && tex.quads != nullptr && have_avx2()) {
        perspective_avx2<op>(row, x1, x2, q, uq, vq, plane[0][0], plane[1][0], plane[2][0], tex, strength);
        return;
    }
    int x = x1;
    // Perspective: exact coordinates every few pixels, linear steps in between.
    constexpr int step = 16;
    double q0 = q + plane[0][0] * (x - x1), u0 = uq + plane[1][0] * (x - x1), v0 = vq + plane[2][0] * (x - x1);
    std::int32_t fx = texel_fixed(u0 / q0 * tw), fy = texel_fixed(v0 / q0 * th);
    while (x < x2) {
        // A row of 40 pixels is cut into 16, 16 and 8; n is never zero inside the loop.
        int n = std::min(step, x2 - x);
        // The end of a piece is the first pixel centre of the next one, so its division serves
        // both.
        double q1 = q0 + plane[0][0] * n, u1 = u0 + plane[1][0] * n, v1 = v0 + plane[2][0] * n;
        std::int32_t gx = texel_fixed(u1 / q1 * tw), gy = texel_fixed(v1 / q1 * th);
        // The integer division drops a fraction of the step, but the next piece starts from the
        // exact gx and gy, so the error cannot build up along the row.
        fill_linear<op, bilinear>(row, x, x + n, fx, fy, (gx - fx) / n, (gy - fy) / n, tex, strength);
        x += n;
        fx = gx;
        fy = gy;
        q0 = q1, u0 = u1, v0 = v1;
    }
}

// The template is defined here and only declared in the header, so callers elsewhere link against
// these six. A new operation needs its own pair.
template void fill_span<Op::Copy, false>(std::uint32_t*, int, int, double, const double (&)[3][3], bool,
                                         const Texture&, std::uint32_t);
template void fill_span<Op::Copy, true>(std::uint32_t*, int, int, double, const double (&)[3][3], bool,
                                        const Texture&, std::uint32_t);
template void fill_span<Op::Over, false>(std::uint32_t*, int, int, double, const double (&)[3][3], bool,
                                         const Texture&, std::uint32_t);
template void fill_span<Op::Over, true>(std::uint32_t*, int, int, double, const double (&)[3][3], bool,
                                        const Texture&, std::uint32_t);
template void fill_span<Op::Add, false>(std::uint32_t*, int, int, double, const double (&)[3][3], bool,
                                        const Texture&, std::uint32_t);
template void fill_span<Op::Add, true>(std::uint32_t*, int, int, double, const double (&)[3][3], bool,
                                       const Texture&, std::uint32_t);

}  // namespace gamelib::detail
