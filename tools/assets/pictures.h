// The game's pictures, drawn procedurally.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "raster.h"

namespace assets {

// ---- ship: facing right, 32 x 32, three poses ----

inline Shade ship_local(double x, double y) {
    // canopy
    if (inside_ellipse(x, y, 3.5, -1.6, 4.6, 1.9)) {
        // Tests run from front to back and the first hit returns, so the order of the parts is
        // what layers them. This smaller ellipse, up and left of the canopy's middle, is the
        // highlight.
        const double v = ellipse_value(x, y, 2.4, -2.3, 2.0, 0.8);
        return v < 1 ? rgb(220, 250, 255) : rgb(60, 190, 240);
    }
    // hull
    static const std::vector<Point> hull{{15.5, 0.3}, {8, -2.6}, {0, -4.1}, {-9, -4.2}, {-13, -2.6},
                                         {-13, 2.6},  {-9, 4.2}, {0, 4.1},  {8, 2.8}};
    if (inside_polygon(hull, x, y)) {
        Colour c = mix(rgb(225, 230, 240), rgb(105, 115, 140), (y + 4) / 8);
        if (std::abs(y - 1.2) < 0.45 && x > -11 && x < 9) c = rgb(215, 60, 60);  // flank stripe
        return c;
    }
    // wings, swept back
    static const std::vector<Point> top_wing{{3, -3.5}, {-6, -11.5}, {-11, -11.5}, {-8.5, -3.5}};
    // top_wing with every y negated; change the two together, because the shading below works on
    // the distance from the axis.
    static const std::vector<Point> low_wing{{3, 3.5}, {-6, 11.5}, {-11, 11.5}, {-8.5, 3.5}};
    if (inside_polygon(top_wing, x, y) || inside_polygon(low_wing, x, y)) {
        if (std::abs(y) > 9.5) return rgb(225, 70, 55);  // wing tips
        return mix(rgb(70, 110, 220), rgb(35, 55, 140), (std::abs(y) - 3.5) / 8);
    }
    // engine block and flame
    if (inside_rect(x, y, -15, -2.6, -12.5, 2.6)) return rgb(120, 122, 135);
    if (inside_ellipse(x, y, -15.2, 0, 1.6, 1.8)) return rgb(255, 190, 80);
    return std::nullopt;
}

// angle: the ship's rotation on the screen (negative turns the nose up).
inline Image make_ship(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return render(32, 32, [&](double x, double y) {
        // render's coordinates have their origin at the corner, the ship's at the centre. With an
        // angle of -90 degrees, a point 10 above the centre maps to (10, 0), on the nose side, so
        // the nose points up.
        const double dx = x - 16, dy = y - 16;
        // back into the ship's own frame: rotate by -angle
        return ship_local(c * dx + s * dy, -s * dx + c * dy);
    });
}

// ---- explosion: 16 frames of 32 x 32, a fireball growing then fading ----

inline Colour fire_ramp(double heat) {
    static const std::array<Colour, 5> stops{rgb(90, 25, 12), rgb(200, 55, 18), rgb(245, 140, 35), rgb(255, 228, 110),
                                             rgb(255, 255, 235)};
    // Five stops leave four intervals, so heat 0..1 becomes 0..4: 0.6 gives 2.4, which is 40
    // percent of the way from stop 2 to stop 3.
    heat = std::clamp(heat, 0.0, 1.0) * 4;
    // The limit of 3 is for heat at its maximum, where i would be 4 and i + 1 past the array;
    // instead it takes stop 3 with a full step to stop 4.
    const int i = std::min(3, static_cast<int>(heat));
    return mix(stops[i], stops[i + 1], heat - i);
}

inline Image make_explosion_frame(int frame) {
    const double t = frame / 15.0;
    // Grows fast and then slows: 4 at t = 0, 12.6 at 0.5 and 15.5 at 1, just inside the frame's
    // half width of 16.
    const double radius = 4 + 11.5 * (1 - (1 - t) * (1 - t));
    const double fade = t < 0.35 ? 1.0 : 1.0 - (t - 0.35) / 0.65 * 0.8;
    return render(32, 32, [&](double x, double y) -> Shade {
        const double dx = x - 16, dy = y - 16;
        const double d = std::sqrt(dx * dx + dy * dy) / radius;
        const double n = smooth_noise(x / 3.5 + frame * 1.7, y / 3.5 - frame * 0.9, 11);
        // d is 1 at the nominal radius. The noise makes the rim ragged: with n = 0.5 the fireball
        // stops at d = 0.91. The frame number shifts the noise, so the rim changes from frame to
        // frame.
        if (d > 0.72 + 0.38 * n) return std::nullopt;
        if (t > 0.5 && smooth_noise(x / 2.5, y / 2.5 + frame, 23) < (t - 0.5) * 1.1) return std::nullopt;  // breaking up
        // Hottest in the middle and cooling with time: at d = 0 the first term is 1.35 at the
        // start and 0.405 at the end. fire_ramp clips what exceeds 1.
        const double heat = (1 - d) * 1.35 * (1 - 0.7 * t) + 0.25 * n;
        Colour c = mix(fire_ramp(heat), rgb(95, 85, 80), (t - 0.45) * 1.2);  // cools to smoke
        return c * fade;
    });
}

inline Image make_explosion_sheet() {
    Image sheet(256, 64);
    for (int i = 0; i < 16; ++i) blit(sheet, make_explosion_frame(i), (i % 8) * 32, (i / 8) * 32);
    return sheet;
}

// ---- shock wave: a bright ring on black, drawn additively ----

inline Image make_shock_wave() {
    return render(64, 64, [](double x, double y) -> Shade {
        const double d = std::hypot(x - 32, y - 32);
        // A narrow peak at radius 24 that has dropped to 0.37 three pixels away; the glow is
        // wider, weaker and centred one pixel further in.
        const double sharp = std::exp(-std::pow((d - 24) / 3.0, 2));
        const double glow = 0.4 * std::exp(-std::pow((d - 23) / 8.0, 2));
        const double v = sharp + glow;
        if (v < 0.03) return std::nullopt;
        // White where the narrow peak is strong and blue where only glow is left. On the ring the
        // sum reaches about 1.39, hence the limit of 1. As the picture is added to what lies
        // beneath, darker means fainter.
        return mix(rgb(90, 150, 255), rgb(255, 255, 255), sharp) * std::min(1.0, v);
    });
}

// ---- enemies ----

// Never shown, but loaded: a small grey drone.
inline Image make_enemy00() {
    return render(32, 32, [](double x, double y) -> Shade {
        static const std::vector<Point> diamond{{16, 4}, {28, 16}, {16, 28}, {4, 16}};
        if (inside_ellipse(x, y, 16, 16, 3.5, 3.5)) return rgb(200, 200, 90);
        if (inside_polygon(diamond, x, y)) return mix(rgb(170, 170, 180), rgb(80, 80, 95), (y - 4) / 24);
        return std::nullopt;
    });
}

// Dart: an arrowhead fighter flying left.
inline Image make_enemy01() {
    return render(32, 32, [](double x, double y) -> Shade {
        // The corner at (21, 16) cuts a notch into the tail, and the engine tested last sits in
        // it; the spine hides its front edge.
        static const std::vector<Point> body{{1, 16}, {27, 4}, {21, 16}, {27, 28}};
        static const std::vector<Point> spine{{6, 16}, {24, 12.5}, {24, 19.5}};
        if (inside_ellipse(x, y, 11.5, 16, 3.6, 2.1)) return rgb(255, 225, 90);  // canopy
        if (inside_polygon(spine, x, y)) return mix(rgb(250, 150, 70), rgb(190, 80, 40), (y - 12.5) / 7);
        if (inside_polygon(body, x, y)) return mix(rgb(235, 70, 60), rgb(120, 25, 35), std::abs(y - 16) / 12);
        if (inside_ellipse(x, y, 26.5, 16, 3.2, 2.4)) return rgb(120, 230, 255);  // engine
        return std::nullopt;
    });
}

// Bouncer: a green orb with a ring and a gun pod at its upper left.
inline Image make_enemy02() {
    return render(32, 32, [](double x, double y) -> Shade {
        if (inside_rect(x, y, 0, 3, 8, 7.5)) return mix(rgb(210, 210, 220), rgb(110, 110, 125), (y - 3) / 4.5);  // gun
        if (inside_ellipse(x, y, 0.8, 5.2, 1.2, 1.6)) return rgb(255, 240, 120);
        const double ring = ellipse_value(x, y, 16, 18, 15.5, 4.2);
        const double orb = ellipse_value(x, y, 16, 17, 11.5, 11.5);
        // The upper half of the ring passes behind the orb and the lower half in front: inside the
        // orb the ring shows only below its own middle at y = 18.
        if (ring < 1 && (orb >= 1 || y > 18)) return mix(rgb(240, 220, 120), rgb(170, 120, 40), ring);
        if (orb < 1) {
            const double light = ellipse_value(x, y, 12, 12, 5, 4);
            if (light < 1) return mix(rgb(230, 255, 220), rgb(110, 230, 110), light);
            return mix(rgb(90, 210, 90), rgb(25, 90, 40), orb);
        }
        return std::nullopt;
    });
}

// Ambusher: an armoured purple pod with a glowing eye where it fires from.
inline Image make_enemy03() {
    return render(32, 32, [](double x, double y) -> Shade {
        static const std::vector<Point> pod{{3, 9}, {16, 2}, {29, 9}, {29, 24}, {16, 31}, {3, 24}};
        if (inside_ellipse(x, y, 8, 21, 3.6, 3.2)) {
            const double v = ellipse_value(x, y, 7.5, 21, 1.6, 1.4);
            return v < 1 ? rgb(255, 240, 200) : rgb(250, 60, 50);
        }
        if (inside_polygon(pod, x, y)) {
            Colour c = mix(rgb(185, 110, 230), rgb(80, 30, 120), (y - 2) / 29);
            const bool seam = std::abs(x - 18) < 0.5 || std::abs(y - 16) < 0.5;
            if (seam) c = rgb(60, 25, 90);
            if (inside_ellipse(x, y, 22, 12, 3, 3)) c = rgb(255, 170, 60);  // running light
            return c;
        }
        return std::nullopt;
    });
}

// Boss: a heavy gunship facing left; cannon mouth at (0, 20), turret port at (22, 68).
inline Image make_boss() {
    return render(96, 96, [](double x, double y) -> Shade {
        // Port, barrel and core come before the housings and the hull they sit on, since the first
        // hit returns; tested after the hull, whatever lies inside its outline would vanish.
        if (inside_ellipse(x, y, 22, 68, 4.2, 4.2)) {  // lower turret port
            const double v = ellipse_value(x, y, 22, 68, 2, 2);
            return v < 1 ? rgb(255, 250, 210) : rgb(255, 90, 40);
        }
        if (inside_rect(x, y, 0, 16.5, 3, 23.5)) return rgb(255, 170, 60);  // cannon mouth
        if (inside_rect(x, y, 3, 16.5, 26, 23.5)) {
            Colour c = mix(rgb(215, 215, 225), rgb(95, 95, 115), (y - 16.5) / 7);
            // Darkens one unit in six: x from 6 to 7, 12 to 13, 18 to 19 and 24 to 25 on this
            // barrel.
            if (static_cast<int>(x) % 6 == 0) c = c * 0.75;  // barrel bands
            return c;
        }
        if (inside_ellipse(x, y, 52, 48, 10, 10)) {  // core
            const double v = ellipse_value(x, y, 52, 48, 10, 10);
            return mix(rgb(255, 220, 255), rgb(200, 40, 170), v);
        }
        if (inside_ellipse(x, y, 52, 48, 13, 13)) return rgb(60, 60, 80);
        if (inside_ellipse(x, y, 25, 68, 9, 8)) return mix(rgb(150, 155, 175), rgb(70, 72, 90), (y - 60) / 16);
        if (inside_ellipse(x, y, 26, 20, 7.5, 7)) return mix(rgb(150, 155, 175), rgb(70, 72, 90), (y - 13) / 14);
        if (inside_rect(x, y, 88, 26, 95.5, 36) || inside_rect(x, y, 88, 60, 95.5, 70))
            return x > 93 ? rgb(120, 220, 255) : rgb(90, 90, 105);  // exhausts
        static const std::vector<Point> hull{{18, 10}, {56, 3},  {84, 13}, {92, 32}, {92, 64}, {84, 83},
                                             {56, 93}, {18, 86}, {11, 74}, {27, 48}, {11, 22}};
        if (inside_polygon(hull, x, y)) {
            Colour c = mix(rgb(120, 135, 175), rgb(45, 50, 80), std::abs(y - 48) / 45);
            // Remainders repeat the plating: a vertical seam each 16 units and a horizontal one
            // each 12, both 0.6 wide. x = 32.3 leaves 0.3 and is on a seam, x = 33 leaves 1 and
            // isn't.
            const double px = std::fmod(x, 16), py = std::fmod(y, 12);
            if (px < 0.6 || py < 0.6) c = c * 0.7;  // plating seams
            if (inside_rect(x, y, 62, 20, 80, 24) || inside_rect(x, y, 62, 72, 80, 76)) c = rgb(220, 180, 60);  // stripes
            return c;
        }
        return std::nullopt;
    });
}

// ---- shots and bullets ----

inline Image make_spread_shot() {
    return render(16, 8, [](double x, double y) -> Shade {
        const double v = ellipse_value(x, y, 8, 4, 7.8, 3.2);
        if (v >= 1) return std::nullopt;
        return mix(rgb(245, 255, 255), rgb(40, 170, 255), v);
    });
}

inline Image make_missile() {
    return render(16, 6, [](double x, double y) -> Shade {
        static const std::vector<Point> nose{{12.5, 1.5}, {16, 3}, {12.5, 4.5}};
        static const std::vector<Point> fins{{3, 0}, {6.5, 1.5}, {6.5, 4.5}, {3, 6}};
        if (inside_polygon(nose, x, y)) return rgb(230, 70, 50);
        if (inside_rect(x, y, 3, 1.5, 12.5, 4.5)) return mix(rgb(230, 230, 235), rgb(120, 120, 135), (y - 1.5) / 3);
        if (inside_polygon(fins, x, y)) return rgb(90, 110, 200);
        if (inside_ellipse(x, y, 1.6, 3, 1.8, 1.3)) return rgb(255, 200, 80);
        return std::nullopt;
    });
}

inline Image make_orb(int size, Colour core, Colour edge) {
    // The radius stays 0.2 short of the picture's edge: size 8 gives a centre of 4 and a radius of
    // 3.8.
    const double c = size / 2.0, r = size / 2.0 - 0.2;
    return render(size, size, [=](double x, double y) -> Shade {
        const double v = ellipse_value(x, y, c, c, r, r);
        if (v >= 1) return std::nullopt;
        // The root brings the edge colour in sooner: v = 0.25 mixes half of each, not a quarter.
        return mix(core, edge, std::sqrt(v));
    });
}

inline Image make_enemy_bullet() { return make_orb(8, rgb(255, 245, 245), rgb(255, 50, 120)); }
inline Image make_boss_bullet() { return make_orb(16, rgb(255, 255, 230), rgb(255, 90, 20)); }

// ---- block-letter banners ----

inline const std::array<std::string_view, 7>* glyph(char ch) {
    struct Glyph {
        char ch;
        std::array<std::string_view, 7> rows;
    };
    // Holds just the letters of the two banners below; a new text with another letter needs a new
    // entry. Rows are five characters, top first.
    static const Glyph glyphs[] = {
        {'A', {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
        {'D', {"XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."}},
        {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"}},
        {'G', {".XXX.", "X...X", "X....", "X.XXX", "X...X", "X...X", ".XXX."}},
        {'K', {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"}},
        {'L', {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"}},
        {'M', {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"}},
        {'N', {"X...X", "XX..X", "X.X.X", "X.X.X", "X..XX", "X...X", "X...X"}},
        {'O', {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."}},
        {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
        {'V', {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."}},
    };
    for (const Glyph& g : glyphs)
        if (g.ch == ch) return &g.rows;
    return nullptr;
}

// make_title and make_game_over fill this by position, so the order of the fields matters.
struct BannerStyle {
    int block;        // pixels per glyph cell
    int gap;          // pixels between letters
    Colour top;       // letter colour at the top ...
    Colour bottom;    // ... and at the bottom
    Colour shadow;    // drop shadow, offset by a third of a block
};

inline Image make_banner(int w, int h, std::string_view text, const BannerStyle& style) {
    const int letter_w = 5 * style.block, letter_h = 7 * style.block;
    const int space_w = letter_w / 2;
    int total = 0;
    // A gap follows each character but the last. KORVANDEL with blocks of 6 and gaps of 4 is 9 *
    // 30 + 8 * 4 = 302 wide, so in 320 pixels it starts at x0 = 9.
    for (std::size_t i = 0; i < text.size(); ++i) total += (text[i] == ' ' ? space_w : letter_w) + (i + 1 < text.size() ? style.gap : 0);
    const int x0 = (w - total) / 2, y0 = (h - letter_h) / 2;

    // The glyph cell under a pixel: glyph, cell column and row, offset inside the block.
    struct Hit {
        const std::array<std::string_view, 7>* g = nullptr;
        int gx = 0, gy = 0, bx = 0, by = 0;
    };
    // Walks along the text to the character under the pixel. True means a filled cell, and only
    // then may hit be used; gaps, spaces and characters without a glyph give false.
    auto cell_at = [&](int px, int py, Hit& hit) {
        int x = x0;
        for (char ch : text) {
            const int cw = ch == ' ' ? space_w : letter_w;
            if (px >= x && px < x + cw && py >= y0 && py < y0 + letter_h) {
                hit.g = glyph(ch);
                if (!hit.g) return false;
                hit.gx = (px - x) / style.block;
                hit.gy = (py - y0) / style.block;
                hit.bx = (px - x) % style.block;
                hit.by = (py - y0) % style.block;
                return (*hit.g)[hit.gy][hit.gx] == 'X';
            }
            x += cw + style.gap;
        }
        return false;
    };
    // Cells outside the 5 by 7 grid count as empty, so a letter's outer sides get their lit or
    // shaded edge. g must not be null, which a true result from cell_at ensures.
    auto filled = [](const Hit& h, int gx, int gy) {
        return gx >= 0 && gx < 5 && gy >= 0 && gy < 7 && (*h.g)[gy][gx] == 'X';
    };

    Image image(w, h);
    // A third of the block, 2 for 6 and 1 for 5, but never 0, which would hide the shadow under
    // the letter.
    const int shadow_offset = std::max(1, style.block / 3);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            Hit hit;
            if (cell_at(px, py, hit)) {
                Colour c = mix(style.top, style.bottom, static_cast<double>(py - y0) / (letter_h - 1));
                const int last = style.block - 1;
                // An edge pixel changes only where the next cell on that side is empty, so
                // neighbouring blocks join without a line. At a corner the first test that holds
                // wins: top, left, bottom, right.
                if (hit.by == 0 && !filled(hit, hit.gx, hit.gy - 1)) c = mix(c, rgb(255, 255, 255), 0.6);         // lit top
                else if (hit.bx == 0 && !filled(hit, hit.gx - 1, hit.gy)) c = mix(c, rgb(255, 255, 255), 0.35);  // lit left
                else if (hit.by == last && !filled(hit, hit.gx, hit.gy + 1)) c = c * 0.55;                         // shaded bottom
                else if (hit.bx == last && !filled(hit, hit.gx + 1, hit.gy)) c = c * 0.7;                          // shaded right
                image.at(px, py) = pack(c);
            } else if (cell_at(px - shadow_offset, py - shadow_offset, hit)) {
                // Reached only off the letters, so the shadow never covers them: the pixel
                // shadow_offset up and to the left is filled.
                image.at(px, py) = pack(style.shadow);
            }
        }
    }
    return image;
}

inline Image make_title() {
    return make_banner(320, 64, "KORVANDEL", {6, 4, rgb(255, 235, 120), rgb(235, 95, 30), rgb(40, 40, 110)});
}

inline Image make_game_over() {
    return make_banner(300, 48, "GAME OVER", {5, 5, rgb(255, 160, 150), rgb(200, 20, 40), rgb(60, 20, 30)});
}

}  // namespace assets
