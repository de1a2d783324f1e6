/*
 * Collects the orbs joined to a starting orb by a queue-driven search, asking for the matching
 * neighbours of one orb at a time and keeping its lists local to the call.
 */
#include "board/PathFind.h"

#include <algorithm>

#include "board/Circle.h"
#include "play/CircleColor.h"

namespace {
bool Holds(const std::vector<eng::Ref<CircleColor>>& list, const eng::Ref<CircleColor>& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}
}  // namespace

std::optional<MatchPath> PathFind::FindMatchPath(CircleColor* start) const {
    const eng::Ref<CircleColor> startRef(start);
    if (!startRef) return std::nullopt;
    std::vector<eng::Ref<CircleColor>> found;
    std::vector<eng::Ref<CircleColor>> open{startRef};
    std::vector<eng::Ref<CircleColor>> visited;
    while (!open.empty()) {
        const eng::Ref<CircleColor> c = open.front();
        if (!Holds(visited, c)) {
            visited.push_back(c);
            for (auto& n : FindSimilarNeighbors(c.Get(), start))
                if (!Holds(found, n)) found.push_back(n);
            // An orb that was already visited can be queued again here; the visited check then
            // skips it, so each orb is expanded once and the loop ends.
            for (auto& f : found)
                if (!Holds(open, f)) open.push_back(f);
        }
        open.erase(open.begin());
    }
    // found leaves out start, so two entries make a group of three: in a chain A-B-C searched from
    // A it holds B and C.
    if (found.size() < 2) return std::nullopt;
    return MatchPath(start, std::move(found));
}

std::vector<eng::Ref<CircleColor>> PathFind::FindSimilarNeighbors(CircleColor* curr,
                                                                  const CircleColor* except) const {
    std::vector<eng::Ref<CircleColor>> out;
    if (!curr) return out;
    const eng::GameObject* parent = curr->gameObject().parent();
    const Circle* slot = parent ? parent->GetComponent<Circle>() : nullptr;
    if (!slot) return out;
    for (const auto& n : slot->neighbors) {
        if (!n) continue;
        CircleColor* o = n->GetChild();
        if (o && o != except && o->number() == curr->number()) out.emplace_back(o);
    }
    return out;
}
