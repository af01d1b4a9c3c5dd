// What the triangle set-up hands the span fillers: the texture as it is sampled, the operation,
// and the fixed-point helpers both sides share (static: the AVX2 spans include them too, see
// simd.h).
#pragma once

#include <algorithm>
#include <cstdint>

namespace gamelib::detail {

// Textures are sampled from their padded copies: (w + 2) x (h + 2) with the edge repeated, so
// that a coordinate clamped to [-1, w - 1] texels (after the half-texel shift) never needs
// another test. Coordinates are 16.16 fixed point in texels, texel centres at .5.
struct Texture {
    const std::uint32_t* texels;  // padded
    int w, h;
    int pitch;  // w + 2
    // Where the eight-pixel paths have it: for each padded texel its 2 x 2 neighbourhood in one
    // 16-byte quad, (w + 1) x (h + 1) quads; per channel top pair then bottom pair, less 128.
    const std::uint32_t* quads = nullptr;
};

static inline std::uint32_t lerp_pixel(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    std::uint32_t iw = 256 - w;
    std::uint32_t rb = (((p & 0xff00ffu) * iw + (q & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    std::uint32_t ag = (((p >> 8) & 0xff00ffu) * iw + ((q >> 8) & 0xff00ffu) * w) & 0xff00ff00u;
    return rb | ag;
}

static inline std::int32_t clamp_fixed(std::int32_t f, std::int32_t hi) {
    f = f < -0x10000 ? -0x10000 : f;
    return f > hi ? hi : f;
}

enum class Op { Copy, Over, Add };

// floor of a value well inside the int range, without the library call that std::floor is
// on processors without SSE4.1.
static inline int floor_int(double v) {
    const int i = static_cast<int>(v);
    return i - (static_cast<double>(i) > v ? 1 : 0);
}

static inline std::int32_t texel_fixed(double v) {
    // Rounded to the nearest 1/65536 texel so that exact texel centres stay exact.
    return floor_int(std::clamp(v, -1.0e9, 1.0e9) + 0.5);
}

// Fills [x1, x2) of a row at pixel-centre height y from the planes of q, u q and v q over the
// screen (a x + b y + c); `affine` when q is the same everywhere.
template <Op op, bool bilinear>
void fill_span(std::uint32_t* row, int x1, int x2, double y, const double (&plane)[3][3], bool affine,
               const Texture& tex, std::uint32_t strength);

// Longest texture row that the one-line spans take; wider textures use the general path.
constexpr int max_cached_row = 2048;

// Eight pixels a turn where the processor has AVX2; each returns where it stopped.
template <Op op>
int perspective_avx2(std::uint32_t* row, int x, int x2, double q, double uq, double vq, double dq, double duq,
                     double dvq, const Texture& tex, std::uint32_t strength);
template <Op op>
int linear_avx2(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t gy, std::int32_t sx, std::int32_t sy,
                const Texture& tex, std::uint32_t strength);
template <Op op>
int one_line_avx2(std::uint32_t* row, int x, int x2, std::int32_t gx, std::int32_t sx, const std::uint32_t* top,
                  const std::uint32_t* bottom, int count, std::uint32_t wy, std::uint32_t strength);

// The folded texels and the quads of make_ready, for processors with AVX2.
void build_ready_avx2(const std::uint32_t* texels, int w, int h, std::uint32_t strength, std::uint32_t* ready_texels,
                      std::uint32_t* ready_quads);

// The texture with an additive call's strength folded in and the eight-pixel quads built, or
// `tex` itself where those paths do not run; `strength` becomes 255 once folded.
Texture make_ready(const Texture& tex, std::uint32_t& strength, bool fold);

}  // namespace gamelib::detail
