/*
 * Finds out what kind of display and renderer SDL ended up with, and blackens an X11 window's
 * background. The X11 functions look Xlib's entry points up at run time through a short-lived Xlib
 * object, and return false when the driver is not X11 or an entry point is missing. The renderer
 * check goes through SDL and GL instead, so it is not tied to X11.
 */
#include "display_probe.h"

// The X11 part of SDL's window information, without linking Xlib.
#define SDL_VIDEO_DRIVER_X11 1
#include <SDL_syswm.h>

#include <cstring>
#include <initializer_list>

namespace gamelib {

namespace {

// Xlib's functions, from the library SDL has already loaded.
struct Xlib {
    void* library = SDL_LoadObject("libX11.so.6");
    ~Xlib() {
        // Balances the load above; pointers obtained from get are used only while this object
        // lives.
        if (library) SDL_UnloadObject(library);
    }
    // The cast hides any mismatch, so F has to repeat the Xlib function's exact signature. Null
    // means that the library or the name was not found.
    template <typename F>
    F get(const char* name) const {
        return library ? reinterpret_cast<F>(SDL_LoadFunction(library, name)) : nullptr;
    }
};

}  // namespace

// Needs SDL's video started, since the driver name is null before that, but no window: it opens a
// display connection of its own.
bool x11_without_window_manager() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    const Xlib xlib;
    auto open_display = xlib.get<Display* (*)(const char*)>("XOpenDisplay");
    auto close_display = xlib.get<int (*)(Display*)>("XCloseDisplay");
    auto intern_atom = xlib.get<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
    auto get_property = xlib.get<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                         unsigned long*, unsigned long*, unsigned char**)>("XGetWindowProperty");
    auto x_free = xlib.get<int (*)(void*)>("XFree");
    // Checked before connecting, so that no early return leaves the connection open.
    if (!open_display || !close_display || !intern_atom || !get_property || !x_free) return false;
    Display* display = open_display(nullptr);
    if (!display) return false;
    bool none = true;
    // Only if it exists: a display that never had a window manager has no such atom.
    const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // Without the atom no client can have set the property, so the answer stays true.
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* value = nullptr;
        // A missing property also returns Success, with no items, hence the second test. One unit
        // is enough because only its presence matters, not its value.
        if (get_property(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                         &format, &items, &left, &value) == Success &&
            items > 0)
            none = false;
        if (value) x_free(value);
    }
    close_display(display);
    return none;
}

bool x11_offers_only_software_gl(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads this version to know the struct's layout, so it must be filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const Xlib xlib;
    auto query = xlib.get<int (*)(Display*, const char*, int*, int*, int*)>("XQueryExtension");
    if (!query) return false;
    int opcode = 0, event = 0, error = 0;
    // Either extension is enough for a false answer. The connection belongs to SDL and is not
    // closed here.
    return !query(info.info.x11.display, "DRI3", &opcode, &event, &error) &&
           !query(info.info.x11.display, "DRI2", &opcode, &event, &error);
}

bool x11_black_background(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const Xlib xlib;
    auto set_background = xlib.get<int (*)(Display*, Window, unsigned long)>("XSetWindowBackground");
    auto clear = xlib.get<int (*)(Display*, Window)>("XClearWindow");
    auto flush = xlib.get<int (*)(Display*)>("XFlush");
    if (!set_background || !clear || !flush) return false;
    Display* display = info.info.x11.display;
    set_background(display, info.info.x11.window, BlackPixel(display, DefaultScreen(display)));
    // Setting the background does not repaint what is already shown; the clear does, and the flush
    // sends both requests without waiting for later traffic.
    clear(display, info.info.x11.window);
    flush(display);
    return true;
}

bool renderer_is_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // A renderer that cannot be queried counts as software.
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if (!(info.flags & SDL_RENDERER_ACCELERATED) || std::strcmp(info.name, "software") == 0) return true;
    // The prefix also matches SDL's GLES renderers; other accelerated backends are taken as
    // hardware without asking further.
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current on this thread once it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int gl_renderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    if (!name) return false;
    // Searched for as substrings, because drivers surround these names with version details.
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

}  // namespace gamelib
