// Textured triangles through the default 3D view.
#include "gamelib.h"
#include "internal.h"

int draw_textured_triangles(const TexturedVertex*, int, ImageHandle, int) {
    return gamelib::detail::running() ? 0 : -1;
}
