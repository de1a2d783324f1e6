#include "board/LineCast.h"

#include <algorithm>

#include "play/CircleColor.h"

Circle* LineCast::NearestCircle(CircleColor* toCircle, const CircleList& list) const {
    if (!toCircle) return nullptr;
    int limit = toCircle->Row();
    if (limit < 0) limit = int(list.size());
    limit = std::min(limit, int(list.size()));
    const eng::GameObject* orb = &toCircle->gameObject();
    for (int k = 0; k < limit; ++k) {
        std::vector<std::pair<float, Circle*>> byCost;
        for (const auto& c : list[size_t(k)])
            if (c) byCost.emplace_back(c->CostTo(orb), c.Get());
        // Stable: slots at equal distance keep ring order, lower idx first.
        std::stable_sort(byCost.begin(), byCost.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const size_t keep = std::min<size_t>(2, byCost.size());
        for (size_t i = 0; i < keep; ++i)
            if (!byCost[i].second->hasChild()) return byCost[i].second;
    }
    return nullptr;
}
