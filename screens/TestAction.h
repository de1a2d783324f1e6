#pragma once
#include "engine/Object.h"

// Writes "OnPointerDown" to the debug log when its object is pressed: a widget that takes
// presses, or a world object with a pointer target.
class TestAction : public eng::Component {
  public:
    void Start() override;
};
