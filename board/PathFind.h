#pragma once
#include <optional>
#include <vector>

#include "board/MatchPath.h"
#include "engine/Object.h"

class CircleColor;

// Flood fill over slot neighbours for orbs of one number. Holds no state.
class PathFind {
  public:
    // A group of three or more joined orbs of start's number, or none.
    std::optional<MatchPath> FindMatchPath(CircleColor* start) const;
    // Orbs in the neighbour slots of curr's slot, in neighbour order, with curr's number.
    std::vector<eng::Ref<CircleColor>> FindSimilarNeighbors(CircleColor* curr,
                                                            const CircleColor* except) const;
};
