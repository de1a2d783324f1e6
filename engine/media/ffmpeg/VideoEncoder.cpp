/*
 * Encodes RGBA pictures, and optionally one mono sound clip, into an MP4 file through FFmpeg. Open
 * checks the options, creates a .part file, sets up the tracks and starts the container; AddFrame
 * then sends one picture followed by the sound due by the end of it; Finish sends the remaining
 * sound, closes the container and renames the file to its target. All steps share one state object
 * with the muxer, the sound position and the picture count, and its done flag decides whether the
 * destructor deletes the partial file.
 */
#include <algorithm>
#include <cstdio>

#include "engine/Log.h"
#include "engine/media/Video.h"
#include "engine/media/ffmpeg/Ffmpeg.h"
#include "engine/media/ffmpeg/FfmpegLog.h"
#include "engine/media/ffmpeg/Mp4Out.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace eng::media {

namespace {

struct EncoderState {
    std::string path, partPath;
    Mp4Out out;
    AVFrame* audioFrame = nullptr;
    // Borrowed from the caller and read during AddFrame and Finish, so the clip must outlive the
    // encoder. Null means no audio track.
    const AudioClip* sound = nullptr;
    size_t soundAt = 0;  // samples handed to the audio encoder
    int64_t frames = 0;
    int fps = 30;
    bool done = false;

    ~EncoderState() { av_frame_free(&audioFrame); }

    // Sound up to the given sample, in the encoder's frame size; the last frame is padded.
    int FeedAudio(size_t until, bool last) {
        if (!out.audio.ctx) return 0;
        const size_t total = sound->samples.size();
        until = std::min(until, total);
        const int n = audioFrame->nb_samples;
        // Without last only full frames go out and the remainder waits for a later call. With n =
        // 1024 and until = 1470, one frame is sent and 446 samples wait; if the clip ends there,
        // the call with last sends them followed by 578 zeros.
        while (soundAt < until && (soundAt + size_t(n) <= until || last)) {
            // The encoder may still hold a reference to the buffer sent last time; this gives the
            // frame its own copy before it is overwritten.
            int r = av_frame_make_writable(audioFrame);
            if (r < 0) return r;
            auto* dst = reinterpret_cast<float*>(audioFrame->data[0]);
            for (int i = 0; i < n; ++i) {
                const size_t k = soundAt + size_t(i);
                // Scaled to the -1 to 1 range of float audio: 16384 becomes 0.5.
                dst[i] = k < total ? sound->samples[k] / 32768.f : 0.f;
            }
            // Counted in samples, which matches the audio time base of 1/kAudioRate.
            audioFrame->pts = int64_t(soundAt);
            soundAt += size_t(n);
            r = out.Send(out.audio, audioFrame);
            if (r < 0) return r;
        }
        return 0;
    }
};

}  // namespace

class FfmpegEncoder final : public VideoEncoder {
  public:
    static std::unique_ptr<VideoEncoder> Open(const std::string& path, const EncoderOptions& o,
                                              std::string* error);
    ~FfmpegEncoder() override;
    bool AddFrame(const Bitmap& frame, std::string* error) override;
    bool Finish(std::string* error) override;

  private:
    using State = EncoderState;
    std::unique_ptr<State> s_ = std::make_unique<State>();
};

std::unique_ptr<VideoEncoder> OpenFfmpegEncoder(const std::string& path, const EncoderOptions& o,
                                                std::string* error) {
    return FfmpegEncoder::Open(path, o, error);
}

FfmpegEncoder::~FfmpegEncoder() {
    // A failed or abandoned run leaves no half file.
    if (s_->done) return;
    // The path is copied out because reset destroys the state that holds it. The muxer goes with
    // that state, before its file is removed.
    const std::string part = s_->partPath;
    s_.reset();
    // Empty when Open refused the options before choosing a path.
    if (!part.empty()) std::remove(part.c_str());
}

