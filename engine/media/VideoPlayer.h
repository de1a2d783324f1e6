#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Overlay.h"
#include "engine/audio/Audio.h"
#include "engine/media/Video.h"

namespace eng {

class AudioSource;

// Plays one video file over everything, on black, scaled to fit the canvas with its
// proportions kept. Time is the engine's unscaled clock, so a pause does not hold it; taps
// reach nothing and do not skip it. Its object goes once it ends.
class VideoPlayer : public Overlay {
  public:
    float volume = 1;  // of the file's sound, read by Open

    // Once per player: shows the first frame at once and starts the sound. False with error
    // set when the file cannot be played; nothing is shown then.
    bool Open(const std::string& path, std::string* error);

    bool playing() const { return decoder_ && !finished_; }
    bool finished() const { return finished_; }
    const media::VideoInfo& info() const;
    int64_t shownFrame() const { return shown_; }  // index of the frame on screen
    PictureId picture() const { return picture_; }
    Event<> ended;  // once, when the last frame's time is over or the file breaks off

    void Update() override;
    void Draw(std::vector<DrawCmd>& out) override;
    void OnDestroy() override;

  private:
    void Show();
    void End();

    std::unique_ptr<media::VideoDecoder> decoder_;
    std::unique_ptr<AudioClip> sound_;  // outlives the source that plays it
    AudioSource* source_ = nullptr;
    Bitmap frame_;
    PictureId picture_ = -1;
    double elapsed_ = 0;
    int64_t shown_ = -1;
    bool finished_ = false;
};

}  // namespace eng
