#pragma once
#include "engine/render/Renderer.h"

namespace icon {

// The sizes the desktop icon is drawn at, in pixels.
inline constexpr int kSizes[] = {48, 64, 128, 256, 512};

// The game's desktop icon: a small ring board with its orbs and the launcher, drawn at
// size x size by the game's own rasteriser.
eng::Bitmap DrawAppIcon(int size);

}  // namespace icon
