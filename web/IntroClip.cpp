// The browser build's only video is the intro, and it carries no file for it: its frames
// are drawn live by the same art code the desktop build encodes, and look the same.
#include <string>

#include "app/intro/IntroArt.h"
#include "engine/media/Video.h"

namespace eng::media {

namespace {

bool IsIntro(const std::string& path) {
    const std::string name = "brindlewick.mp4";
    return path.size() >= name.size() &&
           path.compare(path.size() - name.size(), name.size(), name) == 0;
}

}  // namespace

struct VideoDecoder::State {
    int next = 0;
};

VideoDecoder::VideoDecoder() : s_(std::make_unique<State>()) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* error) {
    if (!IsIntro(path)) {
        if (error) *error = "'" + path + "': no such clip in the browser build";
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> d(new VideoDecoder());
    d->info_.width = intro::kWidth;
    d->info_.height = intro::kHeight;
    d->info_.fps = intro::kFps;
    d->info_.frameCount = intro::kFrames;
    d->info_.duration = d->info_.length = double(intro::kFrames) / intro::kFps;
    d->info_.hasAudio = true;
    return d;
}

bool VideoDecoder::NextFrame(Bitmap& out) {
    if (s_->next >= intro::kFrames) return false;
    out = intro::DrawFrame(s_->next++);
    return true;
}

AudioClip DecodeAudio(const std::string& path, std::string* error, double) {
    if (!IsIntro(path)) {
        if (error) *error = "'" + path + "': no such clip in the browser build";
        return {};
    }
    return intro::MakeSound();
}

}  // namespace eng::media
