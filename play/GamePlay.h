#pragma once
#include <cstdint>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"

class Circle;
class CircleColor;
class Continue;
class GameHud;
class GameLevel;
class PivotRotation;

// The round controller on the "GamePlay" object: from the tap to the end of the round,
// and its side of the merge cascade.
class GamePlay : public eng::Component {
  public:
    enum class GameOverType { SlotsFull = 0, LapsFinshed = 1 };

    eng::Ref<GameHud> gameHud;
    eng::Ref<PivotRotation> pivotRotation;
    eng::Template particle;  // the merge burst; it and each direct child carry a particle system
    eng::Ref<Continue> continueScript;

    // After every doubling: the orb and its number before it. For tools and tests.
    eng::Event<CircleColor*, int32_t> numberDoubled;
    // Each fired orb with its landing slot, none when it swaps instead. For tools and tests.
    eng::Event<CircleColor*, Circle*> shotFired;
    // When a round ends, with its cause, before the continue panel's cancel step.
    eng::Event<GameOverType> roundEnded;

    void Start() override;
    void OnDestroy() override;

    // A player's tap on the board; none while a replay plays the round.
    void OnClick();
    // What a tap does, whoever made it: the player, or a replay at its recorded step.
    void Tap();
    // Raised at every tap, as it is handled.
    eng::Event<> tapped;
    bool replaying = false;
    void Fire(CircleColor* curr);
    // A lost round goes on with six more laps.
    void ContinueGame();

    void Rearrange(CircleColor* current);
    void MatchFound(CircleColor* circle);
    void BeforeIncreaseNumber(CircleColor* circle);
    void AddParticle(CircleColor* circle);

    // Orbs that moved or merged and still wait for their match check, oldest first.
    const std::vector<eng::Ref<CircleColor>>& pending() const { return _moved; }
    int32_t currentCombo() const { return _currentCombo; }

  private:
    void AfterLanding();
    bool isGameOver() const;
    void GameOver(GameOverType type);
    void GameStart();

    eng::Ref<GameLevel> _gameLevel;
    std::vector<eng::Ref<CircleColor>> _moved;
    int32_t _currentCombo = 0;
    eng::Ref<PivotRotation> _subscribed;  // the launcher whose events this listens to
    uint64_t _gameOverToken = 0;
    uint64_t _gameStartToken = 0;
};
