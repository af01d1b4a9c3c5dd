// The back buffer and the drawing calls that go into it: clearing, colours, rectangles, pixels,
// images unscaled and stretched, and the blend mode they all obey.
#include <emmintrin.h>
#include <immintrin.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>

#include "gamelib.h"
#include "headless.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

// x8r8g8b8: pixman may leave the unused top byte set; whoever hands pixels out clears it.
alignas(64) std::uint32_t pixels[width * height];
pixman_image_t* back = nullptr;
BlendState blend_state;
bool bilinear = false;
pixman_image_t* masks[256] = {};

// Clips [x1, x2) x [y1, y2) to the screen; false when nothing is left.
bool clip(int& x1, int& y1, int& x2, int& y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    return x1 < x2 && y1 < y2;
}

void fill_span(int x1, int x2, int y, std::uint32_t colour) {
    std::uint32_t* row = pixels + y * width;
    if (blend_state.mode == Blend::None) {
        std::fill(row + x1, row + x2, colour & 0xffffffu);
        return;
    }
    std::uint32_t s = static_cast<std::uint32_t>(blend_state.strength);
    std::uint32_t r = mul_un8((colour >> 16) & 0xff, s);
    std::uint32_t g = mul_un8((colour >> 8) & 0xff, s);
    std::uint32_t b = mul_un8(colour & 0xff, s);
    for (int x = x1; x < x2; ++x) row[x] = add_pixel(row[x], r, g, b);
}

void fill_box(int x1, int y1, int x2, int y2, std::uint32_t colour) {
    if (!clip(x1, y1, x2, y2)) return;
    for (int y = y1; y < y2; ++y) fill_span(x1, x2, y, colour);
}

// ---- unblended drawing without pixman ----
// Sprites are small: for them pixman's per-call set-up costs more than the pixels, so the
// unblended draws, which are nearly all of a frame's, are done here with the same arithmetic.

// Keyed pictures hold only alpha 0 (black) and 255, so drawing one copies its non-black pixels.
void copy_keyed_row(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i clear = _mm_cmpeq_epi32(s, zero);
        const int m = _mm_movemask_epi8(clear);
        if (m == 0xffff) continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (m != 0) {
            const __m128i d = _mm_loadu_si128(out);
            _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, s)));
        } else {
            _mm_storeu_si128(out, s);
        }
    }
    for (; i < n; ++i)
        if (src[i] != 0) dst[i] = src[i];
}

// x * y / 255 rounded, per 16-bit lane: the same rounding as mul_un8 (and pixman).
inline __m128i mul_un8x8(__m128i x, __m128i y) {
    const __m128i t = _mm_adds_epu16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

inline __m128i alpha_lanes(__m128i unpacked) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(unpacked, 0xff), 0xff);
}

// Premultiplied source OVER the row: dst = src + dst * (255 - alpha) / 255, saturating.
void over_row(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i ones = _mm_set1_epi16(0xff);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i a = _mm_and_si128(s, alpha);
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha));
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a, zero));
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (opaque == 0xffff) {
            _mm_storeu_si128(out, s);
            continue;
        }
        if (clear == 0xffff && _mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
        const __m128i d = _mm_loadu_si128(out);
        const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        const __m128i rlo = mul_un8x8(dlo, _mm_xor_si128(alpha_lanes(slo), ones));
        const __m128i rhi = mul_un8x8(dhi, _mm_xor_si128(alpha_lanes(shi), ones));
        _mm_storeu_si128(out, _mm_adds_epu8(s, _mm_packus_epi16(rlo, rhi)));
    }
    for (; i < n; ++i) {
        const std::uint32_t p = src[i];
        const std::uint32_t a = p >> 24;
        if (a == 255) dst[i] = p;
        else if (p != 0) dst[i] = over_pixel(dst[i], (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, a);
    }
}

// The same two rows eight pixels at a time, where the processor has AVX2.
bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

