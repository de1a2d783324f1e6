/*
 * Writes H.264 video into an MP4 through libx264. The factory creates the file, opens the encoder
 * and writes the header before it returns an object, so pictures can be added right away.
 * AddPicture and Finish then pass straight on to Mp4Out, whose audio track stays unused here.
 */
#include "engine/Log.h"
#include "engine/media/ffmpeg/Ffmpeg.h"
#include "engine/media/ffmpeg/FfmpegLog.h"
#include "engine/media/ffmpeg/Mp4Out.h"

namespace eng::media {

namespace {

class FfmpegH264 final : public H264Output {
  public:
    bool AddPicture(const FramePixels& src, int64_t pts, std::string* error) override {
        return out_.AddPicture(src.bgra.data(), src.pitch, src.width, src.height, AV_PIX_FMT_BGRA,
                               SWS_AREA, pts, error);
    }
    bool Finish(std::string* error) override { return out_.Finish(error); }
    bool finished() const override { return out_.finished; }
    Mp4Out out_;
};

}  // namespace

bool FfmpegH264Available() {
    // The lookup runs on the first call; later calls return the stored answer.
    static const bool available = [] {
        QuietFfmpegLog();
        return avcodec_find_encoder_by_name("libx264") != nullptr;
    }();
    return available;
}

std::unique_ptr<H264Output> OpenFfmpegH264(const std::string& path, const H264Output::Settings& s,
                                           std::string* error) {
    QuietFfmpegLog();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        if (error) *error = "no libx264 encoder";
        return nullptr;
    }
    auto f = std::make_unique<FfmpegH264>();
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", "veryfast", 0);
    // No look-ahead and no B-frames: few frames held in memory, and a stop is quick.
    av_dict_set(&opts, "tune", "zerolatency", 0);
    av_dict_set_int(&opts, "crf", s.crf, 0);
    auto setup = [&](AVCodecContext& c) {
        c.width = s.width;
        c.height = s.height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so at 30 frames per second a pts of 60 lies at 2 s.
        c.time_base = {1, s.frameRate};
        c.framerate = {s.frameRate, 1};
        // A key frame at least every two seconds, which bounds how far a seek has to decode.
        c.gop_size = s.frameRate * 2;
        c.thread_count = s.threads;
        // What swscale's RGB to YUV uses, said so that players convert back the same way.
        c.colorspace = AVCOL_SPC_SMPTE170M;
        c.color_range = AVCOL_RANGE_MPEG;
    };
    Mp4Out& o = f->out_;
    // The order matters: Start takes the picture's size and format from the context that AddTrack
    // opened.
    const bool ok = o.Create(path, error) && o.AddTrack(o.video, codec, &opts, setup, error) &&
                    o.Start(path, error);
    // Opening the codec leaves the options it did not use in opts, so it is freed on success and
    // failure alike.
    av_dict_free(&opts);
    if (!ok) {
        if (error) *error = Log::Quote(path, 4096) + ": " + *error;
        return nullptr;
    }
    return f;
}

}  // namespace eng::media
