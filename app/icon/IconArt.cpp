#include "app/icon/IconArt.h"

#include <cmath>

#include "app/GameArt.h"
#include "engine/Math.h"
#include "engine/render/Picture.h"

namespace icon {

eng::Bitmap DrawAppIcon(int size) {
    using eng::PictureKind;
    const float s = float(size);
    eng::Bitmap bm = eng::MakeBitmap(size, size);
    auto draw = [&](PictureKind kind, float x, float y, float d, eng::Color c, float param = 0) {
        const int px = std::max(2, int(std::lround(d)));
        eng::DrawOver(bm, eng::RasterizePicture({kind, px, px, param}), x, y, c);
    };
    const float c = s / 2;
    // A plate with a margin, as desktop icons leave one; row 0 is the top.
    draw(PictureKind::RoundedRect, c, c, s * 0.92f, eng::Color::Rgb255(27, 32, 52), 0.22f);
    draw(PictureKind::Glow, c, c, s * 0.9f, eng::Color{0.35f, 0.45f, 0.95f, 0.35f});
    draw(PictureKind::Ring, c, c, s * 0.78f, eng::Color{1, 1, 1, 0.16f}, 0.05f);
    // The first ring of orbs round the centre one, each in its number's colour.
    const float r = s * 0.215f;
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 60 * eng::kDeg2Rad;
        draw(PictureKind::Disc, c + std::sin(a) * r, c - std::cos(a) * r, s * 0.19f,
             art::OrbColor(i + 1));
    }
    draw(PictureKind::Disc, c, c, s * 0.23f, art::OrbColor(7));
    // The launcher's orb on its way round, with its glow.
    const float l = s * 0.39f, at = 135 * eng::kDeg2Rad;
    const float lx = c + std::sin(at) * l, ly = c - std::cos(at) * l;
    draw(PictureKind::Glow, lx, ly, s * 0.24f, eng::Color{1, 0.75f, 0.35f, 0.55f});
    draw(PictureKind::Disc, lx, ly, s * 0.13f, art::OrbColor(11));
    return bm;
}

}  // namespace icon
