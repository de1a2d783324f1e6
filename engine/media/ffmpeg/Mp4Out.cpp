/*
 * Takes pictures through conversion, encoding and muxing into one MP4 file. The calls have an
 * order: Create makes the muxer and the packet, AddTrack opens an encoder, Start sizes the shared
 * picture from the video track and writes the header, and then pictures follow until Finish. One
 * packet and one picture are reused throughout, so calls on an object must not overlap. A step
 * that fails leaves what it allocated to the destructor.
 */
#include "engine/media/ffmpeg/Mp4Out.h"

#include "engine/media/ffmpeg/FfmpegLog.h"

namespace eng::media {

namespace {

// Returns false in every case, so a caller can report and fail in one expression; code 0 leaves
// out FFmpeg's text.
bool Failed(std::string* why, const std::string& what, int code = 0) {
    if (why) *why = code ? what + " (" + AvError(code) + ")" : what;
    return false;
}

}  // namespace

Mp4Out::~Mp4Out() {
    // These free functions accept null, so an object abandoned at any stage can be destroyed.
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&picture);
    avcodec_free_context(&video.ctx);
    avcodec_free_context(&audio.ctx);
    if (fmt) {
        // A trailer is valid only after a header, and Finish has already written it once finished
        // is set.
        if (started && !finished) av_write_trailer(fmt);
        if (fmt->pb) avio_closep(&fmt->pb);
        avformat_free_context(fmt);
    }
}

bool Mp4Out::Create(const std::string& path, std::string* why) {
    QuietFfmpegLog();
    const int rc = avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str());
    if (rc < 0 || !fmt) return Failed(why, "no MP4 muxer", rc);
    pkt = av_packet_alloc();
    return pkt || Failed(why, "out of memory");
}

bool Mp4Out::AddTrack(Track& t, const AVCodec* codec, AVDictionary** opts,
                      const std::function<void(AVCodecContext&)>& setup, std::string* why) {
    t.stream = avformat_new_stream(fmt, nullptr);
    t.ctx = avcodec_alloc_context3(codec);
    if (!t.stream || !t.ctx) return Failed(why, "out of memory");
    setup(*t.ctx);
    // MP4 keeps the codec's parameter sets in its header rather than in the packets; the encoder
    // must know this before it opens.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) t.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(t.ctx, codec, opts);
    if (rc < 0) return Failed(why, std::string("cannot open ") + codec->name, rc);
    rc = avcodec_parameters_from_context(t.stream->codecpar, t.ctx);
    if (rc < 0) return Failed(why, "cannot set up the stream", rc);
    // Only a wish: writing the header may choose another time base, which is why Send rescales.
    t.stream->time_base = t.ctx->time_base;
    if (t.ctx->codec_type == AVMEDIA_TYPE_VIDEO) t.stream->avg_frame_rate = t.ctx->framerate;
    return true;
}

bool Mp4Out::Start(const std::string& path, std::string* why) {
    picture = av_frame_alloc();
    if (!picture) return Failed(why, "out of memory");
    picture->format = video.ctx->pix_fmt;
    picture->width = video.ctx->width;
    picture->height = video.ctx->height;
    int rc = av_frame_get_buffer(picture, 0);
    if (rc < 0) return Failed(why, "out of memory", rc);
    rc = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return Failed(why, "cannot create the file", rc);
    AVDictionary* mux = nullptr;
    // The index first, so a player can start before it has read the whole file.
    av_dict_set(&mux, "movflags", "+faststart", 0);
    rc = avformat_write_header(fmt, &mux);
    av_dict_free(&mux);
    if (rc < 0) return Failed(why, "cannot write the header", rc);
    started = true;
    return true;
}

bool Mp4Out::AddPicture(const uint8_t* pixels, int pitch, int width, int height,
                        AVPixelFormat format, int scaling, int64_t pts, std::string* why) {
    // Cached: rebuilt only when the pictures change size.
    sws = sws_getCachedContext(sws, width, height, format, picture->width, picture->height,
                               AVPixelFormat(picture->format), scaling, nullptr, nullptr, nullptr);
    if (!sws) return Failed(why, "cannot convert the picture");
    // The encoder may still hold a reference to the previous picture; this gives a buffer of its
    // own rather than overwriting that one.
    int rc = av_frame_make_writable(picture);
    if (rc < 0) return Failed(why, "out of memory", rc);
    const uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};  // swscale reads 4
    const int strides[4] = {pitch, 0, 0, 0};
    sws_scale(sws, planes, strides, 0, height, picture->data, picture->linesize);
    picture->pts = pts;
    rc = Send(video, picture);
    return rc >= 0 || Failed(why, "cannot encode", rc);
}

int Mp4Out::Send(Track& t, const AVFrame* frame) {
    int rc = avcodec_send_frame(t.ctx, frame);
    // An encoder that was already flushed answers a second flush with EOF, which counts as done.
    if (rc == AVERROR_EOF && !frame) rc = 0;
    while (rc >= 0) {
        rc = avcodec_receive_packet(t.ctx, pkt);
        // EAGAIN means the encoder wants more input and EOF that it is drained; neither is a
        // failure.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) break;
        // With 1/30 in the encoder and 1/15360 in the stream, a pts of 30 becomes 15360, both 1 s.
        av_packet_rescale_ts(pkt, t.ctx->time_base, t.stream->time_base);
        pkt->stream_index = t.stream->index;
        rc = av_interleaved_write_frame(fmt, pkt);  // takes the packet's data
    }
    return rc;
}

bool Mp4Out::Finish(std::string* why) {
    if (finished) return Failed(why, "already finished");
    int rc = Send(video, nullptr);
    if (rc >= 0 && audio.ctx) rc = Send(audio, nullptr);
    if (rc < 0) return Failed(why, "cannot finish encoding", rc);
    // Set before the trailer is written, so that the destructor does not write it again if this
    // one fails.
    finished = true;
    rc = av_write_trailer(fmt);
    // Closed even when the trailer failed; the pointer becomes null, so the destructor skips it.
    const int closed = avio_closep(&fmt->pb);
    if (rc < 0 || closed < 0) return Failed(why, "cannot finish the file", rc < 0 ? rc : closed);
    return true;
}

}  // namespace eng::media
