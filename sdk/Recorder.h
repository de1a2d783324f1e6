#pragma once
// Gameplay recording as the game asks for it: supported, ready and recording queries,
// start and stop, a sharing screen and playback of the last clip, and notices of started,
// stopped and ready, which always arrive on the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/render/Picture.h"

namespace eng {
class Engine;
}  // namespace eng

namespace sdk {

class Recorder {
  public:
    virtual ~Recorder() = default;
    virtual bool IsRecordingSupported() = 0;
    virtual bool IsReadyForRecording() = 0;
    virtual bool IsRecording() = 0;
    virtual void StartRecording() = 0;
    virtual void StopRecording() = 0;
    virtual void ShowSharingModal() = 0;
    virtual void PlayLastRecording() = 0;

    eng::Event<> recordingStarted;
    eng::Event<> recordingStopped;
    eng::Event<bool> readyForRecording;

    // The recorder the game uses. Until one is set, the desktop recorder of the current
    // engine, made on first use and ended with that engine.
    static Recorder& Instance();
    // Tests install a double; nullptr goes back to the desktop recorder. Not owned.
    static void SetInstance(Recorder* r);
};

// The last recording's clip: being written, written, or failed.
struct Clip {
    std::string path;     // absolute
    std::string folder;   // absolute
    bool saving = false;  // stopped, the file not written out yet
    std::string error;    // why there is no clip, when there is none
    int width = 0, height = 0;
    int64_t frames = 0;
    double seconds = 0;
    eng::Bitmap firstFrame;  // RGBA, as decoded from the file
};

// What a sharing screen shows and the actions it offers.
struct SharingView {
    const Clip& clip;
    std::function<void()> openFolder, play, close;
};
// Builds the screen as a root object and returns it; the recorder keeps it above the
// scenes and ends it on close.
using SharingScreenBuilder = std::function<eng::GameObject*(eng::Engine&, const SharingView&)>;

struct RecorderOptions {
    int frameRate = 30;
    int height = 640;  // of the clip; its width follows the canvas
    size_t queueFrames = 4;
    std::string folder;  // empty: "videos" in the data folder
    std::function<std::chrono::system_clock::time_point()> clock;  // names the clips
};

// Desktop recorder: the engine's rendered frames, read back at a steady rate, are encoded
// on a thread of their own (H.264 in MP4) into the videos folder.
class DesktopRecorder : public Recorder {
  public:
    explicit DesktopRecorder(eng::Engine& e, RecorderOptions o = {});
    ~DesktopRecorder() override;  // finishes a clip being written
    DesktopRecorder(const DesktopRecorder&) = delete;
    DesktopRecorder& operator=(const DesktopRecorder&) = delete;

    bool IsRecordingSupported() override;
    bool IsReadyForRecording() override;
    bool IsRecording() override { return recording_; }
    void StartRecording() override;
    void StopRecording() override;
    void ShowSharingModal() override;
    void PlayLastRecording() override;

    // The clip of the last recording; empty path before the first.
    const Clip& lastClip() const { return clip_; }
    std::string Folder() const;
    // Waits until the encoder has written every frame handed over so far, and the file when
    // the recording was stopped; its notices then arrive with the next step.
    void Flush();
    int64_t framesDropped() const { return dropped_; }

    // The app's look for the sharing screen; without one, showing it writes a log line.
    static void SetSharingScreen(SharingScreenBuilder b);

  private:
    struct Session;
    struct Life {
        DesktopRecorder* recorder;
    };
    static void Encode(Session& s, const std::function<void(Clip)>& report);
    void Finished(Session* s, Clip clip);
    void BuildSharing();
    void CloseSharing();
    // Hands a notice to the game; it arrives with the next step. Main thread only.
    void Notify(std::function<void(DesktopRecorder&)> fn);

    eng::Engine& engine_;
    RecorderOptions opts_;
    std::shared_ptr<Life> life_;
    std::unique_ptr<Session> current_;
    std::vector<std::unique_ptr<Session>> finishing_;
    bool recording_ = false;
    int ready_ = -1;  // last readiness told, -1 before the first notice
    int64_t dropped_ = 0;
    Clip clip_;
    uint64_t serial_ = 0, clipSerial_ = 0;
    uint64_t sceneToken_ = 0;
    bool sharingOpen_ = false;
    eng::ObjectRef sharing_;
};

}  // namespace sdk
