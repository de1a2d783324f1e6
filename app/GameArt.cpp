#include "app/GameArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/render/Picture.h"
#include "progress/Preferences.h"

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
eng::PictureId OutlineRing() {
    return eng::Pictures::Register("outline_ring", {eng::PictureKind::Ring, 512, 512, 0.02f});
}
std::vector<eng::PictureId> RoundPictures() {
    return {BoardPlate(), OutlineRing(), OrbDisc(), OrbGlow(), SlotDisc(), Spark()};
}

namespace {

using Palette = std::array<eng::Color, 12>;

// Mid-dark, saturated tones in a walk round the colour wheel, so neighbours on the board
// differ and white digits keep their contrast.
const Palette kStandard = {
    eng::Color::Rgb255(84, 118, 228),  // 1
    eng::Color::Rgb255(22, 150, 140),  // 2
    eng::Color::Rgb255(76, 166, 80),   // 4
    eng::Color::Rgb255(214, 124, 20),  // 8
    eng::Color::Rgb255(232, 96, 50),   // 16
    eng::Color::Rgb255(222, 52, 88),   // 32
    eng::Color::Rgb255(160, 64, 180),  // 64
    eng::Color::Rgb255(96, 84, 204),   // 128
    eng::Color::Rgb255(0, 132, 196),   // 256
    eng::Color::Rgb255(120, 144, 24),  // 512
    eng::Color::Rgb255(146, 92, 56),   // 1024
    eng::Color::Rgb255(184, 130, 0),   // 2048
};

// Searched so that every two stay apart (CIEDE2000 above 11) as protanopes, deuteranopes and
// tritanopes see them, and as everyone else does, while keeping near the standard hues; light
// ones carry dark digits.
const Palette kColourBlind = {
    eng::Color::Rgb255(85, 118, 238),   // 1
    eng::Color::Rgb255(11, 142, 124),   // 2
    eng::Color::Rgb255(117, 166, 108),  // 4
    eng::Color::Rgb255(255, 206, 138),  // 8
    eng::Color::Rgb255(231, 97, 51),    // 16
    eng::Color::Rgb255(199, 53, 80),    // 32
    eng::Color::Rgb255(149, 50, 142),   // 64
    eng::Color::Rgb255(74, 70, 226),    // 128
    eng::Color::Rgb255(63, 164, 223),   // 256
    eng::Color::Rgb255(85, 96, 0),      // 512
    eng::Color::Rgb255(202, 120, 147),  // 1024
    eng::Color::Rgb255(234, 166, 0),    // 2048
};

float Linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

eng::Color OrbColor(int exponent, bool colourBlind) {
    const Palette& colours = colourBlind ? kColourBlind : kStandard;
    const int n = int(colours.size());
    return colours[size_t(((exponent % n) + n) % n)];
}

eng::Color OrbColor(int exponent) {
    return OrbColor(exponent, Preferences::Get().colourBlind());
}

float RelativeLuminance(eng::Color c) {
    return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

float ContrastRatio(eng::Color a, eng::Color b) {
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

eng::Color DigitColor(eng::Color orb) {
    // White reads best on the game's tones; a light orb takes dark ink instead.
    return ContrastRatio(eng::Color::White(), orb) >= kDigitContrast ? eng::Color::White() : kInk;
}

}  // namespace art

std::vector<eng::Sprite> MakeOrbSprites() {
    const eng::PictureId disc = art::OrbDisc();
    std::vector<eng::Sprite> sprites;
    for (int e = 0; e < 12; ++e)
        sprites.push_back({"orb_" + std::to_string(1 << e), disc, art::OrbColor(e)});
    return sprites;
}
