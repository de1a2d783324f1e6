#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/media/Video.h"
#include "engine/render/Renderer.h"

namespace eng::media {

// H.264 (FFmpeg's libx264 encoder) in an MP4 file. One writer writes one file, from one
// thread at a time.
class Mp4Writer {
  public:
    struct Settings {
        int width = 360, height = 640;  // even, as 4:2:0 needs
        int frameRate = 30;
        int crf = 23;
        int threads = 2;  // the encoder's own; more would compete with the game
    };

    // Whether the libx264 encoder is there; looked up once.
    static bool EncoderAvailable();

    Mp4Writer();
    ~Mp4Writer();  // an unfinished file is closed as it is
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    bool Open(const std::string& path, const Settings& s, std::string* error);
    // Frame `index` of the capture, shown from index / frameRate s on (the first one written
    // from 0 s); indices must rise. Any size: it is scaled to the clip's.
    bool Add(const FramePixels& frame, int64_t index, std::string* error);
    // Drains the encoder and writes the file's index; the file is complete afterwards.
    bool Finish(std::string* error);
    int64_t framesWritten() const { return written_; }

  private:
    std::unique_ptr<H264Output> ff_;
    Settings settings_;
    int64_t written_ = 0, lastPts_ = -1;
};

}  // namespace eng::media
