// Whether frames handed to the GPU renderer would be drawn by the CPU anyway (llvmpipe and
// the like), where presenting through the window surface costs far less.
#pragma once

#include <SDL.h>

namespace gamelib {

// Before any GL context: an X server without DRI2 or DRI3 can only give software GL.
bool x11_offers_only_software_gl(SDL_Window* window);

// After the renderer is made: SDL's own software renderer, or GL that reports a software rasteriser.
bool renderer_is_software(SDL_Renderer* renderer);

}  // namespace gamelib
