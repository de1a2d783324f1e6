#pragma once
#include "engine/Tween.h"

namespace eng {
class GameObject;
}

// Flights at a given speed.
class Utilities {
  public:
    // Straight-line distance between the two world positions over speed.
    static float CalculateDuration(const eng::GameObject* start, const eng::GameObject* end,
                                   float speed);
    // Starts moving f to where t stands now, ease-out-sine; the handle's duration is the flight.
    static eng::TweenHandle MoveTo(eng::GameObject* f, const eng::GameObject* t, float speed);
};
