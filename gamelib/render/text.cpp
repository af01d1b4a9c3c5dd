// Text: SDL_ttf renders each glyph of a font once into a coverage cache; drawing blends the
// cached coverage in the asked colour, so nothing is rasterised or allocated per frame.
#include <SDL.h>
#include <SDL_ttf.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font_lookup.h"
#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

// Draws UTF-8 text from cached glyph coverage in one chosen face. start_text starts SDL_ttf, picks
// the face and opens the default font, and make_font adds sizes and italics of that same face. The
// print functions go through draw_text and draw_line, which decodes code points, fetches each
// glyph through glyph_of and hands its box to blit_glyph for clipping and blending into the back
// buffer. The face, the default font and the font list are shared by all of them and are not
// locked here. stop_text has to destroy the fonts before it shuts SDL_ttf down.
constexpr int default_size = 16;
constexpr int max_fonts = 40;

// Coverage is row-major, w bytes to a row. It stays empty for a blank glyph such as a space, which
// then just moves the pen by its advance.
struct Glyph {
    // Set once rendering was tried, even if it failed.
    bool ready = false;
    int advance = 0;
    int left = 0;  // where the coverage starts, relative to the pen
    int top = 0;   // first row with any coverage, from the top of the line
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> coverage;  // only the box that has coverage
};

// Owns its TTF_Font, hence no copying: two copies would close the same handle twice.
struct Font {
    TTF_Font* ttf = nullptr;
    Glyph ascii[128];
    std::unordered_map<std::uint32_t, Glyph> other;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() {
        if (ttf != nullptr) TTF_CloseFont(ttf);
    }
};

bool ttf_started = false;
FontFace face;
// Kept apart from the handles, so it does not count towards max_fonts.
std::unique_ptr<Font> default_font;
// A FontHandle is an index into this list. Entries are appended and leave together in stop_text,
// so a handle keeps its meaning until then.
std::vector<std::unique_ptr<Font>> fonts;

// Chosen once per process: fontconfig reads its caches, which is worth doing only once.
bool choose_face(std::string& reason) {
    // stop_text leaves the face in place, so a later start_text takes this exit.
    if (!face.path.empty()) return true;
    if (!find_font_face(face, reason)) return false;
    if (!face.layout_face)
        std::fprintf(stderr, "korvandel: %s not found; drawing text in %s (%s), so some lines may not fit\n",
                     layout_family, face.family.c_str(), face.path.c_str());
    return true;
}

void render_glyph(Font& font, std::uint32_t ch, Glyph& glyph) {
    // Marked before the work: a glyph that fails stays blank instead of being tried again at each
    // drawing.
    glyph.ready = true;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font.ttf, ch, &minx, &maxx, &miny, &maxy, &advance) != 0) return;
    glyph.advance = advance;
    // The rendered surface starts at the pen, or at minx when the glyph reaches left of it. The
    // empty columns are added below: minx -2 with one empty column gives left -1.
    glyph.left = minx < 0 ? minx : 0;
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = TTF_RenderGlyph32_Blended(font.ttf, ch, white);
    if (surface == nullptr) return;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (argb == nullptr) return;
    SDL_LockSurface(argb);
    // The glyph was rendered white, so its shape is in the alpha byte alone. The pitch counts
    // bytes, hence the byte pointer for the row step.
    auto cover = [&](int x, int y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 static_cast<std::size_t>(y) * argb->pitch);
        return static_cast<std::uint8_t>(row[x] >> 24);
    };
    // Drawing skips the empty margins, which are most of a glyph's box.
    int x1 = argb->w, y1 = argb->h, x2 = 0, y2 = 0;
    for (int y = 0; y < argb->h; ++y)
        for (int x = 0; x < argb->w; ++x)
            if (cover(x, y) != 0) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x + 1);
                y2 = std::max(y2, y + 1);
            }
    // The box started inside out, so a surface without any coverage still has x1 >= x2 here and
    // the glyph keeps no bytes. x2 and y2 lie one past the last covered pixel.
    if (x1 < x2) {
        glyph.left += x1;
        glyph.top = y1;
        glyph.w = x2 - x1;
        glyph.h = y2 - y1;
        glyph.coverage.resize(static_cast<std::size_t>(glyph.w) * glyph.h);
        for (int y = 0; y < glyph.h; ++y)
            for (int x = 0; x < glyph.w; ++x)
                glyph.coverage[static_cast<std::size_t>(y) * glyph.w + x] = cover(x1 + x, y1 + y);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
}

const Glyph& glyph_of(Font& font, std::uint32_t ch) {
    // References into an unordered_map survive its growth, so the glyph returned stays valid while
    // others are added.
    Glyph& glyph = ch < 128 ? font.ascii[ch] : font.other[ch];
    if (!glyph.ready) render_glyph(font, ch, glyph);
    return glyph;
}