__attribute__((target("avx2"))) int copy_keyed_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i clear = _mm256_cmpeq_epi32(s, zero);
        const unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(clear));
        if (m == 0xffffffffu) continue;
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        // A blend rather than a masked store, which is slow on some processors.
        if (m != 0) _mm256_storeu_si256(out, _mm256_blendv_epi8(s, _mm256_loadu_si256(out), clear));
        else _mm256_storeu_si256(out, s);
    }
    return i;
}

__attribute__((target("avx2"))) int over_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i ones = _mm256_set1_epi16(0xff), round = _mm256_set1_epi16(0x80), spread = _mm256_set1_epi16(0x101);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i a = _mm256_and_si256(s, alpha);
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alpha))) == 0xffffffffu) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero))) == 0xffffffffu) continue;
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        const __m256i ilo = _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xff), 0xff), ones);
        const __m256i ihi = _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xff), 0xff), ones);
        // dst * (255 - alpha) / 255 rounded, as mul_un8.
        const __m256i rlo = _mm256_mulhi_epu16(
            _mm256_adds_epu16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), ilo), round), spread);
        const __m256i rhi = _mm256_mulhi_epu16(
            _mm256_adds_epu16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ihi), round), spread);
        _mm256_storeu_si256(out, _mm256_adds_epu8(s, _mm256_packus_epi16(rlo, rhi)));
    }
    return i;
}

enum class Rows { Copy, Keyed, Over };

// Draws w x h pixels (`stride` apart) with their top-left corner at (x, y), clipped to the screen.
void blit(const std::uint32_t* src, int stride, int x, int y, int w, int h, Rows rows) {
    int x1 = std::max(x, 0), y1 = std::max(y, 0);
    int x2 = std::min(x + w, width), y2 = std::min(y + h, height);
    if (x1 >= x2 || y1 >= y2) return;
    const int n = x2 - x1;
    const bool wide = n >= 8 && have_avx2();
    for (int row = y1; row < y2; ++row) {
        const std::uint32_t* from = src + static_cast<std::ptrdiff_t>(row - y) * stride + (x1 - x);
        std::uint32_t* to = pixels + row * width + x1;
        int done = 0;
        switch (rows) {
            case Rows::Copy: std::memcpy(to, from, static_cast<std::size_t>(n) * 4); break;
            case Rows::Keyed:
                if (wide) done = copy_keyed_row_avx2(to, from, n);
                copy_keyed_row(to + done, from + done, n - done);
                break;
            case Rows::Over:
                if (wide) done = over_row_avx2(to, from, n);
                over_row(to + done, from + done, n - done);
                break;
        }
    }
}

// ---- stretched pictures, scaled once ----
// A stretch depends only on the picture, the size and the filter, not on where it lands, so
// each one is made once through pixman (same filter, same sampling) and kept; drawing it is
// then an unscaled draw. Storage is fixed: nothing is allocated while drawing, and a stretch
// that does not fit is drawn through pixman directly as before.
constexpr int scaled_max_side = 256;
constexpr int scaled_slots = 1024;  // a power of two
constexpr std::size_t scaled_arena_pixels = std::size_t{1} << 20;

struct ScaledEntry {
    const Image* image;
    int w, h;
    bool keyed, bilinear;
    std::uint32_t offset;  // into scaled_arena; 0 = empty slot
};

ScaledEntry scaled_entries[scaled_slots];
std::uint32_t scaled_arena[scaled_arena_pixels];
std::size_t scaled_used = 1;  // offset 0 marks an empty slot
int scaled_count = 0;
std::uint32_t scaler_pixels[scaled_max_side * scaled_max_side];
pixman_image_t* scaler = nullptr;  // the scratch picture a stretch is made in

void forget_scaled() {
    std::memset(scaled_entries, 0, sizeof scaled_entries);
    scaled_used = 1;
    scaled_count = 0;
}

