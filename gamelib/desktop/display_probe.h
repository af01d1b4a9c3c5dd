// Questions for the display before choosing how to show frames: whether the GPU renderer
// would draw on the CPU anyway (llvmpipe and the like), where the window surface costs far
// less, and whether a window manager is there to make a window full screen; and the one
// thing set on an X11 window directly.
#pragma once

#include <SDL.h>

namespace gamelib {

// Before any GL context: an X server without DRI2 or DRI3 can only give software GL.
bool x11_offers_only_software_gl(SDL_Window* window);

// After the renderer is made: SDL's own software renderer, or GL that reports a software rasteriser.
bool renderer_is_software(SDL_Renderer* renderer);

// On X11, whether no EWMH window manager runs. SDL then waits in vain for one to grant full
// screen; a borderless window over the whole display is the same picture at once.
bool x11_without_window_manager();

// On X11, gives the window a black background that the server paints itself on every
// exposure, so the borders round the picture never travel as pixels. False elsewhere.
bool x11_black_background(SDL_Window* window);

}  // namespace gamelib
