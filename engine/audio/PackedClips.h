#pragma once
#include <cstddef>

namespace eng {

// The game's clips as the build embeds them: 16-bit little-endian samples.
struct PackedClip {
    const char* name;
    const char* data;  // 2 bytes a sample
    size_t samples;
};
extern const PackedClip kPackedClips[];
extern const size_t kPackedClipCount;

}  // namespace eng