std::unique_ptr<VideoEncoder> FfmpegEncoder::Open(const std::string& path, const EncoderOptions& o,
                                                  std::string* error) {
    std::unique_ptr<FfmpegEncoder> e(new FfmpegEncoder());
    State& s = *e->s_;
    std::string why;
    // Returning null from Open also destroys the half-built encoder, and its destructor removes
    // any .part file.
    auto fail = [&](const std::string& w) {
        if (error) *error = Log::Quote(path) + ": " + w;
        return nullptr;
    };
    // YUV 4:2:0 halves the colour planes in both directions, hence the even sizes.
    if (o.width <= 0 || o.height <= 0 || o.width % 2 || o.height % 2 || o.fps <= 0)
        return fail("size and frame rate must be positive, the size even");
    s.path = path;
    // Written beside the target and renamed at the end.
    s.partPath = path + ".part";
    s.fps = o.fps;
    // An empty clip counts as no sound, so no audio track is made for it.
    s.sound = o.sound && !o.sound->samples.empty() ? o.sound : nullptr;
    if (!s.out.Create(s.partPath, &why)) return fail(why);

    QuietFfmpegLog();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return fail("no H.264 or MPEG-4 encoder");
    e->codec_ = codec->name;
    auto video = [&](AVCodecContext& c) {
        c.width = o.width;
        c.height = o.height;
        // One tick per picture, so a plain picture index can serve as its timestamp.
        c.time_base = {1, o.fps};
        c.framerate = {o.fps, 1};
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        // At most one second between key frames, which bounds how far a seek has to decode.
        c.gop_size = o.fps;
        c.max_b_frames = 0;  // each frame decodes as it arrives: the first shows at once
        // One thread, so the same frames always make the same bytes.
        c.thread_count = 1;
        // crf belongs to the H.264 encoder; the MPEG-4 fallback gets constant quality through a
        // fixed quantizer of 3 instead.
        if (codec->id == AV_CODEC_ID_H264) {
            av_opt_set(c.priv_data, "preset", "medium", 0);
            av_opt_set(c.priv_data, "crf", "18", 0);
        } else {
            c.flags |= AV_CODEC_FLAG_QSCALE;
            c.global_quality = FF_QP2LAMBDA * 3;
        }
    };
    if (!s.out.AddTrack(s.out.video, codec, nullptr, video, &why)) return fail(why);

    if (s.sound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return fail("no AAC encoder");
        auto audio = [](AVCodecContext& a) {
            a.sample_fmt = AV_SAMPLE_FMT_FLTP;
            a.sample_rate = kAudioRate;
            av_channel_layout_default(&a.ch_layout, 1);
            a.bit_rate = 96000;
            a.time_base = {1, kAudioRate};
        };
        if (!s.out.AddTrack(s.out.audio, aac, nullptr, audio, &why)) return fail(why);
        const AVCodecContext* a = s.out.audio.ctx;
        s.audioFrame = av_frame_alloc();
        if (!s.audioFrame) return fail("out of memory");
        s.audioFrame->format = a->sample_fmt;
        s.audioFrame->sample_rate = a->sample_rate;
        av_channel_layout_copy(&s.audioFrame->ch_layout, &a->ch_layout);
        // A frame_size of 0 means the encoder takes any length, so 1024 is then picked here.
        s.audioFrame->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
        if (av_frame_get_buffer(s.audioFrame, 0) < 0) return fail("out of memory");
    }
    if (!s.out.Start(s.partPath, &why)) return fail(why);
    return e;
}

bool FfmpegEncoder::AddFrame(const Bitmap& bm, std::string* error) {
    State& s = *s_;
    std::string why;
    auto fail = [&](const std::string& w) {
        if (error) *error = Log::Quote(s.path) + ": " + w;
        return false;
    };
    if (s.out.finished) return fail("already finished");
    if (bm.width != s.out.video.ctx->width || bm.height != s.out.video.ctx->height ||
        bm.rgba.size() != size_t(bm.width) * bm.height * 4)
        return fail("a frame of the wrong size");
    // The count is raised here, so the sound sent next reaches the end of this picture and not its
    // start: after the 15th picture at 30 fps, half a second is due.
    if (!s.out.AddPicture(bm.rgba.data(), bm.width * 4, bm.width, bm.height, AV_PIX_FMT_RGBA,
                          SWS_BICUBIC, s.frames++, &why))
        return fail(why);
    // Sound in step with the pictures, so the muxer need not hold back much.
    if (const int r = s.FeedAudio(size_t(s.frames * kAudioRate / s.fps), false); r < 0)
        return fail("cannot encode (" + AvError(r) + ")");
    return true;
}

bool FfmpegEncoder::Finish(std::string* error) {
    State& s = *s_;
    std::string why;
    auto fail = [&](const std::string& w) {
        if (error) *error = Log::Quote(s.path) + ": " + w;
        return false;
    };
    // A second call after success changes nothing and reports success again.
    if (s.done) return true;
    if (s.sound) {
        // Sends all that is left, even where the sound runs longer than the pictures.
        if (const int r = s.FeedAudio(s.sound->samples.size(), true); r < 0)
            return fail("cannot encode (" + AvError(r) + ")");
    }
    if (!s.out.Finish(&why)) return fail(why);
    // Reached only once the container is closed without error, so the target name gets a complete
    // file. If the rename fails, done stays false and the destructor removes the .part file.
    if (std::rename(s.partPath.c_str(), s.path.c_str()) != 0) return fail("cannot rename");
    s.done = true;
    return true;
}

}  // namespace eng::media
