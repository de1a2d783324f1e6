#include "app/GameArt.h"

#include <array>
#include <string>

#include "engine/render/Picture.h"

namespace art {

eng::PictureId OrbDisc() {
    return eng::Pictures::Register("orb_disc", {eng::PictureKind::Disc, 256, 256, 0});
}
eng::PictureId OrbGlow() {
    return eng::Pictures::Register("orb_glow", {eng::PictureKind::Glow, 256, 256, 0});
}
eng::PictureId SlotDisc() {
    return eng::Pictures::Register("slot_disc", {eng::PictureKind::Disc, 256, 256, 0});
}
eng::PictureId BoardPlate() {
    return eng::Pictures::Register("board_plate", {eng::PictureKind::Disc, 512, 512, 0});
}
eng::PictureId Spark() {
    return eng::Pictures::Register("spark", {eng::PictureKind::Glow, 64, 64, 0});
}

eng::Color OrbColor(int exponent) {
    // Mid-dark, saturated tones in a walk round the colour wheel, so neighbours on the
    // board differ and white digits keep their contrast.
    static const std::array<eng::Color, 12> colours = {
        eng::Color::Rgb255(84, 118, 228),  // 1
        eng::Color::Rgb255(22, 150, 140),  // 2
        eng::Color::Rgb255(76, 166, 80),   // 4
        eng::Color::Rgb255(222, 140, 30),  // 8
        eng::Color::Rgb255(232, 96, 50),   // 16
        eng::Color::Rgb255(222, 52, 88),   // 32
        eng::Color::Rgb255(160, 64, 180),  // 64
        eng::Color::Rgb255(96, 84, 204),   // 128
        eng::Color::Rgb255(0, 132, 196),   // 256
        eng::Color::Rgb255(120, 144, 24),  // 512
        eng::Color::Rgb255(146, 92, 56),   // 1024
        eng::Color::Rgb255(196, 146, 0),   // 2048
    };
    const int n = int(colours.size());
    return colours[size_t(((exponent % n) + n) % n)];
}

}  // namespace art

std::vector<eng::Sprite> MakeOrbSprites() {
    const eng::PictureId disc = art::OrbDisc();
    std::vector<eng::Sprite> sprites;
    for (int e = 0; e < 12; ++e)
        sprites.push_back({"orb_" + std::to_string(1 << e), disc, art::OrbColor(e)});
    return sprites;
}
