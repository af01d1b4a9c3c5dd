/*
 * Places a picture in a window and paints it there. whole_factor_fit chooses the factor and the
 * centred rectangle, and scale_whole writes only inside that rectangle, so the borders are left to
 * the caller.
 */
#include "picture_scale.h"

#include <algorithm>
#include <cstring>

namespace gamelib {

PictureRect whole_factor_fit(int window_w, int window_h, int picture_w, int picture_h) {
    PictureRect r;
    if (picture_w <= 0 || picture_h <= 0) return r;
    // Division rounds down and the tighter direction wins: 640x480 in 1920x1080 gives min(3, 2) =
    // 2, so 1280x960 at (320, 60).
    r.factor = std::max(1, std::min(window_w / picture_w, window_h / picture_h));
    r.w = picture_w * r.factor;
    r.h = picture_h * r.factor;
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

void scale_whole(const std::uint32_t* picture, int picture_w, int picture_h, void* target,
                 int target_pitch, int target_w, int target_h, const PictureRect& rect) {
    const int k = rect.factor;
    if (k < 1 || !picture || !target) return;
    // Clip in target pixels; the source column and row follow from the target's.
    const int x0 = std::max(rect.x, 0), x1 = std::min(rect.x + picture_w * k, target_w);
    const int y0 = std::max(rect.y, 0), y1 = std::min(rect.y + picture_h * k, target_h);
    if (x0 >= x1 || y0 >= y1) return;
    auto* base = static_cast<std::uint8_t*>(target);
    int y = y0;
    while (y < y1) {
        // y starts no higher than rect.y, so the difference is never negative and the division
        // rounds down.
        const int sy = (y - rect.y) / k;
        const std::uint32_t* src = picture + static_cast<long>(sy) * picture_w;
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<long>(y) * target_pitch);
        int x = x0;
        // Whole runs of k, then the clipped ends.
        int sx = (x - rect.x) / k;
        // A clipped left edge can start inside a run: with rect.x = -5 and k = 3, x = 0 falls in
        // column 1 with one pixel left.
        int run = k - (x - rect.x) % k;
        while (x < x1) {
            const int n = std::min(run, x1 - x);
            const std::uint32_t p = src[sx];
            for (int i = 0; i < n; ++i) row[x + i] = p;
            x += n;
            ++sx;
            run = k;
        }
        // The other rows of this source row are copies of the first.
        const int last = std::min(y1, rect.y + (sy + 1) * k);
        const auto bytes = static_cast<size_t>(x1 - x0) * 4;
        for (int copy = y + 1; copy < last; ++copy)
            std::memcpy(base + static_cast<long>(copy) * target_pitch + x0 * 4,
                        base + static_cast<long>(y) * target_pitch + x0 * 4, bytes);
        // last is always past y, so each pass finishes one source row.
        y = last;
    }
}

}  // namespace gamelib
