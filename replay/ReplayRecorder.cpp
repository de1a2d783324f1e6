/*
 * Turns a live round into a replay and, when given one, feeds it back in through the play objects.
 * Begin, and Resume after it for a kept round, set up the state; Start subscribes to the round's
 * events, and the launcher's first turn starts the clock that Update moves. Inputs pass through
 * Record, which stamps them with that clock. Finish closes the round once and hands the replay to
 * ReplaySession and, for a player's own round, to ReplayStore.
 */
#include "replay/ReplayRecorder.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "progress/GameSettings.h"
#include "progress/ScorePanel.h"
#include "replay/ReplayStore.h"
#include "screens/Continue.h"
#include "services/GameManager.h"

void ReplayRecorder::Begin(const std::string& mode, int32_t level, uint64_t seed,
                           std::optional<Replay> playback) {
    _replay = {};
    _replay.mode = mode;
    _replay.rulesVersion = CurrentRulesVersion();
    _replay.fingerprint = CurrentConstantsFingerprint();
    _replay.level = level;
    _replay.seed = seed;
    _playback = std::move(playback);
    _next = 0;
}

// Begin has to come first, as the kept replay's mode is compared with the one set there. The first
// check that fails leaves its message in error, and _replay is replaced only when all have passed.
bool ReplayRecorder::Resume(const std::string& text) {
    Replay kept;
    std::string error;
    if (text.empty()) {
        error = "it was kept without one";
    } else if (!DecodeReplayText(text, kept, error)) {
    } else if (kept.endCause != ReplayEnd::InPlay || kept.mode != _replay.mode) {
        error = "it is not this round's";
    } else if (kept.rulesVersion != CurrentRulesVersion() ||
               kept.fingerprint != CurrentConstantsFingerprint()) {
        error = "it was made under other rules";
    }
    if (!error.empty()) {
        // A replay lacking its beginning could not be played, so recording goes off for the whole
        // round; Record, SoFar and Finish all look at this flag.
        _recording = false;
        eng::Log::Line("The continued round has no replay: " + error);
        return false;
    }
    _replay = std::move(kept);
    // The clock itself is set at the first turn, in Start's handler: a round kept at step 640 goes
    // on from 640, not from 0.
    _resumeAt = _replay.steps;
    return true;
}

void ReplayRecorder::Start() {
    const eng::Ref<ReplayRecorder> self(this);
    const eng::ObjectRef owner = gameObject().ref();
    if (PivotRotation* p = pivotRotation.Get())
        p->gameStartEvent.Subscribe(
            [self] {
                // A later start event must not set the clock back, so only the first counts.
                // FeedDue runs at once because an input may be due at the starting step itself.
                if (!self || self->_started) return;
                self->_started = true;
                self->_clock = self->_resumeAt.value_or(0);
                self->FeedDue();
            },
            owner);
    if (GamePlay* g = gamePlay.Get()) {
        g->replaying = _playback.has_value();
        g->tapped.Subscribe(
            [self] {
                if (self) self->Record(ReplayInput::Kind::Tap);
            },
            owner);
        g->shotFired.Subscribe(
            [self](CircleColor* orb, Circle* slot) {
                if (!self || !slot || !self->_started || self->_ended) return;
                ++self->_replay.result.shots;
                if (orb)
                    self->_replay.result.highest =
                        std::max(self->_replay.result.highest, orb->number());
            },
            owner);
        g->numberDoubled.Subscribe(
            [self](CircleColor*, int32_t before) {
                if (!self || !self->_started || self->_ended) return;
                ++self->_replay.result.merges;
                self->_replay.result.highest = std::max(self->_replay.result.highest, before * 2);
            },
            owner);
        g->roundEnded.Subscribe(
            [self](GamePlay::GameOverType t) {
                if (self)
                    self->Finish(t == GamePlay::GameOverType::SlotsFull ? ReplayEnd::SlotsFull
                                                                        : ReplayEnd::LapsFinshed);
            },
            owner);
    }
    if (Continue* c = continuePanel.Get()) {
        c->continued.Subscribe(
            [self] {
                if (self) self->Record(ReplayInput::Kind::Continue);
            },
            owner);
        // The offer's own cancel (its button or countdown) closes a round that had not ended.
        c->cancelled.Subscribe(
            [self] {
                // EndByPlayer finishes the round before it calls OnCancel, so a cancel raised from
                // there finds _ended set and is not recorded a second time.
                if (!self || self->_ended || !self->_started) return;
                self->Record(ReplayInput::Kind::End, uint8_t(ReplayEnd::Declined));
                self->Finish(ReplayEnd::Declined);
            },
            owner);
    }
}

void ReplayRecorder::OnDestroy() {
    if (playerLevel && GameSettings::settings) GameSettings::settings->data.level = *playerLevel;
}

void ReplayRecorder::Update() {
    if (!_started || _ended || gameObject().engine().time.deltaTime <= 0) return;
    if (_clock >= kMaxReplaySteps) {
        // Longer than any replay may be: the round goes on without one.
        if (_recording) eng::Log::Line("The round is too long for a replay; it goes on without");
        _recording = false;
        return;
    }
    ++_clock;
    FeedDue();
}

