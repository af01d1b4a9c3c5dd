// Stretched pictures, scaled once through pixman and kept, with the runs of the keyed ones.
#pragma once

#include <pixman.h>

#include <cstdint>

#include "internal.h"

namespace gamelib::detail {

struct Stretch {
    const std::uint32_t* pixels;  // premultiplied, w x h
    const std::uint32_t* starts;  // keyed: the runs of each row, as Image's
    const PixelRun* runs;
};

bool start_stretches();
void stop_stretches();

// The kept stretch of the picture to w x h, made now if it is new; false when it cannot be
// kept (too large, or the storage is full), and the caller draws through pixman instead.
bool kept_stretch(const Image& image, int w, int h, bool keyed, bool bilinear, Stretch& out);

// Sets the scale and filter that stretch the picture to w x h on one of its scaled views.
void set_stretch(pixman_image_t* source, const Image& image, int w, int h, bool bilinear);

}  // namespace gamelib::detail
