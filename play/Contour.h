#pragma once
#include <functional>

#include "engine/Object.h"

class GameLevel;
class HudAnimation;
class PivotRotation;

// The board's outline; the launcher is its child "Pivot". Brings board and launcher in
// and out together.
class Contour : public eng::Component {
  public:
    eng::Ref<GameLevel> gameLevel;
    eng::Ref<HudAnimation> hudAnimation;

    void Start() override;

    void Appear();
    // Board and launcher leave; then the HUD leaves and runs action.
    void Disappear(std::function<void()> action);
    void ContinueGame();

    PivotRotation* pivot() const { return _pivot.Get(); }
    // From Disappear until the next Appear.
    bool leaving() const { return _leaving; }

  private:
    eng::Ref<PivotRotation> _pivot;
    bool _leaving = false;
};
