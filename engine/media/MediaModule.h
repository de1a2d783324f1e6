#pragma once
// The table of entry points between the game and its FFmpeg module; only engine/media uses it.
#include <memory>
#include <string>

#include "engine/media/Video.h"

namespace eng::media {

struct MediaModuleApi {
    int version;
    std::unique_ptr<VideoDecoder> (*openDecoder)(const std::string& path, std::string* error);
    AudioClip (*decodeAudio)(const std::string& path, std::string* error, double maxSeconds);
    std::unique_ptr<VideoEncoder> (*openEncoder)(const std::string& path, const EncoderOptions& o,
                                                 std::string* error);
    bool (*h264Available)();
    std::unique_ptr<H264Output> (*openH264)(const std::string& path, const H264Output::Settings& s,
                                            std::string* error);
};

// Raised whenever the table changes shape, so a stale module is refused, not called.
constexpr int kMediaModuleVersion = 1;

// The module, loaded on the first call (from any thread); null when it cannot be, logged once.
const MediaModuleApi* MediaModule();

}  // namespace eng::media

// The one symbol the module exports: its MediaModuleApi.
extern "C" const void* ringmerge_media_module();
