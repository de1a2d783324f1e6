#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Event.h"
#include "engine/Object.h"
#include "replay/Replay.h"

class Continue;
class GamePlay;
class PivotRotation;
class ScorePanel;

// The round's own clock and its replay. The clock starts when the launcher first turns and
// moves one step with every engine step in which game time moves, so pauses, panels, ads, a
// lost focus and the frame rate leave it alone. Every input that reaches the round is written
// down at its step; a replay given to the round is fed back in at the same place, before the
// step it was made in, so the round cannot tell the two apart.
class ReplayRecorder : public eng::Component {
  public:
    eng::Ref<GamePlay> gamePlay;
    eng::Ref<PivotRotation> pivotRotation;
    eng::Ref<Continue> continuePanel;
    eng::Ref<ScorePanel> scorePanel;

    // Called as the scene is made: the round's start, and the replay it plays if any.
    void Begin(const std::string& mode, int32_t level, uint64_t seed,
               std::optional<Replay> playback);
    // A kept round goes on: its replay so far, whose clock carries on where it was kept.
    // False (and no replay for this round) when the text is none of this round's.
    bool Resume(const std::string& text);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The player's own level, given back as the screen of a replayed round goes.
    std::optional<int32_t> playerLevel;

    // The round is closed by its player: the bot's shot limit, the continue offer turned down.
    void EndByPlayer(ReplayEnd cause);

    bool started() const { return _started; }
    bool ended() const { return _ended; }
    bool recording() const { return _recording; }
    bool playingBack() const { return _playback.has_value(); }
    uint32_t clock() const { return _clock; }
    // The round's replay: so far while it is on, whole once it has ended.
    const Replay& replay() const { return _replay; }
    // The replay so far as text, for a kept round; empty when this round has none.
    std::string SoFar() const;
    // The planned replay's inputs not yet fed in.
    size_t inputsLeft() const;

    eng::Event<const Replay&> finished;  // once, as the round ends

  private:
    void Record(ReplayInput::Kind kind, uint8_t arg = 0);
    void Finish(ReplayEnd cause);
    void FillResult();
    void FeedDue();
    void Apply(const ReplayInput& in);

    Replay _replay;
    std::optional<Replay> _playback;
    size_t _next = 0;  // of _playback's inputs
    bool _recording = true;
    bool _started = false;
    bool _ended = false;
    std::optional<uint32_t> _resumeAt;
    uint32_t _clock = 0;
};

// Process-wide, as the rounds come and go: the replay the next round screen plays, and the
// last round's whole replay.
class ReplaySession {
  public:
    static void PlayNext(const Replay& replay);
    static std::optional<Replay> TakeNext();
    static bool HasNext();
    // Set by the recorder as a round ends; read by whoever keeps or prints it.
    static void Finished(const Replay& replay);
    static std::optional<Replay> TakeFinished();
    static const std::optional<Replay>& LastFinished();
    static void Clear();
};
