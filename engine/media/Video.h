#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/render/Picture.h"

// Video files, read and written through FFmpeg; nothing of it shows outside engine/media.
namespace eng::media {

struct VideoInfo {
    int width = 0, height = 0;
    double fps = 0;
    double duration = 0;  // seconds: frameCount / fps
    double length = 0;    // seconds as the file says, frames held longer included
    int64_t frameCount = 0;
    bool hasAudio = false;
};

// Reads the frames of one file in order. Damaged or hostile bytes end in an error, never
// in a crash.
class VideoDecoder {
  public:
    // Null with error set (file, reason) when the file cannot be played.
    static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* error);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const VideoInfo& info() const { return info_; }
    // The next frame at the file's own size, RGBA with row 0 at the top. False at the end
    // of the file, or on damage with error() set.
    bool NextFrame(Bitmap& out);
    const std::string& error() const { return error_; }

  private:
    struct State;
    VideoDecoder();
    VideoInfo info_;
    std::string error_;
    std::unique_ptr<State> s_;
};

// The file's sound mixed down to the engine's mono format (at most maxSeconds). An empty
// clip without error means the file has no sound; damage sets error.
AudioClip DecodeAudio(const std::string& path, std::string* error, double maxSeconds = 60);

struct EncoderOptions {
    int width = 720, height = 1280;
    int fps = 30;
    const AudioClip* sound = nullptr;  // optional, muxed as AAC
};

// Writes an MP4: H.264 through libx264 where FFmpeg has it, else its own MPEG-4 encoder.
class VideoEncoder {
  public:
    static std::unique_ptr<VideoEncoder> Open(const std::string& path, const EncoderOptions& o,
                                              std::string* error);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    const std::string& codecName() const { return codec_; }
    // A frame of exactly the options' size.
    bool AddFrame(const Bitmap& frame, std::string* error);
    // Flushes and closes; the file is only complete after this.
    bool Finish(std::string* error);

  private:
    struct State;
    VideoEncoder();
    std::string codec_;
    std::unique_ptr<State> s_;
};

}  // namespace eng::media
