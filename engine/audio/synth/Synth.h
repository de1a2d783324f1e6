#pragma once
#include <vector>

#include "engine/audio/Audio.h"

namespace eng {

// Makes the game's clips: "tap", "move", "combo", "background_music". Slow (the music is long),
// so the build runs it once and the game ships the result (PrebuiltGameClips).
std::vector<AudioClip> SynthesizeGameClips();

}  // namespace eng
