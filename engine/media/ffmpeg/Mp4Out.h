#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <string>

namespace eng::media {

// One MP4 being written: the muxer, an encoder per stream and the picture converter, shared
// by the engine's two writers. Failures come back as text in why.
struct Mp4Out {
    struct Track {
        AVCodecContext* ctx = nullptr;
        AVStream* stream = nullptr;
    };
    AVFormatContext* fmt = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* picture = nullptr;  // in the video encoder's format and size
    SwsContext* sws = nullptr;
    Track video, audio;
    bool started = false, finished = false;

    Mp4Out() = default;
    ~Mp4Out();  // an unfinished file is closed as it is
    Mp4Out(const Mp4Out&) = delete;
    Mp4Out& operator=(const Mp4Out&) = delete;

    bool Create(const std::string& path, std::string* why);
    // setup fills in the context before it opens; opts are the codec's own options.
    bool AddTrack(Track& t, const AVCodec* codec, AVDictionary** opts,
                  const std::function<void(AVCodecContext&)>& setup, std::string* why);
    // Opens the file and writes the header.
    bool Start(const std::string& path, std::string* why);
    // A packed picture of any size, converted and scaled to the video track's.
    bool AddPicture(const uint8_t* pixels, int pitch, int width, int height, AVPixelFormat format,
                    int scaling, int64_t pts, std::string* why);
    // The frame to the encoder and what it has ready to the file; null flushes.
    int Send(Track& t, const AVFrame* frame);
    // Flushes the encoders, writes the index and closes the file.
    bool Finish(std::string* why);
};

}  // namespace eng::media
