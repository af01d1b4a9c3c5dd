// The back buffer on a window of any size: the largest whole factor that fits, centred, so
// every game pixel is the same number of screen pixels; the rest stays black.
#pragma once

#include <cstdint>

namespace gamelib {

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    int factor = 1;
};

// Never below factor 1: a window smaller than the picture shows its middle.
PictureRect whole_factor_fit(int window_w, int window_h, int picture_w, int picture_h);

// Nearest-neighbour copy of a picture of 4-byte pixels into rect of a 4-byte-pixel target,
// clipped to the target. Pitches are in bytes.
void scale_whole(const std::uint32_t* picture, int picture_w, int picture_h, void* target,
                 int target_pitch, int target_w, int target_h, const PictureRect& rect);

}  // namespace gamelib
