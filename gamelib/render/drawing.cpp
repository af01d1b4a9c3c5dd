// The back buffer and the drawing calls that go into it: clearing, colours, rectangles, pixels,
// images unscaled and stretched, and the blend mode they all obey.
#include <pixman.h>

#include <algorithm>
#include <cstring>

#include "gamelib.h"
#include "headless.h"
#include "internal.h"
#include "rows.h"
#include "stretches.h"

namespace gamelib::detail {

namespace {

// x8r8g8b8: pixman may leave the unused top byte set; whoever hands pixels out clears it.
alignas(64) std::uint32_t pixels[width * height];
// Wraps pixels without copying them, so pixman's composites and the direct writes of fill_span,
// draw_runs and copy_rows land in the same memory.
pixman_image_t* back = nullptr;
BlendState blend_state;
bool bilinear = false;
// Indexed by strength; slot 255 stays null, since full strength is drawn without a mask.
pixman_image_t* masks[256] = {};

// Clips [x1, x2) x [y1, y2) to the screen; false when nothing is left.
bool clip(int& x1, int& y1, int& x2, int& y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    return x1 < x2 && y1 < y2;
}

// Writes [x1, x2) of one row with no bounds check, so callers clip first. Unblended, it drops the
// colour's top byte and ignores the strength.
void fill_span(int x1, int x2, int y, std::uint32_t colour) {
    std::uint32_t* row = pixels + y * width;
    if (blend_state.mode == Blend::None) {
        std::fill(row + x1, row + x2, colour & 0xffffffu);
        return;
    }
    std::uint32_t s = static_cast<std::uint32_t>(blend_state.strength);
    // The colour is the same along the whole span, so it is scaled once: red 200 at strength 128
    // becomes 200 * 128 / 255, rounded to 100.
    std::uint32_t r = mul_un8((colour >> 16) & 0xff, s);
    std::uint32_t g = mul_un8((colour >> 8) & 0xff, s);
    std::uint32_t b = mul_un8(colour & 0xff, s);
    for (int x = x1; x < x2; ++x) row[x] = add_pixel(row[x], r, g, b);
}

void fill_box(int x1, int y1, int x2, int y2, std::uint32_t colour) {
    if (!clip(x1, y1, x2, y2)) return;
    for (int y = y1; y < y2; ++y) fill_span(x1, x2, y, colour);
}

}  // namespace

bool start_drawing() {
    std::memset(pixels, 0, sizeof pixels);
    back = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pixels, width * 4);
    blend_state = {};
    // Every strength's mask made now, so that a fading draw never allocates.
    for (int strength = 0; strength < 255; ++strength) strength_mask(strength);
    return start_stretches() && back != nullptr;
}

void stop_drawing() {
    // Each pointer is nulled after its unref, so a second stop does no harm and strength_mask can
    // make the masks again after a restart.
    for (pixman_image_t*& mask : masks) {
        if (mask != nullptr) pixman_image_unref(mask);
        mask = nullptr;
    }
    if (back != nullptr) pixman_image_unref(back);
    back = nullptr;
    stop_stretches();
    blend_state = {};
}

std::uint32_t* back_pixels() { return pixels; }
pixman_image_t* back_image() { return back; }
const BlendState& blend() { return blend_state; }
bool bilinear_filter() { return bilinear; }

// Null means no mask, which pixman takes as full strength. The cache owns the masks: callers must
// not unref what they get.
pixman_image_t* strength_mask(int strength) {
    if (strength >= 255) return nullptr;
    if (strength < 0) strength = 0;
    if (masks[strength] == nullptr) {
        // pixman colours have 16 bits a channel; times 257 repeats the byte, so 128 becomes
        // 0x8080.
        pixman_color_t colour{0, 0, 0, static_cast<std::uint16_t>(strength * 257)};
        masks[strength] = pixman_image_create_solid_fill(&colour);
    }
    return masks[strength];
}

}  // namespace gamelib::detail

using namespace gamelib::detail;

// Mode 1 is bilinear, any other value nearest. Kept stretches remember their filter, so switching
// needs no flush.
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
    // Clamping keeps a channel from spilling into its neighbour: (300, -5, 16) gives 0xff0010.
    auto channel = [](int v) { return static_cast<ColourValue>(std::clamp(v, 0, 255)); };
    return (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

int draw_rectangle(int x1, int y1, int x2, int y2, ColourValue colour, int fill) {
    if (!running()) return -1;
    // Right and bottom edges are exclusive; an empty or reversed box draws nothing and still
    // counts as success.
    if (x1 >= x2 || y1 >= y2) return 0;
    if (fill != 0) {
        fill_box(x1, y1, x2, y2, colour);
        return 0;
    }
    // Outline one pixel wide; every pixel once, so that additive outlines have even corners.
    fill_box(x1, y1, x2, y1 + 1, colour);
    // In a box one pixel high the bottom row is the top row, and an additive draw would brighten
    // it twice.
    if (y2 - 1 > y1) fill_box(x1, y2 - 1, x2, y2, colour);
    // The sides leave out the corner rows: (10, 10) to (13, 13) takes 3 pixels above, 3 below and
    // 1 on each side, 8 in all.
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
    // Adding needs no OVER for a keyed picture: its transparent pixels are 0 and add nothing.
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
        if (keyed)
            draw_runs(pixels, image->keyed.data(), image->w, image->keyed_starts.data(), image->keyed_runs.data(), x, y,
                      image->w, image->h);
        else
            copy_rows(pixels, image->plain.data(), image->w, x, y, image->w, image->h);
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
    Stretch kept;
    // Additive draws pass the kept stretches by. kept_stretch also refuses a side over 256 or a
    // stretch its arenas cannot hold, and pixman then scales straight onto the screen.
    if (blend_state.mode == Blend::None && kept_stretch(*image, w, h, keyed, bilinear, kept)) {
        if (keyed) draw_runs(pixels, kept.pixels, w, kept.starts, kept.runs, x1, y1, w, h);
        else copy_rows(pixels, kept.pixels, w, x1, y1, w, h);
        return 0;
    }
    pixman_image_t* source = keyed ? image->keyed_scaled : image->plain_scaled;
    // Transform and filter stay on the image after the call, so they are set again before each
    // composite.
    set_stretch(source, *image, w, h, bilinear);
    // Only the destination window is drawn, so clip it here rather than through the source.
    int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    cx1 = std::max(cx1, 0);
    cy1 = std::max(cy1, 0);
    cx2 = std::min(cx2, width);
    cy2 = std::min(cy2, height);
    const BlendState& state = blend_state;
    pixman_op_t op = state.mode == Blend::Add ? PIXMAN_OP_ADD : keyed ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    pixman_image_t* mask = state.mode == Blend::Add ? strength_mask(state.strength) : nullptr;
    // The source offset is in stretched pixels, as pixman applies the transform afterwards. A
    // picture 50 wide drawn from x1 = -10 to x2 = 90 starts at offset 10, about source column 5,
    // and covers 90 columns.
    pixman_image_composite32(op, source, mask, back, cx1 - x1, cy1 - y1, 0, 0, cx1, cy1, cx2 - cx1, cy2 - cy1);
    return 0;
}

namespace headless {

// Clears the top bytes in place and returns the live buffer, not a copy, so later draws show
// through the pointer.
const std::uint32_t* back_buffer() {
    for (std::uint32_t& p : gamelib::detail::pixels) p &= 0xffffffu;
    return gamelib::detail::pixels;
}

std::uint32_t pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return gamelib::detail::pixels[y * width + x] & 0xffffffu;
}

}  // namespace headless
