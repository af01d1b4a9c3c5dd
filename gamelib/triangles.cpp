// Textured triangles through the default 3D view: the eye at (160, 120, -D) looking along +z
// with +y up and a 60 degree vertical field of view, so that the plane z = 0 maps 1:1 onto the
// screen and (X, Y, 0) lands on pixel (X, 240 - Y). Triangles are clipped against the near and
// far planes in 3D, drawn from both sides with no depth test, and textured perspective-correct.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

// 120 is half the screen height and 30 degrees half the field of view, which gives about 207.85.
// The near plane is then at about 20.8 and the far plane at about 20207.8, measured from the eye.
const double eye_distance = 120.0 / std::tan(30.0 * 3.14159265358979323846 / 180.0);
const double near_depth = 0.1 * eye_distance;
const double far_depth = eye_distance + 20000.0;

// x and y are measured from the view axis. u and v are still plain here, not divided by depth, so
// clipping can interpolate them linearly along an edge.
struct ClipVertex {
    double x, y, depth;  // depth = distance in front of the eye along +z
    double u, v;
};

// 1 / depth, u / depth and v / depth vary linearly over the screen, while u and v themselves do
// not. Dividing uq by q at a pixel gives back the u for that pixel.
struct ScreenVertex {
    double x, y;      // pixels, y down
    double q;         // 1 / depth
    double uq, vq;    // texture coordinates over depth
};

// Keeps the part of the polygon where sign * (depth - plane) >= 0.
int clip_polygon(const ClipVertex* in, int count, ClipVertex* out, double plane, double sign) {
    // A cut through a convex polygon adds at most one vertex, so out needs room for count + 1. The
    // order of the vertices is kept.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % count];
        double da = sign * (a.depth - plane);
        double db = sign * (b.depth - plane);
        if (da >= 0) out[n++] = a;
        if ((da >= 0) != (db >= 0)) {
            // The signs differ here, so da - db cannot be zero. With da = 2 and db = -6, t is
            // 0.25, a quarter of the way from a to b. The depth is set to the plane itself instead
            // of being interpolated, so rounding cannot move it off.
            double t = da / (da - db);
            out[n++] = ClipVertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, plane,
                                  a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
        }
    }
    return n;
}

// Bilinear sample with the edges clamped, from 16.16 texel coordinates (texel centres at .5).
inline std::uint32_t sample_bilinear(const std::uint32_t* texels, int tw, int th, std::int32_t fx, std::int32_t fy) {
    // Moving back half a texel makes whole numbers fall on texel centres. A coordinate of 1.5 is
    // 0x18000 and becomes 0x10000: x0 = 1 with weight 0, so texel 1 comes back unchanged.
    fx -= 0x8000;
    fy -= 0x8000;
    int x0 = fx >> 16, y0 = fy >> 16;
    std::uint32_t wx = (static_cast<std::uint32_t>(fx) >> 8) & 0xff;
    std::uint32_t wy = (static_cast<std::uint32_t>(fy) >> 8) & 0xff;
    int x1 = x0 + 1, y1 = y0 + 1;
    // Beyond the outer texel centres both neighbours become the edge texel, so nothing outside the
    // texture is read.
    if (x0 < 0) x0 = x1 = 0, wx = 0;
    else if (x1 >= tw) x0 = x1 = tw - 1, wx = 0;
    if (y0 < 0) y0 = y1 = 0, wy = 0;
    else if (y1 >= th) y0 = y1 = th - 1, wy = 0;
    std::uint32_t a = texels[y0 * tw + x0], b = texels[y0 * tw + x1];
    std::uint32_t c = texels[y1 * tw + x0], d = texels[y1 * tw + x1];
    // Blends two channels per multiplication. The weights add up to 256, so an 8-bit channel grows
    // to at most 16 bits and cannot spill into the other. Weight 0 returns p exactly.
    auto lerp = [](std::uint32_t p, std::uint32_t q, std::uint32_t w) {
        std::uint32_t iw = 256 - w;
        std::uint32_t rb = (((p & 0xff00ffu) * iw + (q & 0xff00ffu) * w) >> 8) & 0xff00ffu;
        // Alpha and green are shifted down for the blend; the product leaves them in their own
        // byte positions, so no shift back is needed.
        std::uint32_t ag = (((p >> 8) & 0xff00ffu) * iw + ((q >> 8) & 0xff00ffu) * w) & 0xff00ff00u;
        return rb | ag;
    };
    return lerp(lerp(a, b, wx), lerp(c, d, wx), wy);
}

