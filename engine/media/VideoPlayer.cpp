#include "engine/media/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace eng {

namespace {

const media::VideoInfo kNoVideo;

}  // namespace

bool VideoPlayer::Open(const std::string& path, std::string* error) {
    std::string why;
    auto decoder = media::VideoDecoder::Open(path, &why);
    Bitmap first;
    if (decoder && !decoder->NextFrame(first)) {
        why = Log::Quote(path) + ": " + (decoder->error().empty() ? "no frames" : decoder->error());
        decoder.reset();
    }
    if (!decoder) {
        if (error) *error = why;
        return false;
    }
    decoder_ = std::move(decoder);
    frame_ = std::move(first);
    elapsed_ = 0;
    shown_ = -1;
    finished_ = false;
    // One picture per player, so two players never fight over a texture.
    static int players = 0;
    picture_ = Pictures::Register("video#" + std::to_string(++players),
                                  {PictureKind::Dynamic, frame_.width, frame_.height, 0});
    Show();
    if (decoder_->info().hasAudio) {
        std::string soundError;
        AudioClip clip = media::DecodeAudio(path, &soundError, decoder_->info().duration + 1);
        if (!soundError.empty()) Log::Line("Video: plays without sound, " + soundError);
        if (!clip.samples.empty()) {
            sound_ = std::make_unique<AudioClip>(std::move(clip));
            sound_->name = "video";
            source_ = gameObject().AddComponent<AudioSource>();
            source_->SetClip(sound_.get());
            source_->SetVolume(volume);
            source_->Play();
        }
    }
    return true;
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
    finished_ = true;
    if (source_) source_->Stop();
    ended.Invoke();
    gameObject().engine().Destroy(&gameObject());
}

void VideoPlayer::Update() {
    if (!playing()) return;
    elapsed_ += gameObject().engine().time.unscaledDeltaTime;
    const media::VideoInfo& in = decoder_->info();
    if (elapsed_ >= in.duration) {
        End();
        return;
    }
    // The frame whose time has come; frames passed over in a long step are decoded, unseen.
    const int64_t due = std::min(int64_t(std::floor(elapsed_ * in.fps)), in.frameCount - 1);
    if (due <= shown_) return;
    while (shown_ + 1 < due) {
        if (!decoder_->NextFrame(frame_)) break;
        ++shown_;
    }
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
    const float w = float(frame_.width), h = float(frame_.height);
    const float k = std::min(canvas.x / w, canvas.y / h);
    out.push_back(
        QuadCmd{picture_, {canvas.x / 2, canvas.y / 2}, {w * k, h * k}, 0, Color{}, 1, {}});
}

void VideoPlayer::OnDestroy() {
    if (source_) source_->Stop();
    if (Renderer* r = gameObject().engine().renderer(); r && picture_ >= 0)
        r->UpdatePicture(picture_, Bitmap{});
}

}  // namespace eng
