// Pictures: BMP files decoded by SDL, converted once into the two pixman forms the drawing
// calls use (keyed with black transparent, and plain).
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "file_checks.h"
#include "gamelib.h"
#include "internal.h"

namespace gamelib::detail {

namespace {

// Turns BMP files into pictures kept in one list, where a picture's index is its handle.
// decode_bmp yields packed 0x00RRGGBB pixels, make_image derives the keyed and plain copies, runs
// and pixman views from them, and add_image appends the result. find_image leads from a handle
// back to the picture. The list only grows until free_all_images empties it; handles then start
// again at 0, so an old handle may name a different picture.
std::vector<std::unique_ptr<Image>> images;

// Builds an image from w x h pixels of 0x??RRGGBB, `stride` pixels apart.
std::unique_ptr<Image> make_image(const std::uint32_t* rgb, int w, int h, int stride) {
    auto image = std::make_unique<Image>();
    image->w = w;
    image->h = h;
    std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    image->keyed.resize(count);
    image->plain.resize(count);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The top byte is dropped first, so that the black test below looks at colour alone.
            std::uint32_t c = rgb[y * stride + x] & 0xffffffu;
            std::size_t i = static_cast<std::size_t>(y) * w + x;
            image->plain[i] = 0xff000000u | c;
            // Only exact black turns transparent: 0x000000 is stored as 0, while 0x000001 becomes
            // 0xff000001. With alpha either 0 or 255, the values are premultiplied as they stand.
            image->keyed[i] = c == 0 ? 0u : 0xff000000u | c;
        }
    }
    find_runs(image->keyed.data(), w, h, image->keyed_starts, image->keyed_runs);
    // Copies a picture with each coordinate clamped to the edge, one pixel beyond it on all sides:
    // a row a b becomes a a b b, and the first and last rows are doubled the same way.
    auto pad = [&](const std::vector<std::uint32_t>& px, std::vector<std::uint32_t>& out) {
        int pw = w + 2;
        out.resize(static_cast<std::size_t>(pw) * static_cast<std::size_t>(h + 2));
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x)
                out[static_cast<std::size_t>(y + 1) * pw + (x + 1)] =
                    px[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    pad(image->keyed, image->keyed_padded);
    pad(image->plain, image->plain_padded);
    auto wrap = [&](std::vector<std::uint32_t>& px, pixman_format_code_t format) {
        // pixman draws from the vector's own memory instead of copying it, so keyed and plain must
        // not be resized once wrapped. The last argument is the row length in bytes.
        return pixman_image_create_bits(format, w, h, px.data(), w * 4);
    };
    image->keyed_image = wrap(image->keyed, PIXMAN_a8r8g8b8);
    image->plain_image = wrap(image->plain, PIXMAN_x8r8g8b8);
    image->keyed_scaled = wrap(image->keyed, PIXMAN_a8r8g8b8);
    image->plain_scaled = wrap(image->plain, PIXMAN_x8r8g8b8);
    // Returning here destroys the half-built image, whose destructor releases the views that were
    // created.
    if (!image->keyed_image || !image->plain_image || !image->keyed_scaled || !image->plain_scaled)
        return nullptr;
    // Scaled drawing samples the edge pixels beyond the border instead of fading to nothing.
    pixman_image_set_repeat(image->keyed_scaled, PIXMAN_REPEAT_PAD);
    pixman_image_set_repeat(image->plain_scaled, PIXMAN_REPEAT_PAD);
    // pixman allocates a picture's transform when the first one is set: do it now, not in a frame.
    pixman_transform_t half;
    // A pixman transform leads from destination to source, so a factor of 2 means half size. An
    // identity matrix would not serve, as pixman stores none for it.
    pixman_transform_init_scale(&half, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
    pixman_image_set_transform(image->keyed_scaled, &half);
    pixman_image_set_transform(image->plain_scaled, &half);
    return image;
}

// Decodes a BMP into 0x00RRGGBB pixels; false with the reason set.
bool decode_bmp(const char* path, std::vector<std::uint32_t>& rgb, int& w, int& h) {
    std::vector<std::uint8_t> bytes;
    if (!read_game_file(path, bytes)) return false;
    std::string reason;
    if (!check_bmp_header(bytes, reason)) {
        set_error(std::string(path) + ": " + reason);
        return false;
    }
    // SDL reads straight from bytes, which therefore has to outlive the load.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL close rw itself, whether or not the load succeeds.
    SDL_Surface* loaded = rw != nullptr ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (loaded == nullptr) {
        set_error(std::string(path) + ": " + SDL_GetError());
        return false;
    }
    // Brings every BMP depth to one 32-bit layout. The result is a separate surface, so the loaded
    // one can go before the result is checked.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) {
        set_error(std::string(path) + ": " + SDL_GetError());
        return false;
    }
    w = converted->w;
    h = converted->h;
    rgb.resize(static_cast<std::size_t>(w) * h);
    SDL_LockSurface(converted);
    for (int y = 0; y < h; ++y) {
        // pitch counts bytes and may be larger than w * 4, so each row is located by bytes; the
        // copy in rgb has no such gaps.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(converted->pixels) +
                                                                 static_cast<std::size_t>(y) * converted->pitch);
        for (int x = 0; x < w; ++x) rgb[static_cast<std::size_t>(y) * w + x] = row[x] & 0xffffffu;
    }
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    if (w <= 0 || h <= 0) {
        set_error(std::string(path) + ": empty picture");
        return false;
    }
    return true;
}

