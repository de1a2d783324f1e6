#pragma once
#include "engine/Object.h"

// Marks the launcher's carrier, the child "CircleRotate" that holds the current orb.
class CircleRotate : public eng::Component {};
