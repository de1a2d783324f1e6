#pragma once
#include <vector>

#include "engine/Components.h"
#include "engine/render/Renderer.h"

// The board's procedural pictures. Each helper registers its picture once, by name,
// and returns its id.
namespace art {
eng::PictureId OrbDisc();     // "orb_disc": the orb's face
eng::PictureId OrbGlow();     // "orb_glow": the soft halo behind an orb, and the tail glow
eng::PictureId SlotDisc();    // "slot_disc": a slot's background
eng::PictureId BoardPlate();  // "board_plate": the disc the slots sit on
eng::PictureId Spark();       // "spark": one particle of the merge burst

// The orb colour for an exponent; 12 colours, then they repeat.
eng::Color OrbColor(int exponent);
}  // namespace art

// One sprite per exponent (1, 2, 4, ... 2048), the disc in its orb colour. White digits
// read on every one of them.
std::vector<eng::Sprite> MakeOrbSprites();
