#pragma once
#include <string>

#include "engine/render/Renderer.h"

namespace eng {

// Writes the bitmap as an 8-bit RGBA PNG, atomically; false with error set on failure.
// Compressed simply, for drawn art with large plain areas (build steps' pictures).
bool WritePng(const std::string& path, const Bitmap& bitmap, std::string* error);

}  // namespace eng
