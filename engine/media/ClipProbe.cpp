#include "engine/media/ClipProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "engine/Log.h"
#include "engine/media/FfmpegLog.h"

namespace eng::media {

namespace {

struct Demux {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Demux() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
};

Bitmap ToRgba(const AVFrame* f) {
    Bitmap bm;
    SwsContext* sws =
        sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                       AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return bm;
    bm.width = f->width;
    bm.height = f->height;
    // swscale may write past the end of a row: a padded picture of its own, then copied.
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (av_image_alloc(planes, strides, f->width, f->height, AV_PIX_FMT_RGBA, 64) < 0) {
        sws_freeContext(sws);
        return {};
    }
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    sws_freeContext(sws);
    const size_t row = size_t(bm.width) * 4;
    bm.rgba.resize(row * size_t(bm.height));
    for (int y = 0; y < bm.height; ++y)
        std::memcpy(&bm.rgba[size_t(y) * row], planes[0] + size_t(y) * size_t(strides[0]), row);
    av_freep(&planes[0]);
    for (size_t i = 3; i < bm.rgba.size(); i += 4) bm.rgba[i] = 255;
    return bm;
}

}  // namespace

bool ProbeClip(const std::string& path, ProbeDepth depth, ClipFacts& out, std::string* error) {
    QuietFfmpegLog();
    out = {};
    auto fail = [&](const std::string& what, int code = 0) {
        if (error) *error = code ? what + " (" + AvError(code) + ")" : what;
        return false;
    };
    Demux d;
    if (!d.pkt || !d.frame) return fail("out of memory");
    int rc = avformat_open_input(&d.fmt, path.c_str(), nullptr, nullptr);
    if (rc < 0) return fail("cannot open " + Log::Quote(path, 4096), rc);
    rc = avformat_find_stream_info(d.fmt, nullptr);
    if (rc < 0) return fail("cannot read " + Log::Quote(path, 4096), rc);
    const AVCodec* codec = nullptr;
    const int vs = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (vs < 0 || !codec) return fail("no video in " + Log::Quote(path, 4096));
    const AVStream* stream = d.fmt->streams[vs];
    d.ctx = avcodec_alloc_context3(codec);
    if (!d.ctx) return fail("out of memory");
    avcodec_parameters_to_context(d.ctx, stream->codecpar);
    d.ctx->thread_count = 1;
    rc = avcodec_open2(d.ctx, codec, nullptr);
    if (rc < 0) return fail("cannot decode " + Log::Quote(path, 4096), rc);
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    if (d.fmt->duration > 0)
        out.seconds = double(d.fmt->duration) / AV_TIME_BASE;
    else if (stream->duration > 0)
        out.seconds = double(stream->duration) * av_q2d(stream->time_base);

    int64_t packets = 0, decoded = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(d.ctx, d.frame) == 0) {
            if (decoded++ == 0) out.firstFrame = ToRgba(d.frame);
            av_frame_unref(d.frame);
        }
    };
    auto decoding = [&] { return depth == ProbeDepth::AllFrames || decoded == 0; };
    while (av_read_frame(d.fmt, d.pkt) >= 0) {
        if (d.pkt->stream_index == vs) {
            ++packets;
            if (decoding() && avcodec_send_packet(d.ctx, d.pkt) >= 0) receive();
        }
        av_packet_unref(d.pkt);
    }
    if (decoding()) {
        avcodec_send_packet(d.ctx, nullptr);
        receive();
    }
    if (decoded == 0) return fail("no picture in " + Log::Quote(path, 4096));
    out.frames = depth == ProbeDepth::AllFrames ? decoded : packets;
    return true;
}

}  // namespace eng::media
