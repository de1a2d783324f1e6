#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"

// Procedurally drawn art: the repo carries no binary images.
namespace eng {

enum class PictureKind {
    Disc,         // anti-aliased filled circle
    Ring,         // anti-aliased circle outline; param = thickness as a fraction of radius
                  // (0 means 0.1)
    Glow,         // soft radial glow, alpha falling off to 0 at the edge
    RoundedRect,  // param = corner radius as a fraction of the shorter side; drawn
                  // nine-sliced, so corners stay round however the quad is stretched
    Triangle,     // pointing up (play icons rotate it)
    Icon,         // param = an IconShape, drawn in a square
    Pixels,       // a bitmap made at run time (Pictures::RegisterPixels)
};

// The game's icons, drawn from simple shapes so they stay crisp at any size.
enum class IconShape {
    Pause,
    Play,
    SoundOn,
    SoundOff,
    MusicOn,
    MusicOff,
    Home,
    Restart,
    Close,
    Star,
    Leaderboard,
    Mail,
    Video,
    VideoOff,
    Gear,
};

struct PictureDesc {
    PictureKind kind = PictureKind::Disc;
    int width = 128, height = 128;  // texture size in pixels
    float param = 0;
};

struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight (non-premultiplied) alpha, row 0 at the top
};

inline PictureDesc IconDesc(IconShape s, int size = 128) {
    return {PictureKind::Icon, size, size, float(int(s))};
}

// White shapes on transparent; tinting colours them.
Bitmap RasterizePicture(const PictureDesc& d);

// Texels from each edge of a RoundedRect bitmap that its corners (with their rims) span;
// what lies between is uniform along the edge and may be stretched.
int RoundedRectInset(const PictureDesc& d);

// Registry: pictures are made once by name and referred to by id.
class Pictures {
  public:
    static PictureId Register(const std::string& name, const PictureDesc& d);
    // A picture of the given pixels; the same name again replaces them (and what a renderer
    // made of the old ones).
    static PictureId RegisterPixels(const std::string& name, Bitmap pixels);
    static PictureId Find(const std::string& name);  // -1 when unknown
    static const PictureDesc& Desc(PictureId id);
    static const std::string& Name(PictureId id);
    static int Count();
};

}  // namespace eng
