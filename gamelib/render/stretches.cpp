// A stretch depends only on the picture, the size and the filter, not on where it lands, so
// each one is made once through pixman (same filter, same sampling) and kept; drawing it is
// then an unscaled draw. Storage is fixed: nothing is allocated while drawing, and a stretch
// that does not fit is drawn through pixman directly.
#include "stretches.h"

#include <cstring>

namespace gamelib::detail {

namespace {

constexpr int scaled_max_side = 256;
constexpr int scaled_slots = 1024;  // a power of two
constexpr std::size_t scaled_arena_pixels = std::size_t{1} << 20;
constexpr std::size_t starts_arena_size = std::size_t{1} << 17;
constexpr std::size_t runs_arena_size = std::size_t{1} << 18;

struct ScaledEntry {
    const Image* image;
    int w, h;
    bool keyed, bilinear;
    std::uint32_t offset;  // into scaled_arena; 0 = empty slot
    std::uint32_t starts;  // into starts_arena, keyed only
};

ScaledEntry scaled_entries[scaled_slots];
std::uint32_t scaled_arena[scaled_arena_pixels];
std::uint32_t starts_arena[starts_arena_size];
PixelRun runs_arena[runs_arena_size];
std::size_t scaled_used = 1;  // offset 0 marks an empty slot
std::size_t starts_used = 0;
std::size_t runs_used = 0;
int scaled_count = 0;
std::uint32_t scaler_pixels[scaled_max_side * scaled_max_side];
pixman_image_t* scaler = nullptr;  // the scratch picture a stretch is made in

Stretch stretch_of(const ScaledEntry& e) {
    return Stretch{scaled_arena + e.offset, e.keyed ? starts_arena + e.starts : nullptr, runs_arena};
}

// Makes the stretch into the arenas; false when it does not fit.
bool make(ScaledEntry& e, const Image& image, int w, int h, bool keyed, bool bilinear) {
    const auto size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (scaled_count >= scaled_slots / 2 || scaled_used + size > scaled_arena_pixels) return false;
    if (keyed && starts_used + static_cast<std::size_t>(h) + 1 > starts_arena_size) return false;
    pixman_image_t* source = keyed ? image.keyed_scaled : image.plain_scaled;
    set_stretch(source, image, w, h, bilinear);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, scaler, 0, 0, 0, 0, 0, 0, w, h);
    std::uint32_t* out = scaled_arena + scaled_used;
    for (int y = 0; y < h; ++y)
        std::memcpy(out + static_cast<std::ptrdiff_t>(y) * w, scaler_pixels + y * scaled_max_side,
                    static_cast<std::size_t>(w) * 4);
    std::uint32_t starts = 0;
    if (keyed) {
        const auto count = static_cast<std::size_t>(find_runs(out, w, h, nullptr, nullptr));
        if (runs_used + count > runs_arena_size) return false;
        std::uint32_t* row_starts = starts_arena + starts_used;
        find_runs(out, w, h, row_starts, runs_arena + runs_used);
        for (int y = 0; y <= h; ++y) row_starts[y] += static_cast<std::uint32_t>(runs_used);
        starts = static_cast<std::uint32_t>(starts_used);
        starts_used += static_cast<std::size_t>(h) + 1;
        runs_used += count;
    } else {
        for (std::size_t i = 0; i < size; ++i) out[i] |= 0xff000000u;  // plain pictures are opaque
    }
    e = ScaledEntry{&image, w, h, keyed, bilinear, static_cast<std::uint32_t>(scaled_used), starts};
    scaled_used += size;
    ++scaled_count;
    return true;
}

}  // namespace

void forget_scaled_images() {
    std::memset(scaled_entries, 0, sizeof scaled_entries);
    scaled_used = 1;
    starts_used = 0;
    runs_used = 0;
    scaled_count = 0;
}

bool start_stretches() {
    scaler = pixman_image_create_bits(PIXMAN_a8r8g8b8, scaled_max_side, scaled_max_side, scaler_pixels,
                                      scaled_max_side * 4);
    forget_scaled_images();
    return scaler != nullptr;
}

void stop_stretches() {
    if (scaler != nullptr) pixman_image_unref(scaler);
    scaler = nullptr;
    forget_scaled_images();
}

void set_stretch(pixman_image_t* source, const Image& image, int w, int h, bool bilinear) {
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_int_to_fixed(image.w) / w, pixman_int_to_fixed(image.h) / h);
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
}

bool kept_stretch(const Image& image, int w, int h, bool keyed, bool bilinear, Stretch& out) {
    if (w > scaled_max_side || h > scaled_max_side || scaler == nullptr) return false;
    std::size_t hash = reinterpret_cast<std::uintptr_t>(&image) / alignof(Image);
    hash = hash * 31 + static_cast<std::size_t>(w) * 977 + static_cast<std::size_t>(h) * 131 + (keyed ? 7 : 0) +
           (bilinear ? 3 : 0);
    for (int probe = 0; probe < scaled_slots; ++probe) {
        ScaledEntry& e = scaled_entries[(hash + static_cast<std::size_t>(probe)) & (scaled_slots - 1)];
        if (e.offset == 0) {
            if (!make(e, image, w, h, keyed, bilinear)) return false;
            out = stretch_of(e);
            return true;
        }
        if (e.image == &image && e.w == w && e.h == h && e.keyed == keyed && e.bilinear == bilinear) {
            out = stretch_of(e);
            return true;
        }
    }
    return false;
}

}  // namespace gamelib::detail
