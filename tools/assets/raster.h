// A tiny supersampling rasteriser: a picture is a function from a point to a colour (or
// nothing), averaged over 4 x 4 samples per pixel. Pure black is the game's transparent
// colour, so uncovered pixels are black and covered ones are never quite black.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "formats.h"

namespace assets {

struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour rgb(double r, double g, double b) { return {r, g, b}; }
inline Colour operator*(Colour c, double k) { return {c.r * k, c.g * k, c.b * k}; }
inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return a * (1 - t) + b * t;
}

using Shade = std::optional<Colour>;

struct Point {
    double x, y;
};

inline bool inside_polygon(const std::vector<Point>& poly, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

inline double ellipse_value(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy;  // < 1 inside
}

inline bool inside_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    return ellipse_value(x, y, cx, cy, rx, ry) < 1.0;
}

inline bool inside_rect(double x, double y, double x0, double y0, double x1, double y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// Deterministic value noise in 0..1 from integer lattice hashing.
inline double hash01(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / 16777215.0;
}

inline double smooth_noise(double x, double y, std::uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

inline std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

inline std::uint32_t pack(Colour c) {
    return (static_cast<std::uint32_t>(channel(c.r)) << 16) | (static_cast<std::uint32_t>(channel(c.g)) << 8) | channel(c.b);
}

// Renders shade(x, y) into a w x h picture; x and y are in pixel units, (0, 0) the top-left
// corner of the picture. Edge pixels fade towards black with their coverage.
template <class F>
Image render(int w, int h, F shade) {
    constexpr int n = 4;
    Image image(w, h);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            Colour sum;
            int covered = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    const Shade s = shade(px + (sx + 0.5) / n, py + (sy + 0.5) / n);
                    if (s) {
                        sum = sum + *s;
                        ++covered;
                    }
                }
            }
            if (covered == 0) continue;
            std::uint32_t p = pack(sum * (1.0 / (n * n)));
            if (p == 0 && covered * 2 >= n * n) p = 0x010101;  // opaque, not the key colour
            image.at(px, py) = p;
        }
    }
    return image;
}

// Copies src into dst with its top-left corner at (x, y); black source pixels are skipped.
inline void blit(Image& dst, const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy)
        for (int sx = 0; sx < src.width; ++sx) {
            const int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            if (src.at(sx, sy) != 0) dst.at(dx, dy) = src.at(sx, sy);
        }
}

}  // namespace assets
