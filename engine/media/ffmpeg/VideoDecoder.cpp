extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/Log.h"
#include "engine/media/Video.h"
#include "engine/media/ffmpeg/Ffmpeg.h"
#include "engine/media/ffmpeg/FfmpegLog.h"

namespace eng::media {

namespace {

// Limits the size in the header and, in NextFrame, that of each decoded frame.
constexpr int kMaxSide = 4096;
constexpr double kMaxFps = 240;

// FFmpeg would print to stderr on every damaged packet; our own one line says enough.
void QuietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string Fail(const std::string& path, const std::string& why) {
    return Log::Quote(path) + ": " + why;
}

struct FormatCloser {
    // Closes the file as well as freeing the context; the call nulls only this local copy of the
    // pointer.
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Local files only: a hostile playlist must not reach for the network or other files.
FormatPtr OpenInput(const std::string& path, std::string* why) {
    QuietFfmpeg();
    AVFormatContext* raw = nullptr;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const int r = avformat_open_input(&raw, path.c_str(), nullptr, &opts);
    // Holds whatever entries the open did not use, so it is freed on either outcome.
    av_dict_free(&opts);
    if (r < 0) {
        *why = AvError(r);
        return nullptr;
    }
    // Owned only from here: a failed open has already freed the context itself.
    FormatPtr fmt(raw);
    // Probing decodes frames, which an MP4's header makes needless: only when it says too
    // little. The decoders find the pixel and sample formats themselves.
    bool complete = fmt->nb_streams > 0;
    // Only video and audio streams are checked; a subtitle stream with nothing filled in does not
    // force a probe.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width <= 0 || p->height <= 0))
            complete = false;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO &&
            (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
            complete = false;
    }
    if (!complete) {
        if (const int s = avformat_find_stream_info(fmt.get(), nullptr); s < 0) {
            *why = "no readable streams (" + AvError(s) + ")";
            return nullptr;
        }
    }
    return fmt;
}

CodecPtr OpenCodec(const AVStream* st, std::string* why) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        *why = std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id);
        return nullptr;
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
        *why = "cannot set up the decoder";
        return nullptr;
    }
    // A damaged stream can announce larger frames than its header did, and the decoder then
    // refuses them. This limits the area only: 8192x2048 has as many pixels as 4096x4096, so
    // NextFrame checks the sides as well.
    ctx->max_pixels = int64_t(kMaxSide) * kMaxSide;
    if (const int r = avcodec_open2(ctx.get(), codec, nullptr); r < 0) {
        *why = "cannot open the decoder (" + AvError(r) + ")";
        return nullptr;
    }
    return ctx;
}

// Packets of one stream through its decoder, frame by frame.
class FrameReader {
  public:
    // Both pointers are borrowed: the format and codec contexts must outlive the reader.
    FrameReader(AVFormatContext* fmt, AVCodecContext* ctx, int stream)
        : fmt_(fmt), ctx_(ctx), stream_(stream), pkt_(av_packet_alloc()) {}

    // True with a frame in out; false at the end (error empty) or on damage.
    bool Next(AVFrame* out, std::string* error) {
        if (!pkt_) {
            *error = "out of memory";
            return false;
        }
        // Asks for a frame first and feeds a packet only when the decoder wants one, since a
        // packet may give no frame or several.
        for (;;) {
            const int r = avcodec_receive_frame(ctx_, out);
            if (r == 0) return true;
            // The error stays empty here, which is how callers tell the end from damage.
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) {
                *error = "cannot decode (" + AvError(r) + ")";
                return false;
            }
            // Nothing is left to feed after the flush, so going on would loop for ever.
            if (flushed_) return false;
            const int rd = av_read_frame(fmt_, pkt_.get());
            if (rd < 0) {
                // A file cut short reads as its end; what was decoded so far still plays.
                flushed_ = true;
                // A null packet makes the decoder give out the frames it was holding back for
                // reordering, and then EOF.
                avcodec_send_packet(ctx_, nullptr);
                continue;
            }
            if (pkt_->stream_index == stream_) {
                const int s = avcodec_send_packet(ctx_, pkt_.get());
                // A damaged packet is dropped and decoding goes on with the next one; other errors
                // end it.
                if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
                    av_packet_unref(pkt_.get());
                    *error = "cannot decode (" + AvError(s) + ")";
                    return false;
                }
            }
            // Packets of other streams come through here too and must give up their data before
            // the next read.
            av_packet_unref(pkt_.get());
        }
    }

  private:
    AVFormatContext* fmt_;
    AVCodecContext* ctx_;
    int stream_;
    PacketPtr pkt_;
    bool flushed_ = false;
};

// An unset or invalid rate becomes 0, which Open takes as a sign to try the next source.
double Rate(AVRational r) {
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0;
}

struct DecoderState {
    FormatPtr fmt;
    CodecPtr ctx;
    FramePtr frame{av_frame_alloc()};
    // Declared after fmt and ctx, so it is destroyed before the contexts it points into.
    std::unique_ptr<FrameReader> reader;
    SwsContext* sws = nullptr;
    // swscale may write past the end of a row: it converts into a padded picture of its own.
    uint8_t* rgba[4] = {};
    int pitch[4] = {};
    ~DecoderState() {
        sws_freeContext(sws);
        // All planes share one allocation that starts at the first, so this frees everything.
        av_freep(&rgba[0]);
    }
};

}  // namespace

