#pragma once
#include <cstdint>
#include <string>

#include "engine/render/Picture.h"

namespace eng::media {

struct ClipFacts {
    int width = 0, height = 0;
    int64_t frames = 0;  // decoded frames, or the count the file gives when only the first is
    double seconds = 0;
    Bitmap firstFrame;  // RGBA, opaque
};

enum class ProbeDepth { FirstFrame, AllFrames };

// Reads a video file's first video stream: its picture size, frame count, length and first
// picture. False with error set when it cannot be read or holds no video.
bool ProbeClip(const std::string& path, ProbeDepth depth, ClipFacts& out, std::string* error);

}  // namespace eng::media
