// The browser build's only video is the intro, and it carries no file for it: its frames
// are drawn live by the same art code the desktop build encodes, and look the same.
#include <string>

#include "app/intro/IntroArt.h"
#include "engine/Log.h"
#include "engine/media/Video.h"

namespace eng::media {

namespace {

bool IsIntro(const std::string& path) {
    const std::string name = "brindlewick.mp4";
    return path.size() >= name.size() &&
           path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// The intro's frames, drawn one after another as a decoder would hand them over.
class IntroFrames : public VideoDecoder {
  public:
    IntroFrames() {
        info_.width = intro::kWidth;
        info_.height = intro::kHeight;
        info_.fps = intro::kFps;
        info_.frameCount = intro::kFrames;
        info_.duration = info_.length = double(intro::kFrames) / intro::kFps;
        info_.hasAudio = true;
    }
    bool NextFrame(Bitmap& out) override {
        if (next_ >= intro::kFrames) return false;
        out = intro::DrawFrame(next_++);
        return true;
    }

  private:
    int next_ = 0;
};

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* error) {
    if (!IsIntro(path)) {
        if (error) *error = eng::Log::Quote(path) + ": no such clip in the browser build";
        return nullptr;
    }
    return std::make_unique<IntroFrames>();
}

AudioClip DecodeAudio(const std::string& path, std::string* error, double) {
    if (!IsIntro(path)) {
        if (error) *error = eng::Log::Quote(path) + ": no such clip in the browser build";
        return {};
    }
    return intro::MakeSound();
}

}  // namespace eng::media
