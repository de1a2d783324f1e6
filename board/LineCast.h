#pragma once
#include <cstdint>

#include "board/Circle.h"

class CircleColor;

// The landing rule: the nearest free slot, ring by ring from the centre out, looking
// only at the two nearest slots of each ring. Keeps no state between calls.
class LineCast {
  public:
    explicit LineCast(int32_t mask = 0) : mask(mask) {}
    int32_t mask;

    Circle* NearestCircle(CircleColor* toCircle, const CircleList& list) const;
};
