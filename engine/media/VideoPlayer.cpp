/*
 * Plays a video file against the engine's unscaled clock and removes its own object when the video
 * is over. Both ways of opening share OpenFile, which touches no member and so can run on a
 * worker, and Begin, which takes over its result. A background open passes from queued_ to
 * pending_ to decoder_, and Update does nothing else until the last of them is set. After that the
 * clock alone decides which frame is due, and shown_ tells how far decoding has come.
 */
#include "engine/media/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace eng {

namespace {

// Returned by reference from info() while there is no decoder, so it has to outlive the call.
const media::VideoInfo kNoVideo;

}  // namespace

// A decoder comes back only with its first frame already decoded, so Begin can show a picture at
// once.
VideoPlayer::Opened VideoPlayer::OpenFile(const std::string& path) {
    Opened o;
    o.decoder = media::VideoDecoder::Open(path, &o.error);
    if (o.decoder && !o.decoder->NextFrame(o.first)) {
        o.error = Log::Quote(path) + ": " +
                  (o.decoder->error().empty() ? "no frames" : o.decoder->error());
        o.decoder.reset();
    }
    // Sound is cut one second past the picture: a 10 s video reads at most 11 s. A failure goes to
    // soundError and leaves the decoder in place.
    if (o.decoder && o.decoder->info().hasAudio)
        o.sound = media::DecodeAudio(path, &o.soundError, o.decoder->info().duration + 1);
    return o;
}

bool VideoPlayer::Open(const std::string& path, std::string* error) {
    Opened o = OpenFile(path);
    if (!o.decoder) {
        if (error) *error = o.error;
        return false;
    }
    Begin(std::move(o));
    return true;
}

void VideoPlayer::OpenInBackground(const std::string& path, std::string failure) {
    failure_ = std::move(failure);
    // This alone makes playing() true, so Draw covers the canvas with black before any worker
    // runs.
    queued_ = path;
    // From the next step on, so that loading FFmpeg does not compete with the first frame.
    gameObject().engine().Post([self = Ref<VideoPlayer>(this)] {
        if (VideoPlayer* p = self.Get()) p->StartWorker();
    });
}

void VideoPlayer::StartWorker() {
    if (queued_.empty()) return;
    pending_ =
        std::async(std::launch::async, [path = std::move(queued_)] { return OpenFile(path); });
    // A moved-from string has no certain content; Update and a second StartWorker both rely on it
    // being empty.
    queued_.clear();
}

void VideoPlayer::WaitForOpen() {
    StartWorker();
    if (pending_.valid()) pending_.wait();
}

void VideoPlayer::Begin(Opened o) {
    decoder_ = std::move(o.decoder);
    frame_ = std::move(o.first);
    elapsed_ = 0;
    // Show counts up before it uploads, so the first frame gets index 0.
    shown_ = -1;
    finished_ = false;
    // One picture per player, so two players never fight over a texture.
    static int players = 0;
    picture_ = Pictures::Register("video#" + std::to_string(++players),
                                  {PictureKind::Dynamic, frame_.width, frame_.height, 0});
    Show();
    if (!o.soundError.empty()) Log::Line("Video: plays without sound, " + o.soundError);
    if (!o.sound.samples.empty()) {
        sound_ = std::make_unique<AudioClip>(std::move(o.sound));
        sound_->name = "video";
        source_ = gameObject().AddComponent<AudioSource>();
        source_->SetClip(sound_.get());
        source_->SetVolume(volume);
        source_->Play();
    }
}

const media::VideoInfo& VideoPlayer::info() const {
    return decoder_ ? decoder_->info() : kNoVideo;
}

void VideoPlayer::Show() {
    ++shown_;
    if (Renderer* r = gameObject().engine().renderer()) r->UpdatePicture(picture_, frame_);
}

void VideoPlayer::End() {
    if (finished_) return;
    // Set before the listeners run, so they already see finished() as true and End cannot run
    // twice.
    finished_ = true;
    if (source_) source_->Stop();
    ended.Invoke();
    gameObject().engine().Destroy(&gameObject());
}

void VideoPlayer::Update() {
    if (!queued_.empty()) return;
    if (pending_.valid()) {
        // Its time starts with its first frame: until the worker has it, black.
        if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        // get() leaves pending_ invalid, so later updates go past this branch.
        Opened o = pending_.get();
        if (!o.decoder) {
            Log::Line(failure_ + o.error);
            End();
            return;
        }
        Begin(std::move(o));
        return;
    }
    if (!playing()) return;
    elapsed_ += gameObject().engine().time.unscaledDeltaTime;
    const media::VideoInfo& in = decoder_->info();
    if (elapsed_ >= in.duration) {
        End();
        return;
    }
    // The frame whose time has come; frames passed over in a long step are decoded, unseen.
    const int64_t due = std::min(int64_t(std::floor(elapsed_ * in.fps)), in.frameCount - 1);
    // At 25 fps an elapsed time of 0.5 s gives floor(12.5) = 12. With shown_ at 9, frames 10 and
    // 11 are only decoded and 12 is shown.
    if (due <= shown_) return;
    while (shown_ + 1 < due) {
        if (!decoder_->NextFrame(frame_)) break;
        ++shown_;
    }
    // After a break in the loop shown_ + 1 is still below due, so this fails too and playback
    // ends.
    if (shown_ + 1 == due && decoder_->NextFrame(frame_)) {
        Show();
        return;
    }
    // The file broke off before its announced end.
    if (!decoder_->error().empty()) Log::Line("Video: stopped early, " + decoder_->error());
    End();
}

void VideoPlayer::Draw(std::vector<DrawCmd>& out) {
    if (!playing()) return;
    const Vec2 canvas = gameObject().engine().ScreenSize();
    out.push_back(QuadCmd{-1, {canvas.x / 2, canvas.y / 2}, canvas, 0, Color{0, 0, 0, 1}, 1, {}});
    if (!decoder_) return;  // still opening
    const float w = float(frame_.width), h = float(frame_.height);
    // The smaller ratio wins: 1280x720 on a 1920x1200 canvas gives min(1.5, 1.67) = 1.5, so
    // 1920x1080 with 60 black above and below.
    const float k = std::min(canvas.x / w, canvas.y / h);
    out.push_back(
        QuadCmd{picture_, {canvas.x / 2, canvas.y / 2}, {w * k, h * k}, 0, Color{}, 1, {}});
}

void VideoPlayer::OnDestroy() {
    if (source_) source_->Stop();
    // picture_ is still -1 when Begin never ran; otherwise an empty bitmap replaces the last
    // frame.
    if (Renderer* r = gameObject().engine().renderer(); r && picture_ >= 0)
        r->UpdatePicture(picture_, Bitmap{});
}

}  // namespace eng
