// The entry point of the FFmpeg module: its table of implementations.
#include "engine/media/MediaModule.h"
#include "engine/media/ffmpeg/Ffmpeg.h"

extern "C" __attribute__((visibility("default"))) const void* ringmerge_media_module() {
    using namespace eng::media;
    static const MediaModuleApi api{kMediaModuleVersion, OpenFfmpegDecoder,   DecodeAudioFfmpeg,
                                    OpenFfmpegEncoder,   FfmpegH264Available, OpenFfmpegH264};
    return &api;
}
