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
    Bitmap,       // pixels handed over at registration (Pictures::RegisterBitmap); param counts
                  // the registrations of its name, so a new bitmap is uploaded again
    Dynamic,      // pixels handed over by the game (video frames): Renderer::UpdatePicture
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
    Grid,  // more games: four tiles
};

struct PictureDesc {
    PictureKind kind = PictureKind::Disc;
    int width = 128, height = 128;  // texture size in pixels
    float param = 0;
};

inline PictureDesc IconDesc(IconShape s, int size = 128) {
    return {PictureKind::Icon, size, size, float(int(s))};
}

// Anti-aliasing helpers of the rasteriser, for other procedural drawing too.
inline float Clamp01(float v) {
    return v < 0 ? 0.f : v > 1 ? 1.f : v;
}
inline float Smooth(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}
// Coverage of a pixel whose centre lies d pixels outside the edge (negative inside).
inline float Coverage(float d) {
    return Smooth(0.5f - d);
}

// White shapes on transparent; tinting colours them.
Bitmap RasterizePicture(const PictureDesc& d);

// The picture as pixels of the given size: shapes are drawn at that size, bitmaps resampled.
Bitmap RenderPicture(PictureId id, int width, int height);

// A separable Gaussian blur (sigma in pixels; edges clamp). Colours are blurred with their
// alpha (premultiplied), so a transparent surround does not darken what spreads into it.
Bitmap GaussianBlur(const Bitmap& src, float sigma);

// An empty (transparent) bitmap, or one filled with an opaque colour.
Bitmap MakeBitmap(int width, int height, Color fill = Color::Clear());

// Lays src over dst with its centre at (cx, cy) in dst pixels (row 0 at the top), tinted.
void DrawOver(Bitmap& dst, const Bitmap& src, float cx, float cy, Color tint);

// Texels from each edge of a RoundedRect bitmap that its corners (with their rims) span;
// what lies between is uniform along the edge and may be stretched.
int RoundedRectInset(const PictureDesc& d);

// Registry: pictures are made once by name and referred to by id.
class Pictures {
  public:
    static PictureId Register(const std::string& name, const PictureDesc& d);
    // A picture made of these pixels; registering the name again replaces them.
    static PictureId RegisterBitmap(const std::string& name, Bitmap pixels);
    static PictureId Find(const std::string& name);  // -1 when unknown
    static const PictureDesc& Desc(PictureId id);
    static const std::string& Name(PictureId id);
    static int Count();
    // Changes whenever a registered picture gets other pixels.
    static uint64_t Revision();
};

}  // namespace eng