void ReplayRecorder::FeedDue() {
    // Relies on the inputs standing in order of step, as the loop stops at the first one not yet
    // due. With inputs at 3, 3 and 7, clock 3 hands over two and leaves _next at 2. They run
    // before the next Update moves the clock, so Record stamps them 3 again.
    if (!_playback) return;
    // Handed to the start of the next step, where a player's input would reach the round.
    while (_next < _playback->inputs.size() && _playback->inputs[_next].step <= _clock) {
        const ReplayInput in = _playback->inputs[_next++];
        const eng::Ref<ReplayRecorder> self(this);
        gameObject().engine().Post([self, in] {
            if (self) self->Apply(in);
        });
    }
}

void ReplayRecorder::Apply(const ReplayInput& in) {
    switch (in.kind) {
        case ReplayInput::Kind::Tap:
            if (GamePlay* g = gamePlay.Get()) g->Tap();
            break;
        case ReplayInput::Kind::Continue:
            if (Continue* c = continuePanel.Get()) c->Disappear();
            break;
        case ReplayInput::Kind::End:
            EndByPlayer(ReplayEnd(in.arg));
            break;
    }
}

size_t ReplayRecorder::inputsLeft() const {
    return _playback ? _playback->inputs.size() - _next : 0;
}

void ReplayRecorder::Record(ReplayInput::Kind kind, uint8_t arg) {
    // Before the launcher first turns a tap fires nothing and changes nothing.
    if (!_started || _ended || !_recording) return;
    // One dropped input would make the rest of the replay play out differently, so a full list
    // ends the recording instead of skipping the input.
    if (_replay.inputs.size() >= kMaxReplayInputs) {
        eng::Log::Line("The round has too many inputs for a replay; it goes on without");
        _recording = false;
        return;
    }
    _replay.inputs.push_back({_clock, kind, arg});
}

void ReplayRecorder::EndByPlayer(ReplayEnd cause) {
    if (_ended) return;
    // Record ignores inputs once _ended is set, so the End entry has to go in before Finish.
    Record(ReplayInput::Kind::End, uint8_t(cause));
    Finish(cause);
    if (GameManager::instance) GameManager::instance->StopRecord();
    if (Continue* c = continuePanel.Get()) c->OnCancel();
}

// Shots, merges and highest were counted as their events came; score and laps are read here, and a
// missing object leaves its field as it was. 640 steps give 10 seconds.
void ReplayRecorder::FillResult() {
    _replay.steps = _clock;
    _replay.result.seconds = double(_clock) / kReplayStepsPerSecond;
    if (const ScorePanel* s = scorePanel.Get()) _replay.result.score = s->score();
    if (const PivotRotation* p = pivotRotation.Get()) _replay.result.laps = p->lapsInt();
}

void ReplayRecorder::Finish(ReplayEnd cause) {
    if (_ended) return;
    _ended = true;
    FillResult();
    _replay.endCause = cause;
    _replay.result.end = ReplayEndName(cause);
    // _ended and the result are set even without a recording, so ended() still reports the close;
    // only the handing over is skipped.
    if (!_recording || !_started) return;
    ReplaySession::Finished(_replay);
    // A round that was itself played from a replay reaches the session and the finished event but
    // is not written to the store.
    if (ReplayStore::enabled() && !_playback) {
        // Before the game-over screen records the round, so the best score is the one before.
        const bool best = GameSettings::settings &&
                          _replay.result.score > int64_t(GameSettings::settings->highscore());
        std::string error;
        if (!ReplayStore::Keep(_replay, best, &error))
            eng::Log::Line("Could not keep the round's replay: " + error);
    }
    finished.Invoke(_replay);
}

std::string ReplayRecorder::SoFar() const {
    if (!_recording || !_started || _ended) return {};
    Replay r = _replay;
    r.steps = _clock;
    r.result.seconds = double(_clock) / kReplayStepsPerSecond;
    if (const ScorePanel* s = scorePanel.Get()) r.result.score = s->score();
    r.result.laps = 0;
    r.endCause = ReplayEnd::InPlay;
    r.result.end.clear();
    return EncodeReplayText(r);
}

// --- the session ----------------------------------------------------------------------------

namespace {
std::optional<Replay> gNext;
std::optional<Replay> gFinished;
}  // namespace

void ReplaySession::PlayNext(const Replay& replay) {
    gNext = replay;
}

std::optional<Replay> ReplaySession::TakeNext() {
    // Moving from an optional leaves it engaged, so the reset is what makes HasNext false
    // afterwards.
    std::optional<Replay> r = std::move(gNext);
    gNext.reset();
    return r;
}

bool ReplaySession::HasNext() {
    return gNext.has_value();
}

void ReplaySession::Finished(const Replay& replay) {
    gFinished = replay;
}

std::optional<Replay> ReplaySession::TakeFinished() {
    std::optional<Replay> r = std::move(gFinished);
    gFinished.reset();
    return r;
}

// The reference is to the slot itself: a later Finished, TakeFinished or Clear changes what it
// shows, so copy the value to hold on to it.
const std::optional<Replay>& ReplaySession::LastFinished() {
    return gFinished;
}

void ReplaySession::Clear() {
    gNext.reset();
    gFinished.reset();
}
