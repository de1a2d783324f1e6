// Apart from the renderer: the X headers' macros (None, Window) clash with the game's names.
#include "engine/render/ServerWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <dlfcn.h>
#endif

namespace eng {

std::optional<std::pair<int, int>> ServerWindowSize(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    // From the Xlib SDL has loaded already; the game does not link it.
    using GetGeometry = int (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*,
                                unsigned*, unsigned*);
    static const GetGeometry get = [] {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return lib ? reinterpret_cast<GetGeometry>(dlsym(lib, "XGetGeometry")) : nullptr;
    }();
    Window root;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!get ||
        !get(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth))
        return std::nullopt;
    return std::pair<int, int>{int(w), int(h)};
#else
    (void)window;
    return std::nullopt;
#endif
}

}  // namespace eng