class FfmpegDecoder final : public VideoDecoder {
  public:
    static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* error);
    bool NextFrame(Bitmap& out) override;

  private:
    std::unique_ptr<DecoderState> s_ = std::make_unique<DecoderState>();
};

std::unique_ptr<VideoDecoder> OpenFfmpegDecoder(const std::string& path, std::string* error) {
    return FfmpegDecoder::Open(path, error);
}

// Everything is built in locals and moved into the decoder at the end, so an early return frees
// whatever was opened so far.
std::unique_ptr<VideoDecoder> FfmpegDecoder::Open(const std::string& path, std::string* error) {
    std::string why;
    auto fail = [&](const std::string& w) {
        if (error) *error = Fail(path, w);
        return nullptr;
    };
    FormatPtr fmt = OpenInput(path, &why);
    if (!fmt) return fail(why);
    const AVCodec* unused = nullptr;
    // Asking for the decoder makes the search pass over streams that FFmpeg has no decoder for;
    // the result itself is not needed, as OpenCodec looks it up again.
    const int vs = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &unused, 0);
    if (vs < 0) return fail("no video stream");
    AVStream* st = fmt->streams[vs];
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return fail("unsupported picture size " + std::to_string(w) + "x" + std::to_string(h));
    // The average rate comes first, as it matches frame count to length; 30000/1001 gives about
    // 29.97.
    double fps = Rate(st->avg_frame_rate);
    if (!(fps > 0)) fps = Rate(st->r_frame_rate);
    if (!(fps > 0) || fps > kMaxFps) return fail("no usable frame rate");
    // The demuxer can then skip the other streams' packets instead of handing them out to be
    // dropped.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != vs) fmt->streams[i]->discard = AVDISCARD_ALL;
    CodecPtr ctx = OpenCodec(st, &why);
    if (!ctx) return fail(why);

    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder());
    VideoInfo& in = d->info_;
    in.width = w;
    in.height = h;
    in.fps = fps;
    // 0 when the container does not say; the count is then worked out from the length below.
    in.frameCount = st->nb_frames;
    if (fmt->duration > 0)
        in.length = double(fmt->duration) / AV_TIME_BASE;
    else if (st->duration > 0)
        in.length = double(st->duration) * av_q2d(st->time_base);
    if (in.frameCount <= 0) {
        double seconds = 0;
        if (st->duration > 0) seconds = st->duration * av_q2d(st->time_base);
        if (!(seconds > 0) && fmt->duration > 0) seconds = double(fmt->duration) / AV_TIME_BASE;
        // Rounded, not cut: 10.01 s at 29.97 gives 300 frames even if the product falls just
        // short.
        in.frameCount = int64_t(std::llround(seconds * fps));
    }
    if (in.frameCount <= 0) return fail("no frames");
    // Taken from the frame count, so the last frame gets its full time: 300 frames at 25 fps last
    // 12 s, whatever length the container states.
    in.duration = double(in.frameCount) / fps;
    // Tells only that there is an audio stream; decoding it may still fail.
    in.hasAudio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    if (!d->s_->frame) return fail("out of memory");
    // Takes the raw pointers before the moves below; moving a unique_ptr leaves its object where
    // it is, so they stay valid.
    d->s_->reader = std::make_unique<FrameReader>(fmt.get(), ctx.get(), vs);
    d->s_->fmt = std::move(fmt);
    d->s_->ctx = std::move(ctx);
    return d;
}

bool FfmpegDecoder::NextFrame(Bitmap& out) {
    // An error is final: later calls fail at once, without touching the decoder. At the plain end
    // of the file error_ stays empty.
    if (!error_.empty()) return false;
    AVFrame* f = s_->frame.get();
    if (!s_->reader->Next(f, &error_)) return false;
    const auto fmt = AVPixelFormat(f->format);
    // Checked for each frame, because size and pixel format can change in mid-stream.
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxSide || f->height > kMaxSide ||
        fmt == AV_PIX_FMT_NONE || !sws_isSupportedInput(fmt)) {
        av_frame_unref(f);
        error_ = "cannot convert a frame";
        return false;
    }
    // Frames that change size on the way are scaled to the size the file announced.
    s_->sws = sws_getCachedContext(s_->sws, f->width, f->height, fmt, info_.width, info_.height,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The cached call frees the old context when it needs another, so storing its result straight
    // back neither leaks nor leaves a stale pointer.
    if (!s_->sws) {
        av_frame_unref(f);
        error_ = "cannot convert a frame";
        return false;
    }
    // Allocated with the first frame and reused, as the target size never changes.
    if (!s_->rgba[0] &&
        av_image_alloc(s_->rgba, s_->pitch, info_.width, info_.height, AV_PIX_FMT_RGBA, 64) < 0) {
        av_frame_unref(f);
        error_ = "out of memory";
        return false;
    }
    const int rows = sws_scale(s_->sws, f->data, f->linesize, 0, f->height, s_->rgba, s_->pitch);
    av_frame_unref(f);
    if (rows <= 0) {
        error_ = "cannot convert a frame";
        return false;
    }
    out.width = info_.width;
    out.height = info_.height;
    const size_t row = size_t(out.width) * 4;
    out.rgba.resize(row * size_t(out.height));
    // Copied row by row to drop the padding: a picture 100 wide has 400 bytes of pixels in a row,
    // but a pitch of 448 when aligned to 64.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgba[size_t(y) * row], s_->rgba[0] + size_t(y) * size_t(s_->pitch[0]),
                    row);
    return true;
}

