#pragma once
#include <cmath>

#include "engine/Random.h"
#include "progress/KeptRound.h"

namespace testutil {

// A small round in play: one orb in the centre, the launcher laps turned, the random source's
// state as it stands now.
inline KeptRound SmallKeptRound(int32_t centre, double laps, int32_t orb, int32_t preview,
                                int32_t score, int32_t maxNumber) {
    KeptRound k;
    k.slots[0] = centre;
    k.laps = laps;
    k.angle = float(360 * (laps - std::floor(laps)));
    k.lapsShown = int32_t(std::floor(laps));
    k.orb = orb;
    k.preview = preview;
    k.score = score;
    k.maxNumber = maxNumber;
    k.random = eng::Random::State();
    return k;
}

}  // namespace testutil