inline std::uint32_t sample_nearest(const std::uint32_t* texels, int tw, int th, std::int32_t fx, std::int32_t fy) {
    // The shift rounds down, negative values included, so 1.99 picks texel 1 and -0.25 gives -1,
    // which the clamp turns into 0.
    int x = std::clamp(fx >> 16, 0, tw - 1);
    int y = std::clamp(fy >> 16, 0, th - 1);
    return texels[y * tw + x];
}

// A template argument, so the choice is made once per call and not for each pixel.
enum class Op { Copy, Over, Add };

// Writes one pixel. strength matters for Add alone; Copy and Over ignore it.
template <Op op>
inline void put(std::uint32_t& dst, std::uint32_t texel, std::uint32_t strength) {
    if constexpr (op == Op::Copy) {
        dst = texel & 0xffffffu;
    } else if constexpr (op == Op::Over) {
        // The two common alphas avoid the blend: 255 replaces the pixel and 0 leaves it as it was.
        std::uint32_t a = texel >> 24;
        if (a == 255) dst = texel & 0xffffffu;
        else if (a != 0) dst = over_pixel(dst, (texel >> 16) & 0xff, (texel >> 8) & 0xff, texel & 0xff, a);
    } else {
        // Black adds nothing, so the pixel is left untouched.
        if ((texel & 0xffffffu) == 0) return;
        std::uint32_t r = (texel >> 16) & 0xff, g = (texel >> 8) & 0xff, b = texel & 0xff;
        if (strength != 255) r = mul_un8(r, strength), g = mul_un8(g, strength), b = mul_un8(b, strength);
        dst = add_pixel(dst, r, g, b);
    }
}

// Borrowed texels, stored row by row with no padding: texel (x, y) is at y * w + x.
struct Texture {
    const std::uint32_t* texels;
    int w, h;
};

template <Op op, bool bilinear>
void fill_span(std::uint32_t* row, int x1, int x2, double y, const double (&plane)[3][3], bool affine,
               const Texture& tex, std::uint32_t strength) {
    // Attributes at the first pixel centre and their steps along the row.
    double cx = x1 + 0.5;
    // Each plane row holds the x step, the y step and the constant for q, uq and vq in that order.
    double q = plane[0][0] * cx + plane[0][1] * y + plane[0][2];
    double uq = plane[1][0] * cx + plane[1][1] * y + plane[1][2];
    double vq = plane[2][0] * cx + plane[2][1] * y + plane[2][2];
    // u and v run from 0 to 1 across the texture, so this scale turns them into 16.16 texel
    // coordinates.
    const double tw = tex.w * 65536.0, th = tex.h * 65536.0;
    auto sample = [&](std::int32_t fx, std::int32_t fy) {
        if constexpr (bilinear) return sample_bilinear(tex.texels, tex.w, tex.h, fx, fy);
        else return sample_nearest(tex.texels, tex.w, tex.h, fx, fy);
    };
    if (affine) {
        // Depth is the same everywhere: texture coordinates are linear on the screen.
        double iq = 1.0 / q;
        double fu = uq * iq * tw, fv = vq * iq * th;
        // At one texel per pixel the step is exactly 65536, so a span that begins on a texel
        // centre stays on centres.
        double du = plane[1][0] * iq * tw, dv = plane[2][0] * iq * th;
        // Rounded to the nearest 1/65536 texel so that exact texel centres stay exact.
        auto fx = static_cast<std::int64_t>(std::floor(fu + 0.5)), fy = static_cast<std::int64_t>(std::floor(fv + 0.5));
        auto sx = static_cast<std::int64_t>(std::floor(du + 0.5)), sy = static_cast<std::int64_t>(std::floor(dv + 0.5));
        for (int x = x1; x < x2; ++x) {
            // The running position is 64-bit and is limited just before narrowing. The limit
            // leaves room for the half texel that sample_bilinear subtracts.
            std::int64_t px = std::clamp<std::int64_t>(fx, -0x7fff0000ll, 0x7fff0000ll);
            std::int64_t py = std::clamp<std::int64_t>(fy, -0x7fff0000ll, 0x7fff0000ll);
            put<op>(row[x], sample(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)), strength);
            fx += sx;
            fy += sy;
        }
        return;
    }
    // Depth changes along the row, so q, uq and vq are stepped linearly and divided at each pixel.
    // Clipping keeps depth positive, and with it q.
    float fq = static_cast<float>(q), fuq = static_cast<float>(uq * tw), fvq = static_cast<float>(vq * th);
    const float dq = static_cast<float>(plane[0][0]);
    const float duq = static_cast<float>(plane[1][0] * tw), dvq = static_cast<float>(plane[2][0] * th);
    for (int x = x1; x < x2; ++x) {
        float iq = 1.0f / fq;
        // Converting a float outside the int32 range is undefined; 2.0e9 stays inside it with room
        // for the half texel.
        float fu = std::clamp(fuq * iq, -2.0e9f, 2.0e9f);
        float fv = std::clamp(fvq * iq, -2.0e9f, 2.0e9f);
        put<op>(row[x], sample(static_cast<std::int32_t>(fu + 0.5f), static_cast<std::int32_t>(fv + 0.5f)),
                strength);
        fq += dq;
        fuq += duq;
        fvq += dvq;
    }
}

