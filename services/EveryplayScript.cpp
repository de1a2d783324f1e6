/*
 * Puts the recorder behind one check, isEnabled, which joins the recorder's own state with the
 * player's video switch. Starting, sharing and playback need that check to pass, while stopping
 * needs only a running recording. Awake fetches the recorder and subscribes the handlers, so
 * before it has run these calls do nothing.
 */
#include "services/EveryplayScript.h"

#include <string>

#include "engine/Log.h"
#include "progress/GameSettings.h"
#include "sdk/Recorder.h"

namespace {

// Counts as off while there is no settings object, so nothing is recorded before the settings
// exist.
bool VideoSwitch() {
    return GameSettings::settings && GameSettings::settings->video();
}

}  // namespace

void EveryplayScript::Awake() {
    _recorder = &sdk::Recorder::Instance();
    const eng::ObjectRef owner = gameObject().ref();
    // The handlers capture a bare this, so the ids are kept for OnDestroy to unsubscribe with; a
    // handler left behind could call into a destroyed component.
    _started = _recorder->recordingStarted.Subscribe([this] { RecordingStarted(); }, owner);
    _stopped = _recorder->recordingStopped.Subscribe([this] { RecordingStopped(); }, owner);
    _ready =
        _recorder->readyForRecording.Subscribe([this](bool on) { ReadyForRecording(on); }, owner);
}

void EveryplayScript::OnDestroy() {
    // Null if Awake never ran, and then there is nothing to unsubscribe.
    if (!_recorder) return;
    _recorder->recordingStarted.Unsubscribe(_started);
    _recorder->recordingStopped.Unsubscribe(_stopped);
    _recorder->readyForRecording.Unsubscribe(_ready);
}

// Worked out afresh on each call, so a change of the video switch counts from the next call on.
bool EveryplayScript::isEnabled() const {
    return _recorder && _recorder->IsRecordingSupported() && _recorder->IsReadyForRecording() &&
           VideoSwitch();
}

bool EveryplayScript::StartRecording() {
    if (!_recorder) return false;
    // Both answers are read before the decision, so a refused start still logs its reasons.
    const bool enabled = isEnabled();
    const bool recording = _recorder->IsRecording();
    eng::Log::Line(std::string("Start recording enabled: ") + eng::BoolText(enabled) +
                   " Recording " + eng::BoolText(recording));
    eng::Log::Line(std::string("support: ") + eng::BoolText(_recorder->IsRecordingSupported()) +
                   " isready: " + eng::BoolText(_recorder->IsReadyForRecording()) +
                   " isenable: " + eng::BoolText(VideoSwitch()));
    // A start during a recording returns false and leaves that recording running.
    if (!enabled || recording) return false;
    eng::Log::Line("RECORDING -------------");
    _recorder->StartRecording();
    return true;
}

bool EveryplayScript::StopRecording() {
    // A recording that has started always ends, even when the folder or the switch went
    // away meanwhile: the recorder then saves the clip or says why not.
    if (!_recorder || !_recorder->IsRecording()) return false;
    _recorder->StopRecording();
    // Makes its own isEnabled check. If the player turned the switch off midway, the recording
    // still stops and the result is true, but no sharing dialog opens.
    ShowSharingModal();
    return true;
}

void EveryplayScript::ShowSharingModal() {
    // isEnabled is false for a null recorder, so no separate test is needed.
    if (isEnabled()) _recorder->ShowSharingModal();
}

void EveryplayScript::PlayLastRecording() {
    if (isEnabled()) _recorder->PlayLastRecording();
}

void EveryplayScript::RecordingStarted() {
    eng::Log::Line("RecordingStarted");
}

void EveryplayScript::RecordingStopped() {
    eng::Log::Line("RecordingStopped");
}

void EveryplayScript::ReadyForRecording(bool enable) {
    eng::Log::Line(std::string("ReadyForRecording:") + eng::BoolText(enable));
}