int add_image(std::unique_ptr<Image> image) {
    images.push_back(std::move(image));
    return static_cast<int>(images.size()) - 1;
}

}  // namespace

// Gives nullptr for a handle out of range, including the -1 of a failed load. The pointer stays
// good while more pictures are added, since the list moves only the unique_ptrs, but not past
// free_all_images.
const Image* find_image(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= images.size()) return nullptr;
    return images[static_cast<std::size_t>(handle)].get();
}

// What the drawing calls derived from the pictures is dropped while those still exist. Nothing of
// it may survive, because the next load hands out the same handles again.
void free_all_images() {
    forget_scaled_images();
    forget_ready_textures();
    images.clear();
}

}  // namespace gamelib::detail

using namespace gamelib::detail;

int delete_all_images(int) {
    free_all_images();
    return 0;
}

// Adds to the list only after everything has succeeded, so a failure returns -1 and uses up no
// handle.
ImageHandle load_image_file(const char* path, int) {
    if (!running()) return -1;
    std::vector<std::uint32_t> rgb;
    int w = 0, h = 0;
    if (!decode_bmp(path, rgb, w, h)) return -1;
    auto image = make_image(rgb.data(), w, h, w);
    if (!image) {
        set_error(std::string(path) + ": out of memory");
        return -1;
    }
    return add_image(std::move(image));
}

int load_image_frames(const char* path, int count, int across, int down, int width, int height,
                      ImageHandle* handles, int) {
    if (!running()) return -1;
    if (handles == nullptr || count <= 0 || across <= 0 || down <= 0 || width <= 0 || height <= 0 ||
        count > across * down) {
        set_error("load_image_frames: bad frame layout");
        return -1;
    }
    std::vector<std::uint32_t> rgb;
    int w = 0, h = 0;
    if (!decode_bmp(path, rgb, w, h)) return -1;
    // Multiplied as long long because across * width could overflow an int.
    if (static_cast<long long>(across) * width > w || static_cast<long long>(down) * height > h) {
        set_error(std::string(path) + ": picture too small for its frames");
        return -1;
    }
    // Frames wait here until all are built; a failure midway leaves both the list and the caller's
    // handles untouched.
    std::vector<std::unique_ptr<Image>> frames;
    for (int i = 0; i < count; ++i) {
        // Frames are numbered along each row, then down: with 4 across and 16 x 16 frames, frame 6
        // is column 2 of row 1, at (32, 16).
        int fx = (i % across) * width;
        int fy = (i / across) * height;
        // The stride is the whole picture's width w, not the frame's, so that each step down lands
        // in the same frame.
        auto frame = make_image(rgb.data() + static_cast<std::size_t>(fy) * w + fx, width, height, w);
        if (!frame) {
            set_error(std::string(path) + ": out of memory");
            return -1;
        }
        frames.push_back(std::move(frame));
    }
    for (int i = 0; i < count; ++i) handles[i] = add_image(std::move(frames[static_cast<std::size_t>(i)]));
    return 0;
}

// Either pointer may be null when only one size is wanted. An unknown handle returns -1 and writes
// nothing.
int get_image_size(ImageHandle handle, int* width, int* height) {
    const Image* image = find_image(handle);
    if (image == nullptr) return -1;
    if (width != nullptr) *width = image->w;
    if (height != nullptr) *height = image->h;
    return 0;
}
