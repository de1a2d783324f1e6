#pragma once
#include <cstdint>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"

class CircleColor;
class GameHud;
class GameLevel;
class PivotRotation;

// The round controller on the "GamePlay" object; here its side of the merge cascade.
class GamePlay : public eng::Component {
  public:
    enum class GameOverType { SlotsFull = 0, LapsFinshed = 1 };

    eng::Ref<GameHud> gameHud;
    eng::Ref<PivotRotation> pivotRotation;
    eng::Template particle;  // the merge burst; it and each direct child carry a particle system

    // After every doubling: the orb and its number before it. For tools and tests.
    eng::Event<CircleColor*, int32_t> numberDoubled;

    void Start() override;

    void Rearrange(CircleColor* current);
    void MatchFound(CircleColor* circle);
    void BeforeIncreaseNumber(CircleColor* circle);
    void AddParticle(CircleColor* circle);

    // Orbs that moved or merged and still wait for their match check, oldest first.
    const std::vector<eng::Ref<CircleColor>>& pending() const { return _moved; }
    int32_t currentCombo() const { return _currentCombo; }

  private:
    eng::Ref<GameLevel> _gameLevel;
    std::vector<eng::Ref<CircleColor>> _moved;
    int32_t _currentCombo = 0;
};