struct Edge {
    double a, b, c;  // inside where a x + b y + c > 0, or == 0 on an edge that owns its points
    bool owns_ties;
    bool inside(double x, double y) const {
        double e = a * x + b * y + c;
        return e > 0 || (e == 0 && owns_ties);
    }
};

template <Op op, bool bilinear>
void fill_triangle(const ScreenVertex& p0, const ScreenVertex& p1, const ScreenVertex& p2, const Texture& tex,
                   std::uint32_t strength) {
    // Twice the signed area. Written as a negated comparison so that a NaN area is dropped too,
    // along with slivers too thin to divide by.
    double area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    if (!(std::abs(area) > 1e-12)) return;
    const ScreenVertex* v[3] = {&p0, &p1, &p2};
    // Swapping two corners gives both windings the same orientation, so the inside of each edge is
    // its positive side and triangles show from front and back.
    if (area < 0) {
        std::swap(v[1], v[2]);
        area = -area;
    }
    Edge edges[3];
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& s = *v[i];
        const ScreenVertex& t = *v[(i + 1) % 3];
        Edge& e = edges[i];
        // For an edge from (0, 0) to (10, 0) this gives a = 0, b = 10, c = 0: points lower on the
        // screen are inside, and the edge owns its points. The neighbour runs along the same edge
        // the other way, so its a and b have opposite signs and it does not.
        e.a = -(t.y - s.y);
        e.b = t.x - s.x;
        e.c = -(e.a * s.x + e.b * s.y);
        // Each shared edge belongs to exactly one of its two triangles, so nothing is drawn twice.
        e.owns_ties = e.a > 0 || (e.a == 0 && e.b > 0);
    }
    // Plane equations of q, u q and v q over the screen.
    double plane[3][3];
    // Taken in the order of v, after the swap, to match the sign of area.
    const double values[3][3] = {{v[0]->q, v[1]->q, v[2]->q}, {v[0]->uq, v[1]->uq, v[2]->uq}, {v[0]->vq, v[1]->vq, v[2]->vq}};
    double x10 = v[1]->x - v[0]->x, y10 = v[1]->y - v[0]->y;
    double x20 = v[2]->x - v[0]->x, y20 = v[2]->y - v[0]->y;
    for (int k = 0; k < 3; ++k) {
        double d1 = values[k][1] - values[k][0], d2 = values[k][2] - values[k][0];
        // Solves for the plane through the three corner values by Cramer's rule; the constant then
        // makes it pass through the first corner.
        double ax = (d1 * y20 - d2 * y10) / area;
        double ay = (d2 * x10 - d1 * x20) / area;
        plane[k][0] = ax;
        plane[k][1] = ay;
        plane[k][2] = values[k][0] - ax * v[0]->x - ay * v[0]->y;
    }
    double qmin = std::min({p0.q, p1.q, p2.q}), qmax = std::max({p0.q, p1.q, p2.q});
    // True when the three depths agree to about one part in a billion, as for a triangle lying in
    // a plane of constant z.
    bool affine = qmax - qmin <= qmax * 1e-9;

    double min_y = std::min({p0.y, p1.y, p2.y}), max_y = std::max({p0.y, p1.y, p2.y});
    double min_x = std::min({p0.x, p1.x, p2.x}), max_x = std::max({p0.x, p1.x, p2.x});
    // A generous range of rows and columns, cut to the screen. For min_y = 10 it begins at row 9,
    // whose centre 9.5 lies outside; the edge tests below drop such extras.
    int y_first = std::max(0, static_cast<int>(std::ceil(min_y - 0.5)) - 1);
    int y_last = std::min(height - 1, static_cast<int>(std::floor(max_y - 0.5)) + 1);
    int x_lo = std::max(0, static_cast<int>(std::floor(min_x - 0.5)) - 1);
    int x_hi = std::min(width - 1, static_cast<int>(std::ceil(max_x - 0.5)) + 1);
    if (x_lo > x_hi) return;
    std::uint32_t* pixels = back_pixels();
    for (int y = y_first; y <= y_last; ++y) {
        double cy = y + 0.5;
        // The span from the edge crossings, then settled pixel by pixel with the exact rule.
        double lo = x_lo, hi = x_hi;
        bool empty = false;
        for (const Edge& e : edges) {
            // With y fixed, an edge becomes a x + k, which crosses zero at x = -k / a. The 0.5
            // turns that position into a pixel index.
            double k = e.b * cy + e.c;
            // Say a = 2 and k = -9: the crossing is 4.5, the centre of pixel 4, and this edge owns
            // it, so the span may start there. Its neighbour has a = -2 and k = 9, also gets 4,
            // and loses it to the exact test, ending at 3.
            if (e.a > 0) lo = std::max(lo, std::floor(-k / e.a - 0.5));
            else if (e.a < 0) hi = std::min(hi, std::ceil(-k / e.a - 0.5));
            else if (!(k > 0 || (k == 0 && e.owns_ties))) empty = true;
        }
        if (empty || lo > hi) continue;
        auto inside = [&](int x) {
            double cx = x + 0.5;
            return edges[0].inside(cx, cy) && edges[1].inside(cx, cy) && edges[2].inside(cx, cy);
        };
        // A row of a triangle is one unbroken run, so trimming both ends is enough. Both loops use
        // the same test as the neighbouring triangle, which leaves neither gaps nor overlaps.
        int xa = static_cast<int>(lo), xb = static_cast<int>(hi);
        while (xa <= xb && !inside(xa)) ++xa;
        while (xb >= xa && !inside(xb)) --xb;
        if (xa > xb) continue;
        fill_span<op, bilinear>(pixels + y * width, xa, xb + 1, cy, plane, affine, tex, strength);
    }
}

