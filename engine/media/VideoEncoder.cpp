extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>

#include "engine/Log.h"
#include "engine/media/Video.h"

namespace eng::media {

namespace {

// Turns a negative FFmpeg return code into readable text for the error messages.
std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace

// Owns the FFmpeg objects of one output file, so an Open that fails halfway is cleaned up by
// destroying the encoder. The exception is sound, which is borrowed: the clip must stay alive
// until Finish has read its last sample.
struct VideoEncoder::State {
    std::string path, partPath;
    AVFormatContext* oc = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    const AudioClip* sound = nullptr;
    size_t soundAt = 0;  // samples handed to the audio encoder
    int64_t frames = 0;
    int fps = 30;
    bool headerWritten = false, done = false;

    ~State() {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (oc) {
            // The file handle is not freed with the context, so it is closed first.
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
        // Until Finish has renamed the file, done is false and the partial file is deleted.
        if (!done && !partPath.empty()) std::remove(partPath.c_str());
    }

    // Everything the encoder has ready goes to the file.
    int Drain(AVCodecContext* c, AVStream* st) {
        for (;;) {
            // EAGAIN means the encoder wants more input, EOF that a flush is complete; both end
            // the loop as success.
            int r = avcodec_receive_packet(c, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
            if (r < 0) return r;
            // Encoder and stream may count time differently, since the muxer can change the
            // stream's time base when it writes the header. Frame 30 at 1/30 s becomes 15360 in a
            // stream of 1/15360 s.
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            // Takes over the packet's data and leaves pkt blank, so the one packet serves every
            // round and both streams.
            r = av_interleaved_write_frame(oc, pkt);
            if (r < 0) return r;
        }
    }

    // Sound up to the given sample, in the encoder's frame size; the last frame is padded.
    int FeedAudio(size_t until, bool last) {
        if (!audio) return 0;
        const size_t total = sound->samples.size();
        until = std::min(until, total);
        const int n = audio->frame_size > 0 ? audio->frame_size : 1024;
        // Only whole frames go out until the last call. With n = 1024 and until = 1470, one frame
        // is sent and 446 samples wait; if 1500 is the total and last is set, a second frame
        // carries 476 samples and 548 zeros.
        while (soundAt < until && (soundAt + size_t(n) <= until || last)) {
            // The encoder may still hold a reference to the previous buffer; this gives a fresh
            // one when it does.
            int r = av_frame_make_writable(audioFrame);
            if (r < 0) return r;
            auto* out = reinterpret_cast<float*>(audioFrame->data[0]);
            for (int i = 0; i < n; ++i) {
                const size_t k = soundAt + size_t(i);
                out[i] = k < total ? sound->samples[k] / 32768.f : 0.f;
            }
            // The audio time base is one sample, so the sample position is the timestamp.
            audioFrame->pts = int64_t(soundAt);
            soundAt += size_t(n);
            r = avcodec_send_frame(audio, audioFrame);
            if (r < 0) return r;
            r = Drain(audio, audioStream);
            if (r < 0) return r;
        }
        return 0;
    }
};

VideoEncoder::VideoEncoder() : s_(std::make_unique<State>()) {}
VideoEncoder::~VideoEncoder() = default;

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const std::string& path, const EncoderOptions& o,
                                                 std::string* error) {
    std::unique_ptr<VideoEncoder> e(new VideoEncoder());
    State& s = *e->s_;
    // Returning null also destroys e, and State's destructor then frees whatever was built and
    // removes the partial file.
    auto fail = [&](const std::string& why) {
        if (error) *error = Log::Quote(path) + ": " + why;
        return nullptr;
    };
    // YUV 4:2:0 stores colour at half size both ways: 720x1280 pictures carry 360x640 colour
    // planes.
    if (o.width <= 0 || o.height <= 0 || o.width % 2 || o.height % 2 || o.fps <= 0)
        return fail("size and frame rate must be positive, the size even");
    av_log_set_level(AV_LOG_ERROR);
    s.path = path;
    // Written beside the target and renamed at the end, so a failed run leaves no half file.
    s.partPath = path + ".part";
    s.fps = o.fps;
    // An empty clip counts as no sound, so no audio stream is created and FeedAudio returns at
    // once.
    s.sound = o.sound && !o.sound->samples.empty() ? o.sound : nullptr;
    if (avformat_alloc_output_context2(&s.oc, nullptr, "mp4", s.partPath.c_str()) < 0 || !s.oc)
        return fail("no MP4 muxer");

    // Asked for by name because the preset and crf options set below are libx264's own.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return fail("no H.264 or MPEG-4 encoder");
    e->codec_ = codec->name;
    s.videoStream = avformat_new_stream(s.oc, nullptr);
    s.video = avcodec_alloc_context3(codec);
    if (!s.videoStream || !s.video) return fail("out of memory");
    AVCodecContext* c = s.video;
    c->width = o.width;
    c->height = o.height;
    // One tick is one frame, so a plain frame counter serves as pts: frame 45 at 30 fps shows at
    // 1.5 s.
    c->time_base = {1, o.fps};
    c->framerate = {o.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = o.fps;
    c->max_b_frames = 0;  // each frame decodes as it arrives: the first shows at once
    // One thread, so the same frames always make the same bytes.
    c->thread_count = 1;
    // MP4 keeps the codec's setup data in the file header, not in the packets. The encoder must
    // know this before it is opened.
    if (s.oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(c->priv_data, "preset", "medium", 0);
        av_opt_set(c->priv_data, "crf", "18", 0);
    } else {
        // The MPEG-4 encoder has no crf; a fixed quantiser of 3, given in lambda units, holds its
        // quality steady instead.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
    }
    if (int r = avcodec_open2(c, codec, nullptr); r < 0)
        return fail(std::string("cannot open ") + codec->name + " (" + AvError(r) + ")");
    // Copied after avcodec_open2, because opening the encoder is what produces the setup data the
    // header needs.
    if (avcodec_parameters_from_context(s.videoStream->codecpar, c) < 0)
        return fail("cannot set up the video stream");
    s.videoStream->time_base = c->time_base;
    s.videoStream->avg_frame_rate = c->framerate;

    if (s.sound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return fail("no AAC encoder");
        s.audioStream = avformat_new_stream(s.oc, nullptr);
        s.audio = avcodec_alloc_context3(aac);
        if (!s.audioStream || !s.audio) return fail("out of memory");
        AVCodecContext* a = s.audio;
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        a->sample_rate = kAudioRate;
        av_channel_layout_default(&a->ch_layout, 1);
        a->bit_rate = 96000;
        a->time_base = {1, kAudioRate};
        if (s.oc->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = avcodec_open2(a, aac, nullptr); r < 0)
            return fail("cannot open the AAC encoder (" + AvError(r) + ")");
        if (avcodec_parameters_from_context(s.audioStream->codecpar, a) < 0)
            return fail("cannot set up the audio stream");
        s.audioStream->time_base = a->time_base;
        s.audioFrame = av_frame_alloc();
        if (!s.audioFrame) return fail("out of memory");
        s.audioFrame->format = a->sample_fmt;
        s.audioFrame->sample_rate = a->sample_rate;
        av_channel_layout_copy(&s.audioFrame->ch_layout, &a->ch_layout);
        // Format, layout and sample count must all be set before av_frame_get_buffer, which sizes
        // the buffer from them. The fallback of 1024 matches the one in FeedAudio.
        s.audioFrame->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
        if (av_frame_get_buffer(s.audioFrame, 0) < 0) return fail("out of memory");
    }

    s.frame = av_frame_alloc();
    s.pkt = av_packet_alloc();
    if (!s.frame || !s.pkt) return fail("out of memory");
    s.frame->format = c->pix_fmt;
    s.frame->width = c->width;
    s.frame->height = c->height;
    if (av_frame_get_buffer(s.frame, 0) < 0) return fail("out of memory");
    // Source and target sizes are equal, so this only converts the pixel format.
    s.sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGBA, o.width, o.height,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.sws) return fail("no RGBA to YUV conversion");

    if (int r = avio_open(&s.oc->pb, s.partPath.c_str(), AVIO_FLAG_WRITE); r < 0)
        return fail("cannot write (" + AvError(r) + ")");
    AVDictionary* mux = nullptr;
    // The index first, so a player can start before it has read the whole file.
    av_dict_set(&mux, "movflags", "+faststart", 0);
    // Comes after both streams are set up, as the header describes them; packets can be written
    // only once it succeeds.
    const int r = avformat_write_header(s.oc, &mux);
    av_dict_free(&mux);
    if (r < 0) return fail("cannot write the header (" + AvError(r) + ")");
    s.headerWritten = true;
    return e;
}

bool VideoEncoder::AddFrame(const Bitmap& bm, std::string* error) {
    State& s = *s_;
    auto fail = [&](const std::string& why) {
        if (error) *error = Log::Quote(s.path) + ": " + why;
        return false;
    };
    if (s.done) return fail("already finished");
    // The converter and the frame buffers were made for one size, so another size, or a buffer
    // that doesn't match its own dimensions, is refused before sws_scale reads it.
    if (bm.width != s.video->width || bm.height != s.video->height ||
        bm.rgba.size() != size_t(bm.width) * bm.height * 4)
        return fail("a frame of the wrong size");
    if (av_frame_make_writable(s.frame) < 0) return fail("out of memory");
    const uint8_t* src[4] = {bm.rgba.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {bm.width * 4, 0, 0, 0};
    sws_scale(s.sws, src, stride, 0, bm.height, s.frame->data, s.frame->linesize);
    // The counter then includes this picture, so the sound below is fed up to the picture's end:
    // after 15 frames at 30 fps, half a second of samples.
    s.frame->pts = s.frames++;
    int r = avcodec_send_frame(s.video, s.frame);
    if (r >= 0) r = s.Drain(s.video, s.videoStream);
    // Sound in step with the pictures, so the muxer need not hold back much.
    if (r >= 0) r = s.FeedAudio(size_t(s.frames * kAudioRate / s.fps), false);
    if (r < 0) return fail("cannot encode (" + AvError(r) + ")");
    return true;
}

bool VideoEncoder::Finish(std::string* error) {
    State& s = *s_;
    auto fail = [&](const std::string& why) {
        if (error) *error = Log::Quote(s.path) + ": " + why;
        return false;
    };
    // A repeated call after success does nothing and reports success.
    if (s.done) return true;
    // A null frame starts the flush: the encoder gives out the packets it still holds, and Drain
    // runs to EOF. No frame can be sent after it.
    int r = avcodec_send_frame(s.video, nullptr);
    if (r >= 0) r = s.Drain(s.video, s.videoStream);
    if (r >= 0 && s.audio) {
        // Feeds all the sound that is left, even where it outlasts the pictures, and pads the
        // final frame.
        r = s.FeedAudio(s.sound->samples.size(), true);
        if (r >= 0) r = avcodec_send_frame(s.audio, nullptr);
        if (r >= 0) r = s.Drain(s.audio, s.audioStream);
    }
    // Writes the index and, for faststart, moves it to the front, so the file must still be open
    // here.
    if (r >= 0) r = av_write_trailer(s.oc);
    if (r < 0) return fail("cannot finish (" + AvError(r) + ")");
    avio_closep(&s.oc->pb);
    // Renamed only once closed, when all data has been handed over. If this fails, done stays
    // false and the destructor deletes the partial file.
    if (std::rename(s.partPath.c_str(), s.path.c_str()) != 0) return fail("cannot rename");
    s.done = true;
    return true;
}

}  // namespace eng::media
