#pragma once
#include <cstdint>

#include "engine/Object.h"

// One floating label over a match: rises, grows and shrinks away, then removes itself.
class RewardText : public eng::Component {
  public:
    float offset = 25;  // how far it rises

    void Awake() override;
    void Animate(int32_t value);

  private:
    float _duration = 2;
};