// Needs a positive depth, which the near clip ensures. At z = 0 the scale is 1, so a vertex with Y
// = 200 has c.y = 80 and lands on row 40.
ScreenVertex project(const ClipVertex& c) {
    double q = 1.0 / c.depth;
    double scale = eye_distance * q;
    return ScreenVertex{160.0 + c.x * scale, 120.0 - c.y * scale, q, c.u * q, c.v * q};
}

template <Op op, bool bilinear>
void draw_all(const TexturedVertex* vertices, int triangle_count, const Texture& tex, std::uint32_t strength) {
    for (int t = 0; t < triangle_count; ++t) {
        ClipVertex poly[3];
        bool finite = true;
        for (int i = 0; i < 3; ++i) {
            const TexturedVertex& in = vertices[t * 3 + i];
            poly[i] = ClipVertex{in.x - 160.0, in.y - 120.0, in.z + eye_distance, in.u, in.v};
            finite = finite && std::isfinite(poly[i].x) && std::isfinite(poly[i].y) && std::isfinite(poly[i].depth) &&
                     std::isfinite(poly[i].u) && std::isfinite(poly[i].v);
        }
        // One NaN or infinite coordinate drops its whole triangle, because such values would spoil
        // the clipping and the conversions to int. The remaining triangles are still drawn.
        if (!finite) continue;
        // A triangle has at most 4 corners after the near cut and 5 after the far one.
        ClipVertex near_clipped[4], both_clipped[5];
        int n = clip_polygon(poly, 3, near_clipped, near_depth, 1.0);
        if (n < 3) continue;
        // The sign of -1 keeps what lies in front of the far plane. The near cut comes before
        // projection because project divides by depth.
        n = clip_polygon(near_clipped, n, both_clipped, far_depth, -1.0);
        if (n < 3) continue;
        ScreenVertex screen[5];
        for (int i = 0; i < n; ++i) screen[i] = project(both_clipped[i]);
        // The clipped polygon is convex, so a fan from its first corner covers it: 5 corners give
        // 3 triangles. Their inner edges follow the ownership rule, so no pixel is blended twice
        // there.
        for (int i = 1; i + 1 < n; ++i) fill_triangle<op, bilinear>(screen[0], screen[i], screen[i + 1], tex, strength);
    }
}

}  // namespace

}  // namespace gamelib::detail

using namespace gamelib::detail;

// Returns -1 when not running, for an unknown texture, null vertices or a negative count. A count
// of 0 succeeds and draws nothing.
int draw_textured_triangles(const TexturedVertex* vertices, int triangle_count, ImageHandle texture, int transparent) {
    if (!running()) return -1;
    const Image* image = find_image(texture);
    if (image == nullptr || vertices == nullptr || triangle_count < 0) return -1;
    const BlendState& state = blend();
    // Exactly 1 selects the keyed texels; other values use the plain ones.
    bool keyed = transparent == 1;
    Texture tex{keyed ? image->keyed.data() : image->plain.data(), image->w, image->h};
    auto strength = static_cast<std::uint32_t>(state.strength);
    bool bilinear = bilinear_filter();
    // Add takes precedence over the transparent argument, which then still decides which texels
    // are read.
    if (state.mode == Blend::Add) {
        if (strength == 0) return 0;  // adds nothing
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
