#pragma once
#include "engine/Object.h"

// One wave from the board centre; grows, then removes itself.
class Wave : public eng::Component {
  public:
    void Start() override;
};