std::unique_ptr<Font> open_font(int size, bool italic) {
    auto font = std::make_unique<Font>();
    font->ttf = TTF_OpenFontIndex(face.path.c_str(), size, face.index);
    if (font->ttf == nullptr) {
        set_error(face.path + ": " + TTF_GetError());
        return nullptr;
    }
    // Hinting and style come before the first glyph_of, because coverage already cached would not
    // change with them.
    TTF_SetFontHinting(font->ttf, TTF_HINTING_NORMAL);
    if (italic) TTF_SetFontStyle(font->ttf, TTF_STYLE_ITALIC);
    // Printable ASCII is rendered while the font opens; other characters are rendered when first
    // drawn.
    for (std::uint32_t ch = 32; ch < 127; ++ch) glyph_of(*font, ch);
    return font;
}

// Next code point of UTF-8 text; malformed bytes stand for themselves.
std::uint32_t next_code_point(const unsigned char*& p) {
    std::uint32_t c = *p++;
    // The lead byte tells how many continuation bytes follow. C3 A9 has one: 3 << 6 | 0x29 gives
    // 0xE9.
    int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (extra == 0) return c;
    std::uint32_t value = c & (0x3f >> extra);
    for (int i = 0; i < extra; ++i) {
        // Checked before p moves on, so a broken sequence uses up one byte and the next call
        // starts at the one after it. The terminating zero fails this test too, which keeps the
        // reads inside the string.
        if ((p[i] & 0xc0) != 0x80) return c;
    }
    for (int i = 0; i < extra; ++i) value = (value << 6) | (*p++ & 0x3f);
    return value;
}

// x * y / 255 rounded in each 16-bit lane, as mul_un8.
inline __m128i mul_un8x8(__m128i x, __m128i y) {
    // The largest product, 255 * 255 + 128 = 65153, fits the unsigned lane. For 255 * 128 the sum
    // is 32768, and times 257 >> 16 that gives 128.
    const __m128i t = _mm_adds_epu16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

// The colour over the row through the coverage, unblended: four pixels at a time, with the
// arithmetic of blend_pixel.
void cover_row(std::uint32_t* row, const std::uint8_t* cov, int n, __m128i colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(0xff);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        std::uint32_t four;
        std::memcpy(&four, cov + x, 4);
        if (four == 0) continue;
        auto* out = reinterpret_cast<__m128i*>(row + x);
        if (four == 0xffffffffu) {
            _mm_storeu_si128(out, _mm_packus_epi16(colour, colour));
            continue;
        }
        // Each pixel's coverage in its four channel lanes.
        __m128i a = _mm_cvtsi32_si128(static_cast<int>(four));
        // Two unpacks turn the bytes a0 a1 a2 a3 into four copies of each, one for each channel of
        // its pixel.
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);
        const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
        const __m128i d = _mm_loadu_si128(out);
        const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        // The xor with 255 gives 255 - a. Colour 200 at coverage 128 over 100 becomes 100 + 50 =
        // 150.
        const __m128i lo = _mm_adds_epu16(mul_un8x8(colour, alo), mul_un8x8(dlo, _mm_xor_si128(alo, ones)));
        const __m128i hi = _mm_adds_epu16(mul_un8x8(colour, ahi), mul_un8x8(dhi, _mm_xor_si128(ahi, ones)));
        _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
    }
    const std::uint32_t cr = static_cast<std::uint32_t>(_mm_extract_epi16(colour, 2));
    const std::uint32_t cg = static_cast<std::uint32_t>(_mm_extract_epi16(colour, 1));
    const std::uint32_t cb = static_cast<std::uint32_t>(_mm_extract_epi16(colour, 0));
    const BlendState none{};
    // The last n % 4 pixels, one by one.
    for (; x < n; ++x) {
        const std::uint32_t a = cov[x];
        if (a != 0) blend_pixel(row[x], mul_un8(cr, a), mul_un8(cg, a), mul_un8(cb, a), a, none);
    }
}

