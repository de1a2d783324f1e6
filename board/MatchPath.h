#pragma once
#include <cstdint>
#include <vector>

#include "engine/Object.h"

class CircleColor;

// A found match: the orb that stays and absorbs, and the orbs that fly into it.
class MatchPath {
  public:
    MatchPath(CircleColor* startPath, std::vector<eng::Ref<CircleColor>> path);

    eng::Ref<CircleColor> startPath;
    std::vector<eng::Ref<CircleColor>> path;  // in the order the search found them

    int32_t number() const;
    int32_t count() const { return int32_t(path.size()); }
    bool empty() const { return path.empty(); }
};
