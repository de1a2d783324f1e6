/*
 * Checks the bitmap, saves it through a borrowed SDL surface to a temporary file, then renames
 * that onto the target.
 */
#include "engine/render/Png.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>

namespace eng {

bool WritePng(const std::string& path, const Bitmap& bm, std::string* error) {
    // SDL will read height rows of width * 4 bytes straight from the vector, so a 2 x 3 bitmap
    // must hold exactly 24.
    if (bm.width <= 0 || bm.height <= 0 ||
        bm.rgba.size() != size_t(bm.width) * size_t(bm.height) * 4) {
        if (error) *error = "not a whole bitmap";
        return false;
    }
    // The surface points into bm's pixels without owning them, so freeing it leaves them alone.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bm.rgba.data()), bm.width,
                                           bm.height, 32, bm.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        if (error) *error = std::string("cannot make a surface (") + SDL_GetError() + ")";
        return false;
    }
    // Written beside the file and renamed over it, so no half-written picture is ever left.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    bool ok = IMG_SavePNG(s, tmp.c_str()) == 0;
    SDL_FreeSurface(s);
    if (!ok && error) *error = "cannot write " + tmp + " (" + IMG_GetError() + ")";
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        if (error) *error = "cannot name " + path;
    }
    // Covers a failed save and a failed rename alike.
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace eng
