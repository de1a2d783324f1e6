#pragma once
#include <cstdint>
#include <optional>

#include "engine/Object.h"
#include "progress/KeptRound.h"

class Continue;
class GameHud;
class GameLevel;
class GamePlay;
class NextObject;
class Pause;
class PivotRotation;
class ReplayRecorder;
class ScorePanel;

// Keeps the round in play in "round.json" after every settled shot and when the round is
// paused, loses focus or the game quits; and brings a kept round back onto the board.
class RoundKeeper : public eng::Component {
  public:
    eng::Ref<GamePlay> gamePlay;
    eng::Ref<PivotRotation> pivotRotation;
    eng::Ref<GameLevel> gameLevel;
    eng::Ref<NextObject> nextObject;
    eng::Ref<ScorePanel> scorePanel;
    eng::Ref<GameHud> gameHud;
    eng::Ref<Pause> pause;
    eng::Ref<Continue> continuePanel;   // its cancel step ends every round
    eng::Ref<ReplayRecorder> recorder;  // whose replay so far is kept with the round

    void Awake() override;
    void Start() override;
    void Update() override;

    // Keeps the round as it stands if the launcher turns, else as it stood after the last
    // settled shot. Nothing once the round has ended.
    void KeepNow();
    // The round as it stands, for the file.
    KeptRound Capture() const;

    bool continued() const { return _continued; }
    bool ended() const { return _ended; }

  private:
    void Ended();
    void Restore();
    void Settled();

    std::optional<KeptRound> _restore;  // the kept round this screen continues
    std::optional<KeptRound> _pending;  // settled, not yet handed to the file
    int32_t _startLevel = 0;
    bool _continued = false;
    bool _shot = false;   // a shot has been fired on this screen
    bool _ended = false;  // the round is over: nothing more is kept
};