void set_stretch(pixman_image_t* source, const Image& image, int w, int h) {
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_int_to_fixed(image.w) / w, pixman_int_to_fixed(image.h) / h);
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The stretched pixels (premultiplied, w x h), or nullptr when the stretch is not kept.
const std::uint32_t* scaled_pixels(const Image& image, int w, int h, bool keyed) {
    if (w > scaled_max_side || h > scaled_max_side || scaler == nullptr) return nullptr;
    std::size_t hash = reinterpret_cast<std::uintptr_t>(&image) / alignof(Image);
    hash = hash * 31 + static_cast<std::size_t>(w) * 977 + static_cast<std::size_t>(h) * 131 + (keyed ? 7 : 0) +
           (bilinear ? 3 : 0);
    for (int probe = 0; probe < scaled_slots; ++probe) {
        ScaledEntry& e = scaled_entries[(hash + static_cast<std::size_t>(probe)) & (scaled_slots - 1)];
        if (e.offset == 0) {
            const auto size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
            if (scaled_count >= scaled_slots / 2 || scaled_used + size > scaled_arena_pixels) return nullptr;
            pixman_image_t* source = keyed ? image.keyed_scaled : image.plain_scaled;
            set_stretch(source, image, w, h);
            pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, scaler, 0, 0, 0, 0, 0, 0, w, h);
            std::uint32_t* out = scaled_arena + scaled_used;
            for (int y = 0; y < h; ++y)
                std::memcpy(out + static_cast<std::ptrdiff_t>(y) * w, scaler_pixels + y * scaled_max_side,
                            static_cast<std::size_t>(w) * 4);
            if (!keyed)
                for (std::size_t i = 0; i < size; ++i) out[i] |= 0xff000000u;  // plain pictures are opaque
            e = ScaledEntry{&image, w, h, keyed, bilinear, static_cast<std::uint32_t>(scaled_used)};
            scaled_used += size;
            ++scaled_count;
            return out;
        }
        if (e.image == &image && e.w == w && e.h == h && e.keyed == keyed && e.bilinear == bilinear)
            return scaled_arena + e.offset;
    }
    return nullptr;
}

}  // namespace

void forget_scaled_images() { forget_scaled(); }

bool start_drawing() {
    std::memset(pixels, 0, sizeof pixels);
    back = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pixels, width * 4);
    scaler = pixman_image_create_bits(PIXMAN_a8r8g8b8, scaled_max_side, scaled_max_side, scaler_pixels,
                                      scaled_max_side * 4);
    forget_scaled();
    blend_state = {};
    // Every strength's mask made now, so that a fading draw never allocates.
    for (int strength = 0; strength < 255; ++strength) strength_mask(strength);
    return back != nullptr && scaler != nullptr;
}

void stop_drawing() {
    for (pixman_image_t*& mask : masks) {
        if (mask != nullptr) pixman_image_unref(mask);
        mask = nullptr;
    }
    if (back != nullptr) pixman_image_unref(back);
    back = nullptr;
    if (scaler != nullptr) pixman_image_unref(scaler);
    scaler = nullptr;
    forget_scaled();
    blend_state = {};
}

std::uint32_t* back_pixels() { return pixels; }
pixman_image_t* back_image() { return back; }
const BlendState& blend() { return blend_state; }
bool bilinear_filter() { return bilinear; }

pixman_image_t* strength_mask(int strength) {
    if (strength >= 255) return nullptr;
    if (strength < 0) strength = 0;
    if (masks[strength] == nullptr) {
        pixman_color_t colour{0, 0, 0, static_cast<std::uint16_t>(strength * 257)};
        masks[strength] = pixman_image_create_solid_fill(&colour);
    }
    return masks[strength];
}

}  // namespace gamelib::detail

using namespace gamelib::detail;

int set_texture_filter(int mode) {
    bilinear = mode == 1;
    return 0;
}

int set_blend_mode(int mode, int strength) {
    blend_state.mode = mode == 2 ? Blend::Add : Blend::None;
    blend_state.strength = std::clamp(strength, 0, 255);
    if (blend_state.mode == Blend::Add) strength_mask(blend_state.strength);  // warm the cache now
    return 0;
}

int clear_draw_target() {
    if (!running()) return -1;
    std::memset(pixels, 0, sizeof pixels);
    return 0;
}

