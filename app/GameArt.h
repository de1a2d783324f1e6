#pragma once
#include <vector>

#include "engine/Components.h"
#include "engine/render/Renderer.h"

// The board's procedural pictures. Each helper registers its picture once, by name,
// and returns its id.
namespace art {
eng::PictureId OrbDisc();      // "orb_disc": the orb's face
eng::PictureId OrbGlow();      // "orb_glow": the soft halo behind an orb, and the tail glow
eng::PictureId SlotDisc();     // "slot_disc": a slot's background
eng::PictureId BoardPlate();   // "board_plate": the disc the slots sit on
eng::PictureId OutlineRing();  // "outline_ring": the thin ring round the board
eng::PictureId Spark();        // "spark": one particle of the merge burst
// What a round draws large on its first frame, for the menu to have made ahead.
std::vector<eng::PictureId> RoundPictures();

// The orb colour for an exponent in the palette chosen in the preferences, or in the standard
// or colour-blind one; 12 colours, then they repeat.
eng::Color OrbColor(int exponent);
eng::Color OrbColor(int exponent, bool colourBlind);

// WCAG's relative luminance and contrast ratio (1 to 21).
float RelativeLuminance(eng::Color c);
float ContrastRatio(eng::Color a, eng::Color b);
// Digits on an orb: white, or dark ink where white would read below kDigitContrast.
constexpr float kDigitContrast = 3;  // WCAG's level for large bold text
inline const eng::Color kInk = eng::Color::Rgb255(20, 22, 32);
eng::Color DigitColor(eng::Color orb);
}  // namespace art

// One sprite per exponent (1, 2, 4, ... 2048), the disc in its orb colour of the palette in
// use; its digits take DigitColor.
std::vector<eng::Sprite> MakeOrbSprites();
