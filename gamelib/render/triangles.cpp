// Textured triangles through the default 3D view: the eye at (160, 120, -D) looking along +z
// with +y up and a 60 degree vertical field of view, so that the plane z = 0 maps 1:1 onto the
// screen and (X, Y, 0) lands on pixel (X, 240 - Y). Triangles are clipped against the near and
// far planes in 3D, drawn from both sides with no depth test, and textured perspective-correct.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gamelib.h"
#include "internal.h"
#include "triangle_spans.h"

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

// Fills the rows of the triangle.
template <Op op, bool bilinear>
void fill_rows(const Prepared& t, const Texture& tex, std::uint32_t strength) {
    std::uint32_t* pixels = back_pixels();
    // Where each sloping edge crosses the row's centre line (less half a pixel), stepped from
    // row to row; a crossing one pixel out either way is settled below with the exact rule.
    double at[3], step[3];
    const Edge* left[3];
    const Edge* right[3];
    int left_count = 0, right_count = 0;
    for (int i = 0; i < 3; ++i) {
        const Edge& e = t.edges[i];
        if (e.a > 0) left[left_count++] = &e;
        if (e.a < 0) right[right_count++] = &e;
        step[i] = -e.b * e.inverse_a;
        at[i] = -(e.b * (t.y_first + 0.5) + e.c) * e.inverse_a - 0.5;
    }
    for (int y = t.y_first; y <= t.y_last; ++y) {
        const double cy = y + 0.5;
        double lo = t.x_lo, hi = t.x_hi;
        bool empty = false;
        for (int i = 0; i < 3; ++i) {
            const Edge& e = t.edges[i];
            // Off-screen crossings are clamped first so that they stay in the int range.
            const double x = std::clamp(at[i], -4.0, width + 4.0);
            at[i] += step[i];
            if (e.a > 0) {
                lo = std::max(lo, static_cast<double>(floor_int(x)));
            } else if (e.a < 0) {
                hi = std::min(hi, static_cast<double>(-floor_int(-x)));
            } else {
                const double k = e.b * cy + e.c;
                if (!(k > 0 || (k == 0 && e.owns_ties))) empty = true;
            }
        }
        if (empty || !(lo <= hi)) continue;
        // Along a row a left edge (a > 0) only gains and a right one (a < 0) only loses, so
        // the first pixel inside needs only the left edges and the last only the right ones.
        auto inside_of = [&](const Edge* const* edges, int count, int x) {
            const double cx = x + 0.5;
            bool in = true;
            for (int i = 0; i < count; ++i) in = in & edges[i]->inside(cx, cy);
            return in;
        };
        int xa = static_cast<int>(lo), xb = static_cast<int>(hi);
        while (xa <= xb && !inside_of(left, left_count, xa)) ++xa;
        while (xb >= xa && !inside_of(right, right_count, xb)) --xb;
        if (xa > xb) continue;
        fill_span<op, bilinear>(pixels + y * width, xa, xb + 1, cy, t.plane, t.affine, tex, strength);
    }
}

ScreenVertex project(const ClipVertex& c) {
    double q = 1.0 / c.depth;
    double scale = eye_distance * q;
    return ScreenVertex{160.0 + c.x * scale, 120.0 - c.y * scale, q, c.u * q, c.v * q};
}

// Room for the triangles of one call after clipping; larger calls go in batches.
constexpr int batch_size = 256;
Prepared batch[batch_size];

template <Op op, bool bilinear>
void fill_batch(int count, const Texture& tex, std::uint32_t strength) {
    for (int i = 0; i < count; ++i) fill_rows<op, bilinear>(batch[i], tex, strength);
}

template <Op op, bool bilinear>
void draw_all(const TexturedVertex* vertices, int triangle_count, const Texture& tex, std::uint32_t strength) {
    int count = 0;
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
                fill_batch<op, bilinear>(count, tex, strength);
                count = 0;
            }
            Prepared& p = batch[count];
            if (!prepare(screen[0], screen[i], screen[i + 1], p)) continue;
            ++count;
        }
    }
    if (count > 0) fill_batch<op, bilinear>(count, tex, strength);
}

}  // namespace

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
