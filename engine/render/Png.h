#pragma once
#include <string>

#include "engine/render/Renderer.h"

namespace eng {

// Writes the bitmap as an 8-bit RGBA PNG, atomically; false with error set on failure. The
// image data is stored, not compressed: it is for build steps, whose packages compress.
bool WritePng(const std::string& path, const Bitmap& bitmap, std::string* error);

}  // namespace eng
