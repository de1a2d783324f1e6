#include "engine/media/Mp4Writer.h"

#include "engine/Log.h"
#include "engine/media/FfmpegLog.h"
#include "engine/media/Mp4Out.h"

namespace eng::media {

struct Mp4Writer::Ffmpeg : Mp4Out {};

bool Mp4Writer::EncoderAvailable() {
    static const bool available = [] {
        QuietFfmpegLog();
        return avcodec_find_encoder_by_name("libx264") != nullptr;
    }();
    return available;
}

Mp4Writer::Mp4Writer() = default;
Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::Open(const std::string& path, const Settings& s, std::string* error) {
    ff_.reset();
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.frameRate <= 0) {
        if (error) *error = "bad clip size or frame rate";
        return false;
    }
    QuietFfmpegLog();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        if (error) *error = "no libx264 encoder";
        return false;
    }
    settings_ = s;
    written_ = 0;
    lastPts_ = -1;
    auto f = std::make_unique<Ffmpeg>();
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", "veryfast", 0);
    // No look-ahead and no B-frames: few frames held in memory, and a stop is quick.
    av_dict_set(&opts, "tune", "zerolatency", 0);
    av_dict_set_int(&opts, "crf", s.crf, 0);
    auto setup = [&](AVCodecContext& c) {
        c.width = s.width;
        c.height = s.height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.time_base = {1, s.frameRate};
        c.framerate = {s.frameRate, 1};
        c.gop_size = s.frameRate * 2;
        c.thread_count = s.threads;
        // What swscale's RGB to YUV uses, said so that players convert back the same way.
        c.colorspace = AVCOL_SPC_SMPTE170M;
        c.color_range = AVCOL_RANGE_MPEG;
    };
    const bool ok = f->Create(path, error) && f->AddTrack(f->video, codec, &opts, setup, error) &&
                    f->Start(path, error);
    av_dict_free(&opts);
    if (!ok) {
        if (error) *error = Log::Quote(path, 4096) + ": " + *error;
        return false;
    }
    ff_ = std::move(f);
    return true;
}

bool Mp4Writer::Add(const FramePixels& src, int64_t index, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!ff_ || ff_->finished) return fail("no open clip");
    if (src.width <= 0 || src.height <= 0 || src.pitch < src.width * 4 ||
        src.bgra.size() < size_t(src.pitch) * src.height)
        return fail("bad frame");
    if (written_ > 0 && index <= lastPts_) return fail("frames out of order");
    // The first frame written stands for the time before it too (frames dropped while the
    // encoder started), so the clip lasts as long as the recording.
    if (!ff_->AddPicture(src.bgra.data(), src.pitch, src.width, src.height, AV_PIX_FMT_BGRA,
                         SWS_AREA, written_ == 0 ? 0 : index, error))
        return false;
    lastPts_ = index;
    ++written_;
    return true;
}

bool Mp4Writer::Finish(std::string* error) {
    if (!ff_ || ff_->finished) {
        if (error) *error = "no open clip";
        return false;
    }
    return ff_->Finish(error);
}

}  // namespace eng::media
