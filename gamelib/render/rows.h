// Rows of premultiplied pixels onto the back buffer, unblended: whole rows copied, and the runs
// of a picture's rows that hold something, so that transparency costs nothing.
#pragma once

#include <cstdint>

#include "internal.h"

namespace gamelib::detail {

// Premultiplied source OVER n pixels: dst = src + dst (255 - alpha) / 255, saturating.
void over_row(std::uint32_t* dst, const std::uint32_t* src, int n);
int over_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n);  // returns how many it did
// The non-black pixels of a keyed row copied, eight a turn; returns how many it did.
int keyed_row_avx2(std::uint32_t* dst, const std::uint32_t* src, int n);

// Draws the runs of a w x h picture (`stride` pixels apart) with its top-left corner at (x, y),
// clipped to the screen; row r's runs are runs[starts[r]] up to runs[starts[r + 1]].
void draw_runs(std::uint32_t* screen, const std::uint32_t* src, int stride, const std::uint32_t* starts,
               const PixelRun* runs, int x, int y, int w, int h);

// Copies w x h pixels (`stride` apart) to (x, y), clipped to the screen.
void copy_rows(std::uint32_t* screen, const std::uint32_t* src, int stride, int x, int y, int w, int h);

}  // namespace gamelib::detail
