#include "board/LineCast.h"

#include <algorithm>
#include <cmath>

#include "play/CircleColor.h"

namespace {

// Distances that the board's geometry makes equal come out of float maths a few ulps
// apart; closer than this (a fraction of the ring spacing) they count as a tie.
constexpr float kTieFraction = 1e-4f;

float RingSpacing(const CircleList& list) {
    if (list.size() > 1 && !list[0].empty() && !list[1].empty() && list[0][0] && list[1][0])
        return eng::Vec3::Distance(list[0][0]->gameObject().position(),
                                   list[1][0]->gameObject().position());
    return 0;
}

}  // namespace

Circle* LineCast::NearestCircle(CircleColor* toCircle, const CircleList& list) const {
    if (!toCircle) return nullptr;
    int limit = toCircle->Row();
    if (limit < 0) limit = int(list.size());
    limit = std::min(limit, int(list.size()));
    // Once, not once a slot: the orb sits under the turning launcher, so its position is dear.
    const eng::Vec3 orb = toCircle->gameObject().position();
    const float spacing = RingSpacing(list);
    for (int k = 0; k < limit; ++k) {
        std::vector<std::pair<float, Circle*>> byCost;
        for (const auto& c : list[size_t(k)])
            if (c) byCost.emplace_back(c->CostTo(orb), c.Get());
        // A stable sort by distance where ties keep ring order (lower idx first). Only the
        // two nearest count, so pick them one at a time: the first slot in ring order that
        // is within the tie tolerance of the nearest one left.
        const size_t keep = std::min<size_t>(2, byCost.size());
        for (size_t i = 0; i < keep; ++i) {
            float nearest = byCost[i].first;
            for (size_t j = i + 1; j < byCost.size(); ++j)
                nearest = std::min(nearest, byCost[j].first);
            const float tolerance = kTieFraction * std::max(spacing, nearest);
            auto first = std::find_if(byCost.begin() + long(i), byCost.end(), [&](const auto& c) {
                return c.first - nearest <= tolerance;
            });
            std::rotate(byCost.begin() + long(i), first, first + 1);
            if (!byCost[i].second->hasChild()) return byCost[i].second;
        }
    }
    return nullptr;
}
