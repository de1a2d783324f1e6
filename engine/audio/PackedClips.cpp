/*
 * Copies the clips embedded by the build into AudioClips the caller owns.
 */
#include "engine/audio/PackedClips.h"

#include "engine/audio/Audio.h"

namespace eng {

std::vector<AudioClip> PrebuiltGameClips() {
    std::vector<AudioClip> clips;
    clips.reserve(kPackedClipCount);
    for (size_t c = 0; c < kPackedClipCount; ++c) {
        const PackedClip& p = kPackedClips[c];
        // Read as unsigned so a low byte cannot sign-extend over the high one: FE FF gives 0xFFFE,
        // which is -2.
        const auto* b = reinterpret_cast<const unsigned char*>(p.data);
        AudioClip clip{p.name, std::vector<int16_t>(p.samples)};
        for (size_t i = 0; i < p.samples; ++i)
            clip.samples[i] = int16_t(uint16_t(b[2 * i] | b[2 * i + 1] << 8));
        clips.push_back(std::move(clip));
    }
    return clips;
}

}  // namespace eng
