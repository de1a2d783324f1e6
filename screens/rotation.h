#pragma once
#include "engine/Object.h"

// Spins its object about its own z axis: a decoration.
class rotation : public eng::Component {
  public:
    float speed = 0;  // degrees per frame, counter-clockwise; not scaled by the frame's length

    void Update() override;
};
