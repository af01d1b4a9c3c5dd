// What the library's source files share among themselves; never seen by the game.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device.h"

namespace gamelib::detail {

constexpr int width = 320;
constexpr int height = 240;

// The open device, or nullptr while the library is not running.
Device* device();
bool running();
void set_error(const std::string& reason);

// ---- files ----
// Reads a whole file, with the archive rule applied; false (and the reason set) on failure.
bool read_game_file(const char* path, std::vector<std::uint8_t>& bytes);
void reset_archive_extension();

// ---- drawing ----
bool start_drawing();
void stop_drawing();
std::uint32_t* back_pixels();
pixman_image_t* back_image();

enum class Blend { None, Add };
struct BlendState {
    Blend mode = Blend::None;
    int strength = 255;
};
const BlendState& blend();
bool bilinear_filter();
// A solid a8 mask of the given strength (0..255), or nullptr for 255; cached until shut-down.
pixman_image_t* strength_mask(int strength);

// Per-channel helpers on 0x00RRGGBB / premultiplied ARGB values.
inline std::uint32_t mul_un8(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = a * b + 0x80;
    return (t + (t >> 8)) >> 8;
}
// dst OVER premultiplied (r, g, b) with coverage a, all 0..255.
inline std::uint32_t over_pixel(std::uint32_t dst, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                std::uint32_t a) {
    std::uint32_t ia = 255 - a;
    std::uint32_t dr = r + mul_un8((dst >> 16) & 0xff, ia);
    std::uint32_t dg = g + mul_un8((dst >> 8) & 0xff, ia);
    std::uint32_t db = b + mul_un8(dst & 0xff, ia);
    if (dr > 255) dr = 255;
    if (dg > 255) dg = 255;
    if (db > 255) db = 255;
    return (dr << 16) | (dg << 8) | db;
}
// dst + (r, g, b), saturating per channel.
inline std::uint32_t add_pixel(std::uint32_t dst, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    std::uint32_t dr = ((dst >> 16) & 0xff) + r;
    std::uint32_t dg = ((dst >> 8) & 0xff) + g;
    std::uint32_t db = (dst & 0xff) + b;
    if (dr > 255) dr = 255;
    if (dg > 255) dg = 255;
    if (db > 255) db = 255;
    return (dr << 16) | (dg << 8) | db;
}
// Draws premultiplied (r, g, b) with coverage a at one pixel under the blend mode in force.
inline void blend_pixel(std::uint32_t& dst, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                        std::uint32_t a, const BlendState& state) {
    if (state.mode == Blend::Add) {
        std::uint32_t s = static_cast<std::uint32_t>(state.strength);
        dst = add_pixel(dst, mul_un8(r, s), mul_un8(g, s), mul_un8(b, s));
    } else if (a == 255) {
        dst = (r << 16) | (g << 8) | b;
    } else {
        dst = over_pixel(dst, r, g, b, a);
    }
}

// A stretch of a row worth drawing, [begin, end): wholly opaque pixels are copied; a run with
// transparent pixels among opaque ones copies only those; one with partly covered pixels is
// drawn OVER.
enum class RunKind : std::uint8_t { Copy, Keyed, Over };
struct PixelRun {
    int begin, end;
    RunKind kind;
};
// The runs of each row of a w x h premultiplied picture: row y's are runs[starts[y]] up to
// runs[starts[y + 1]].
void find_runs(const std::uint32_t* pixels, int w, int h, std::vector<std::uint32_t>& starts,
               std::vector<PixelRun>& runs);
// The same into storage the caller holds (h + 1 starts, room for every run), or with both
// nullptr only counting; returns how many runs there are.
int find_runs(const std::uint32_t* pixels, int w, int h, std::uint32_t* starts, PixelRun* runs);

// ---- images ----
struct Image {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> keyed;  // premultiplied a8r8g8b8, black at alpha 0
    std::vector<std::uint32_t> plain;  // x8r8g8b8, every pixel opaque
    // The runs of `keyed`, found once so that drawing skips what is transparent.
    std::vector<std::uint32_t> keyed_starts;
    std::vector<PixelRun> keyed_runs;
    // The same two with a one-pixel border repeating the edge, (w + 2) x (h + 2), so that the
    // triangle filler samples without per-pixel edge tests.
    std::vector<std::uint32_t> keyed_padded;
    std::vector<std::uint32_t> plain_padded;
    pixman_image_t* keyed_image = nullptr;
    pixman_image_t* plain_image = nullptr;
    // Separate views over the same pixels for scaled drawing, so that the unscaled images never
    // carry a transform (pixman frees and reallocates it when it toggles to identity and back).
    pixman_image_t* keyed_scaled = nullptr;
    pixman_image_t* plain_scaled = nullptr;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        for (pixman_image_t* p : {keyed_image, plain_image, keyed_scaled, plain_scaled})
            if (p != nullptr) pixman_image_unref(p);
    }
};
const Image* find_image(int handle);
void free_all_images();
// Drop the stretched copies and prepared textures kept by the drawing calls; called whenever
// images are freed.
void forget_scaled_images();
void forget_ready_textures();

// ---- text ----
bool start_text();
void stop_text();

// ---- sounds and music ----
void free_all_sounds();
void stop_music_for_shutdown();

// ---- random ----
void seed_random_at_start();
void forget_explicit_seed();

// ---- headless recording: no-ops unless the headless device is open ----
void note_sound(int sound, int play_type);
void note_music(const char* path);  // nullptr for halt_music

}  // namespace gamelib::detail
