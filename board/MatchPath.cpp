/*
 * Stores a match and reads its number from the starting orb, or -1 without one.
 */
#include "board/MatchPath.h"

#include "play/CircleColor.h"

MatchPath::MatchPath(CircleColor* start, std::vector<eng::Ref<CircleColor>> p)
    : startPath(start), path(std::move(p)) {}

int32_t MatchPath::number() const {
    const CircleColor* s = startPath.Get();
    return s ? s->number() : -1;
}
