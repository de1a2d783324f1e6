#pragma once
#include <cstdint>

#include "engine/Object.h"

namespace sdk {
class Recorder;
}

// The gameplay-recording wrapper on the app-wide object.
class EveryplayScript : public eng::Component {
  public:
    // Recording supported here, the recorder ready, and the player's video switch on; the
    // first of them that is false decides.
    bool isEnabled() const;

    bool StartRecording();
    bool StopRecording();
    void ShowSharingModal();
    void PlayLastRecording();

    // The recorder's notices; they only log.
    void RecordingStarted();
    void RecordingStopped();
    void ReadyForRecording(bool enable);

    void Awake() override;
    void OnDestroy() override;

  private:
    sdk::Recorder* _recorder = nullptr;  // the one the handlers are registered with
    uint64_t _started = 0, _stopped = 0, _ready = 0;
};
