#include "engine/media/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "engine/Log.h"
#include "engine/media/FfmpegLog.h"

namespace eng::media {

struct Mp4Writer::Ffmpeg {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    bool headerWritten = false, finished = false;

    ~Ffmpeg() {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        if (fmt) {
            if (headerWritten && !finished) av_write_trailer(fmt);
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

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
    QuietFfmpegLog();
    auto fail = [&](const std::string& what, int code = 0) {
        if (error) *error = code ? what + " (" + AvError(code) + ")" : what;
        ff_.reset();
        return false;
    };
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.frameRate <= 0)
        return fail("bad clip size or frame rate");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail("no libx264 encoder");
    settings_ = s;
    written_ = 0;
    lastPts_ = -1;
    ff_ = std::make_unique<Ffmpeg>();
    Ffmpeg& f = *ff_;
    int rc = avformat_alloc_output_context2(&f.fmt, nullptr, "mp4", path.c_str());
    if (rc < 0 || !f.fmt) return fail("no MP4 muxer", rc);
    f.stream = avformat_new_stream(f.fmt, nullptr);
    f.ctx = avcodec_alloc_context3(codec);
    if (!f.stream || !f.ctx) return fail("out of memory");
    AVCodecContext* c = f.ctx;
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, s.frameRate};
    c->framerate = {s.frameRate, 1};
    c->gop_size = s.frameRate * 2;
    c->thread_count = s.threads;
    // What swscale's RGB to YUV uses, said so that players convert back the same way.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    if (f.fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", "veryfast", 0);
    // No look-ahead and no B-frames: few frames held in memory, and a stop is quick.
    av_dict_set(&opts, "tune", "zerolatency", 0);
    av_dict_set_int(&opts, "crf", s.crf, 0);
    rc = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    if (rc < 0) return fail("cannot open the encoder", rc);
    rc = avcodec_parameters_from_context(f.stream->codecpar, c);
    if (rc < 0) return fail("cannot set up the stream", rc);
    f.stream->time_base = c->time_base;
    rc = avio_open(&f.fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return fail("cannot create " + Log::Quote(path, 4096), rc);
    AVDictionary* mux = nullptr;
    // The index first, so the clip starts playing before it is all read.
    av_dict_set(&mux, "movflags", "+faststart", 0);
    rc = avformat_write_header(f.fmt, &mux);
    av_dict_free(&mux);
    if (rc < 0) return fail("cannot write " + Log::Quote(path, 4096), rc);
    f.headerWritten = true;
    f.frame = av_frame_alloc();
    f.pkt = av_packet_alloc();
    if (!f.frame || !f.pkt) return fail("out of memory");
    f.frame->format = c->pix_fmt;
    f.frame->width = c->width;
    f.frame->height = c->height;
    rc = av_frame_get_buffer(f.frame, 0);
    if (rc < 0) return fail("out of memory", rc);
    return true;
}

bool Mp4Writer::Add(const FramePixels& src, int64_t index, std::string* error) {
    if (!ff_ || ff_->finished) {
        if (error) *error = "no open clip";
        return false;
    }
    if (src.width <= 0 || src.height <= 0 || src.pitch < src.width * 4 ||
        src.bgra.size() < size_t(src.pitch) * src.height) {
        if (error) *error = "bad frame";
        return false;
    }
    if (written_ > 0 && index <= lastPts_) {
        if (error) *error = "frames out of order";
        return false;
    }
    Ffmpeg& f = *ff_;
    // Cached: rebuilt only when the window, and so the frame, changes size.
    f.sws = sws_getCachedContext(f.sws, src.width, src.height, AV_PIX_FMT_BGRA, settings_.width,
                                 settings_.height, AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr,
                                 nullptr);
    if (!f.sws) {
        if (error) *error = "cannot scale the frame";
        return false;
    }
    int rc = av_frame_make_writable(f.frame);
    if (rc < 0) {
        if (error) *error = "out of memory (" + AvError(rc) + ")";
        return false;
    }
    const uint8_t* planes[4] = {src.bgra.data(), nullptr, nullptr, nullptr};  // swscale reads 4
    const int strides[4] = {src.pitch, 0, 0, 0};
    sws_scale(f.sws, planes, strides, 0, src.height, f.frame->data, f.frame->linesize);
    // The first frame written stands for the time before it too (frames dropped while the
    // encoder started), so the clip lasts as long as the recording.
    f.frame->pts = written_ == 0 ? 0 : index;
    lastPts_ = index;
    rc = avcodec_send_frame(f.ctx, f.frame);
    if (rc < 0) {
        if (error) *error = "cannot encode (" + AvError(rc) + ")";
        return false;
    }
    ++written_;
    return Drain(error);
}

bool Mp4Writer::Drain(std::string* error) {
    Ffmpeg& f = *ff_;
    for (;;) {
        const int rc = avcodec_receive_packet(f.ctx, f.pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            if (error) *error = "cannot encode (" + AvError(rc) + ")";
            return false;
        }
        av_packet_rescale_ts(f.pkt, f.ctx->time_base, f.stream->time_base);
        f.pkt->stream_index = f.stream->index;
        const int wr = av_interleaved_write_frame(f.fmt, f.pkt);  // takes the packet's data
        if (wr < 0) {
            if (error) *error = "cannot write (" + AvError(wr) + ")";
            return false;
        }
    }
}

bool Mp4Writer::Finish(std::string* error) {
    if (!ff_ || ff_->finished) {
        if (error) *error = "no open clip";
        return false;
    }
    Ffmpeg& f = *ff_;
    int rc = avcodec_send_frame(f.ctx, nullptr);
    if (rc < 0 && rc != AVERROR_EOF) {
        if (error) *error = "cannot finish encoding (" + AvError(rc) + ")";
        return false;
    }
    if (!Drain(error)) return false;
    f.finished = true;
    rc = av_write_trailer(f.fmt);
    const int closed = avio_closep(&f.fmt->pb);
    if (rc < 0 || closed < 0) {
        if (error) *error = "cannot finish the file (" + AvError(rc < 0 ? rc : closed) + ")";
        return false;
    }
    return true;
}

}  // namespace eng::media
