/*
 * Ties the engine's audio device factory to the SDL implementation.
 */
#include "engine/audio/Audio.h"

namespace eng {

std::unique_ptr<AudioDevice> CreateAudioDevice() {
    return OpenSdlAudioDevice();
}

}  // namespace eng
