/*
 * Gathers the functions that fill the module's table, in terms of the engine's own types, so no
 * FFmpeg type crosses this header.
 */
#pragma once
// The module's FFmpeg implementations of the engine's media interfaces.
#include <memory>
#include <string>

#include "engine/media/Video.h"

namespace eng::media {

std::unique_ptr<VideoDecoder> OpenFfmpegDecoder(const std::string& path, std::string* error);
// At most maxSeconds are decoded; a file without an audio stream gives an empty clip and no error.
AudioClip DecodeAudioFfmpeg(const std::string& path, std::string* error, double maxSeconds);
std::unique_ptr<VideoEncoder> OpenFfmpegEncoder(const std::string& path, const EncoderOptions& o,
                                                std::string* error);
bool FfmpegH264Available();
std::unique_ptr<H264Output> OpenFfmpegH264(const std::string& path, const H264Output::Settings& s,
                                           std::string* error);

}  // namespace eng::media
