#pragma once
#include <string>

#include "engine/render/Renderer.h"

namespace eng {

// Writes the bitmap as an 8-bit RGBA PNG (through SDL_image), atomically; false with error
// set on failure.
bool WritePng(const std::string& path, const Bitmap& bitmap, std::string* error);

}  // namespace eng