void blit_glyph(const Glyph& glyph, int gx, int gy, ColourValue colour) {
    if (glyph.coverage.empty()) return;
    // From here gy is the screen row of the first coverage row, not the top of the line.
    gy += glyph.top;
    int x1 = std::max(gx, 0), y1 = std::max(gy, 0);
    int x2 = std::min(gx + glyph.w, width), y2 = std::min(gy + glyph.h, height);
    if (x1 >= x2 || y1 >= y2) return;
    const BlendState& state = blend();
    std::uint32_t cr = (colour >> 16) & 0xff, cg = (colour >> 8) & 0xff, cb = colour & 0xff;
    std::uint32_t* pixels = back_pixels();
    if (state.mode == Blend::None) {
        // The colour in both pixels' lanes, as 16-bit b, g, r, 0.
        const __m128i lanes = _mm_set_epi16(0, static_cast<short>(cr), static_cast<short>(cg), static_cast<short>(cb),
                                            0, static_cast<short>(cr), static_cast<short>(cg), static_cast<short>(cb));
        for (int y = y1; y < y2; ++y) {
            const std::uint8_t* cov = glyph.coverage.data() + static_cast<std::size_t>(y - gy) * glyph.w + (x1 - gx);
            cover_row(pixels + y * width + x1, cov, x2 - x1, lanes);
        }
        return;
    }
    for (int y = y1; y < y2; ++y) {
        // Shifted by gx so that cov[x] takes a screen column; x starts at x1, which is never below
        // gx.
        const std::uint8_t* cov = glyph.coverage.data() + static_cast<std::size_t>(y - gy) * glyph.w - gx;
        std::uint32_t* row = pixels + y * width;
        for (int x = x1; x < x2; ++x) {
            std::uint32_t a = cov[x];
            if (a == 0) continue;
            blend_pixel(row[x], mul_un8(cr, a), mul_un8(cg, a), mul_un8(cb, a), a, state);
        }
    }
}

void draw_line(Font& font, int x, int y, const char* text, ColourValue colour) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int pen = x;
    while (*p != 0) {
        std::uint32_t ch = next_code_point(p);
        const Glyph& glyph = glyph_of(font, ch);
        // Past the right edge nothing is blitted, but the rest of the string is still decoded and
        // its glyphs cached.
        if (pen < width) blit_glyph(glyph, pen + glyph.left, y, colour);
        pen += glyph.advance;
    }
}

int draw_text(Font* font, int x, int y, const char* text, ColourValue colour, ColourValue edge) {
    if (!running() || font == nullptr || text == nullptr) return -1;
    // An edge of 0 means no edge. The edge is the text drawn at the eight neighbouring offsets,
    // and the text itself comes last so that it lies on top.
    if (edge != 0) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0) draw_line(*font, x + dx, y + dy, text, edge);
    }
    draw_line(*font, x, y, text, colour);
    return 0;
}

}  // namespace

bool start_text() {
    if (!ttf_started) {
        if (TTF_Init() != 0) {
            set_error(std::string("SDL_ttf: ") + TTF_GetError());
            return false;
        }
        // Stays set if a later step fails, so another start does not initialise again and
        // stop_text still quits.
        ttf_started = true;
    }
    // Without a face every line of text would silently be missing: the library does not start.
    std::string reason;
    if (!choose_face(reason)) {
        set_error(reason);
        return false;
    }
    default_font = open_font(default_size, false);
    if (!default_font) return false;
    fonts.reserve(max_fonts);
    return true;
}

void stop_text() {
    // Each ~Font calls TTF_CloseFont, which needs SDL_ttf still running.
    fonts.clear();
    default_font.reset();
    if (ttf_started) {
        TTF_Quit();
        ttf_started = false;
    }
}

}  // namespace gamelib::detail

using namespace gamelib::detail;

// The name and the other unnamed arguments are ignored: size and italic alone shape the font. A
// size of zero or less gives the default of 16.
FontHandle make_font(const char*, int size, int, int, int, int, int italic, int, int) {
    if (!running()) return -1;
    if (fonts.size() >= static_cast<std::size_t>(max_fonts)) {
        set_error("make_font: no more than 40 fonts");
        return -1;
    }
    auto font = open_font(size > 0 ? size : default_size, italic != 0);
    if (!font) return -1;
    fonts.push_back(std::move(font));
    return static_cast<FontHandle>(fonts.size()) - 1;
}

int print_text(int x, int y, const char* text, ColourValue colour, ColourValue edge_colour) {
    return draw_text(default_font.get(), x, y, text, colour, edge_colour);
}

int print_formatted_text(int x, int y, ColourValue colour, const char* format, ...) {
    if (format == nullptr) return -1;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 bytes and still terminated. A cut inside a UTF-8 sequence
    // leaves its first bytes to be drawn as separate characters.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return draw_text(default_font.get(), x, y, buffer, colour, 0);
}

int print_text_with_font(int x, int y, const char* text, ColourValue colour, FontHandle font,
                         ColourValue edge_colour, int) {
    // Also turns away the -1 of a failed make_font.
    if (font < 0 || static_cast<std::size_t>(font) >= fonts.size()) return -1;
    return draw_text(fonts[static_cast<std::size_t>(font)].get(), x, y, text, colour, edge_colour);
}
