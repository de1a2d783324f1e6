#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/render/Picture.h"

// Video files, read and written through FFmpeg; nothing of it shows outside engine/media. The
// FFmpeg side is a module of the game's own (engine/media/ffmpeg), loaded on first use, so a
// start that plays no video never loads FFmpeg. Without the module these calls fail with a
// clear error and the game goes on without video.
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
    virtual ~VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const VideoInfo& info() const { return info_; }
    // The next frame at the file's own size, RGBA with row 0 at the top. False at the end
    // of the file, or on damage with error() set.
    virtual bool NextFrame(Bitmap& out) = 0;
    const std::string& error() const { return error_; }

  protected:
    VideoDecoder() = default;
    VideoInfo info_;
    std::string error_;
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
    virtual ~VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    const std::string& codecName() const { return codec_; }
    // A frame of exactly the options' size.
    virtual bool AddFrame(const Bitmap& frame, std::string* error) = 0;
    // Flushes and closes; the file is only complete after this.
    virtual bool Finish(std::string* error) = 0;

  protected:
    VideoEncoder() = default;
    std::string codec_;
};

// H.264 (libx264) into an MP4 file: what Mp4Writer writes through.
class H264Output {
  public:
    struct Settings {
        int width = 360, height = 640;
        int frameRate = 30;
        int crf = 23;
        int threads = 2;
    };
    // Null with error set when there is no such encoder (or no media module).
    static std::unique_ptr<H264Output> Open(const std::string& path, const Settings& s,
                                            std::string* error);
    // Whether the encoder is there; loads the media module on first use, so it can take a
    // frame's time: LookUpInBackground asks it early on a worker, and Available then waits for
    // that answer instead of asking again.
    static bool Available();
    static void LookUpInBackground();
    virtual ~H264Output() = default;
    // Packed B, G, R, A rows of any size, scaled to the clip's; pts in frames.
    virtual bool AddPicture(const FramePixels& frame, int64_t pts, std::string* error) = 0;
    virtual bool Finish(std::string* error) = 0;
    virtual bool finished() const = 0;
};

}  // namespace eng::media
