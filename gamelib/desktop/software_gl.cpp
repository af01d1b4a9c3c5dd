#include "software_gl.h"

// The X11 part of SDL's window information, without linking Xlib: its functions are looked
// up in the library SDL has already loaded.
#define SDL_VIDEO_DRIVER_X11 1
#include <SDL_syswm.h>

#include <cstring>
#include <initializer_list>

namespace gamelib {

bool x11_offers_only_software_gl(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return false;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
    bool software = false;
    if (query) {
        int opcode = 0, event = 0, error = 0;
        software = !query(info.info.x11.display, "DRI3", &opcode, &event, &error) &&
                   !query(info.info.x11.display, "DRI2", &opcode, &event, &error);
    }
    SDL_UnloadObject(xlib);
    return software;
}

bool renderer_is_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if (!(info.flags & SDL_RENDERER_ACCELERATED) || std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current on this thread once it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int gl_renderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

}  // namespace gamelib