ColourValue make_color(int red, int green, int blue) {
    auto channel = [](int v) { return static_cast<ColourValue>(std::clamp(v, 0, 255)); };
    return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

int draw_rectangle(int x1, int y1, int x2, int y2, ColourValue colour, int fill) {
    if (!running()) return -1;
    if (x1 >= x2 || y1 >= y2) return 0;
    if (fill != 0) {
        fill_box(x1, y1, x2, y2, colour);
        return 0;
    }
    // Outline one pixel wide; every pixel once, so that additive outlines have even corners.
    fill_box(x1, y1, x2, y1 + 1, colour);
    if (y2 - 1 > y1) fill_box(x1, y2 - 1, x2, y2, colour);
    fill_box(x1, y1 + 1, x1 + 1, y2 - 1, colour);
    if (x2 - 1 > x1) fill_box(x2 - 1, y1 + 1, x2, y2 - 1, colour);
    return 0;
}

int plot_pixel(int x, int y, ColourValue colour) {
    if (!running()) return -1;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    fill_span(x, x + 1, y, colour);
    return 0;
}

namespace {

// pixman clips to the destination itself; this only keeps coordinates far away from overflow.
bool visible(int x, int y, int w, int h) {
    return w > 0 && h > 0 && x < width && y < height && x > -w && y > -h;
}

void composite(pixman_image_t* source, bool keyed, int x, int y, int w, int h) {
    const BlendState& state = blend_state;
    pixman_op_t op = state.mode == Blend::Add ? PIXMAN_OP_ADD : keyed ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    pixman_image_t* mask = state.mode == Blend::Add ? strength_mask(state.strength) : nullptr;
    pixman_image_composite32(op, source, mask, back, 0, 0, 0, 0, x, y, w, h);
}

}  // namespace

int draw_image(int x, int y, ImageHandle handle, int transparent) {
    if (!running()) return -1;
    const Image* image = find_image(handle);
    if (image == nullptr) return -1;
    if (!visible(x, y, image->w, image->h)) return 0;
    bool keyed = transparent != 0;
    if (blend_state.mode == Blend::None) {
        blit(keyed ? image->keyed.data() : image->plain.data(), image->w, x, y, image->w, image->h,
             keyed ? Rows::Keyed : Rows::Copy);
        return 0;
    }
    composite(keyed ? image->keyed_image : image->plain_image, keyed, x, y, image->w, image->h);
    return 0;
}

int draw_image_stretched(int x1, int y1, int x2, int y2, ImageHandle handle, int transparent) {
    if (!running()) return -1;
    const Image* image = find_image(handle);
    if (image == nullptr) return -1;
    int w = x2 - x1;
    int h = y2 - y1;
    if (w <= 0 || h <= 0) return 0;
    if (w == image->w && h == image->h) return draw_image(x1, y1, handle, transparent);
    if (!visible(x1, y1, w, h)) return 0;
    bool keyed = transparent != 0;
    if (blend_state.mode == Blend::None) {
        if (const std::uint32_t* scaled = scaled_pixels(*image, w, h, keyed)) {
            blit(scaled, w, x1, y1, w, h, keyed ? Rows::Over : Rows::Copy);
            return 0;
        }
    }
    pixman_image_t* source = keyed ? image->keyed_scaled : image->plain_scaled;
    set_stretch(source, *image, w, h);
    // Only the destination window is drawn, so clip it here rather than through the source.
    int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    cx1 = std::max(cx1, 0);
    cy1 = std::max(cy1, 0);
    cx2 = std::min(cx2, width);
    cy2 = std::min(cy2, height);
    const BlendState& state = blend_state;
    pixman_op_t op = state.mode == Blend::Add ? PIXMAN_OP_ADD : keyed ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    pixman_image_t* mask = state.mode == Blend::Add ? strength_mask(state.strength) : nullptr;
    pixman_image_composite32(op, source, mask, back, cx1 - x1, cy1 - y1, 0, 0, cx1, cy1, cx2 - cx1, cy2 - cy1);
    return 0;
}

namespace headless {

const std::uint32_t* back_buffer() {
    for (std::uint32_t& p : gamelib::detail::pixels) p &= 0xffffffu;
    return gamelib::detail::pixels;
}

std::uint32_t pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return gamelib::detail::pixels[y * width + x] & 0xffffffu;
}

}  // namespace headless
