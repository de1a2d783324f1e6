#pragma once
#include <future>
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
    // As Open, but the file is opened, its first frame decoded and its sound read on a worker,
    // so that a start is not held up: black until then, and its time runs from its first frame.
    // A file that cannot be played logs failure followed by the reason, and the player ends.
    void OpenInBackground(const std::string& path, std::string failure);
    // Blocks until a background open is done; it is taken up by the next update.
    void WaitForOpen();

    bool playing() const {
        return (decoder_ || pending_.valid() || !queued_.empty()) && !finished_;
    }
    bool finished() const { return finished_; }
    const media::VideoInfo& info() const;
    int64_t shownFrame() const { return shown_; }  // index of the frame on screen
    PictureId picture() const { return picture_; }
    Event<> ended;  // once, when the last frame's time is over or the file breaks off

    void Update() override;
    void Draw(std::vector<DrawCmd>& out) override;
    void OnDestroy() override;

  private:
    struct Opened {
        std::unique_ptr<media::VideoDecoder> decoder;  // null when error says why
        Bitmap first;
        AudioClip sound;
        std::string error, soundError;
    };
    static Opened OpenFile(const std::string& path);
    void Begin(Opened o);
    void StartWorker();
    void Show();
    void End();

    std::string queued_;  // to be opened by a worker from the next step on
    std::future<Opened> pending_;
    std::string failure_;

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