namespace {

// One channel's sample i of an audio frame as -1..1.
float SampleAt(const AVFrame* f, int ch, int i) {
    const int channels = f->ch_layout.nb_channels;
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t* base = planar ? f->extended_data[ch] : f->extended_data[0];
    // Planar audio keeps a plane per channel, packed audio interleaves them: in stereo, sample 3
    // of channel 1 is at 3 * 2 + 1 = 7.
    const int at = planar ? i : i * channels + ch;
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(base)[at];
        case AV_SAMPLE_FMT_DBL:
            return float(reinterpret_cast<const double*>(base)[at]);
        case AV_SAMPLE_FMT_S16:
            // -32768 becomes exactly -1, and 32767 ends just below 1.
            return reinterpret_cast<const int16_t*>(base)[at] / 32768.f;
        case AV_SAMPLE_FMT_S32:
            return float(reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0);
        case AV_SAMPLE_FMT_U8:
            // Unsigned, with silence at 128: 0 becomes -1 and 255 about 0.99.
            return (base[at] - 128) / 128.f;
        default:
            // Any other sample format reads as silence.
            return 0;
    }
}

}  // namespace

// Decodes the best audio stream to mono floats at its own rate, then resamples them to kAudioRate
// as 16-bit samples.
AudioClip DecodeAudioFfmpeg(const std::string& path, std::string* error, double maxSeconds) {
    AudioClip clip;
    std::string why;
    auto fail = [&](const std::string& w) {
        if (error) *error = Fail(path, w);
        return AudioClip{};
    };
    FormatPtr fmt = OpenInput(path, &why);
    if (!fmt) return fail(why);
    const int as = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // No audio stream is not a failure: the clip is empty and error is left alone.
    if (as < 0) return clip;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != as) fmt->streams[i]->discard = AVDISCARD_ALL;
    CodecPtr ctx = OpenCodec(fmt->streams[as], &why);
    if (!ctx) return fail(why);
    const int rate = ctx->sample_rate;
    // The rate sizes the buffer and divides below, so zero and absurd values must stop here.
    if (rate < 1000 || rate > 384000) return fail("unsupported sample rate");
    FramePtr frame(av_frame_alloc());
    if (!frame) return fail("out of memory");
    FrameReader reader(fmt.get(), ctx.get(), as);
    // Bounds memory whatever the file's length: 11 s at 48000 Hz is 528000 samples.
    const size_t cap = size_t(maxSeconds * rate);
    std::vector<float> mono;
    // At the cap the first test fails, so nothing more is decoded and the rest of the file goes
    // unread.
    while (mono.size() < cap && reader.Next(frame.get(), &why)) {
        const AVFrame* f = frame.get();
        const int channels = f->ch_layout.nb_channels;
        if (channels <= 0 || channels > 16 || !f->extended_data) {
            av_frame_unref(frame.get());
            return fail("unsupported channel layout");
        }
        for (int i = 0; i < f->nb_samples && mono.size() < cap; ++i) {
            float sum = 0;
            for (int ch = 0; ch < channels; ++ch) sum += SampleAt(f, ch, i);
            // The mean, not the sum, keeps the mix in range: 0.9 and 0.5 give 0.7.
            mono.push_back(sum / channels);
        }
        av_frame_unref(frame.get());
    }
    // Set only on damage, not at the end of the stream. The samples gathered up to then are
    // dropped, as fail returns an empty clip.
    if (!why.empty()) return fail(why);
    // Linear resampling: the sound of a short intro does not need better.
    const size_t n = size_t(double(mono.size()) * kAudioRate / rate);
    clip.samples.resize(n);
    // With no samples n is 0, so the size() - 1 below cannot wrap around.
    for (size_t i = 0; i < n; ++i) {
        // The place in the source for output sample i: if the source has half the output's rate,
        // sample 3 reads at 1.5, midway between source samples 1 and 2.
        const double at = double(i) * rate / kAudioRate;
        const size_t a = std::min(size_t(at), mono.size() - 1);
        // Past the last source sample both indexes stay on it, so the tail repeats it instead of
        // reading beyond the end.
        const size_t b = std::min(a + 1, mono.size() - 1);
        const double t = at - double(a);
        const double v = mono[a] * (1 - t) + mono[b] * t;
        // Clamped before scaling, since float sources may exceed 1 and would overflow 16 bits; 1
        // becomes 32767 and -1 becomes -32767.
        clip.samples[i] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    }
    return clip;
}

}  // namespace eng::media
