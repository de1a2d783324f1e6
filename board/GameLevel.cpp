/*
 * Builds a board of 1, 6 and 12 slots around a centre, has the neighbour finder link them, and
 * later resettles the orbs on it. Start fills circleList; until then the animations, the walk and
 * ContinueGame find nothing to work on. GetMovedCircles ties the rest together: it walks the orbs,
 * asks each for its nearest slot, reparents it there and starts its move.
 */
#include "board/GameLevel.h"

#include <algorithm>
#include <cmath>

#include "board/FindCircleNeighbors.h"
#include "engine/Engine.h"
#include "play/CircleColor.h"
#include "play/Utilities.h"

void GameLevel::Start() {
    if (eng::GameObject* s = startPosition.Get()) {
        const eng::Vec3 p = s->position();
        _center = {p.x, p.y};
    }
    circleList = CreateCircleArea(3);
}

CircleList GameLevel::CreateCircleArea(int area) {
    CircleList list;
    for (int r = 0; r < area; ++r) list.push_back(CreateCircleRow(CircleCountForArea(r), r));
    if (auto* finder = gameObject().GetComponent<FindCircleNeighbors>())
        finder->FindNeighbors(list);
    return list;
}

CircleRing GameLevel::CreateCircleRow(int count, int area) {
    CircleRing ring;
    for (int i = 0; i < count; ++i) {
        Circle* c = CreateCircle(VectorForAngle(AngleForIndex(i, float(count)), area), area);
        if (!c) continue;
        // Taken from the ring's size and not from i, so idx still matches the position in the ring
        // when a slot could not be created.
        c->idx = int32_t(ring.size());
        ring.emplace_back(c);
    }
    return ring;
}

Circle* GameLevel::CreateCircle(eng::Vec2 position, int area) {
    if (!slotTemplate) return nullptr;
    eng::Engine& e = gameObject().engine();
    eng::GameObject* o = e.Instantiate(slotTemplate, {position.x, position.y, 0}, 0);
    if (!o) return nullptr;
    o->SetParent(&gameObject(), true);
    Circle* c = o->GetComponent<Circle>();
    if (c) c->row = area;
    return c;
}

// Sine drives x and cosine y, so index 0 sits at +y and the angle turns towards +x. In a ring of
// 6, index 1 is at 60 degrees, about 0.87 r along x and 0.5 r along y.
eng::Vec2 GameLevel::VectorForAngle(float angle, int area) const {
    const float r = float(area) * spacing;
    return {_center.x + std::sin(angle) * r, _center.y + std::cos(angle) * r};
}

float GameLevel::AngleForIndex(int idx, float count) {
    return float(idx) / count * 360.f * eng::kDeg2Rad;
}

int GameLevel::CircleCountForArea(int area) {
    return area == 0 ? 1 : 6 * area;
}

void GameLevel::Appear() {
    for (auto& ring : circleList)
        for (auto& c : ring)
            if (c) c->Appear(0.1f);
}

// Half the stagger of Appear: idx 11, the last of the outer ring, starts after 0.55 s where it
// took 1.1 s to start appearing.
void GameLevel::Disappear() {
    for (auto& ring : circleList)
        for (auto& c : ring)
            if (c) c->Disappear(0.05f);
}

// Skips the centre slot and goes outwards, highest number first within a ring; equal numbers keep
// idx order. Slots holding 2, nothing, 5, 2 are visited as 2, 0, 3, 1. The callback may reparent
// orbs, because the walk runs over a copy of the ring.
void GameLevel::IterateThroughCircles(const std::function<void(CircleColor*)>& callback) {
    for (size_t r = 1; r < circleList.size(); ++r) {
        // Sorted when the walk gets here, so it sees the moves made for the ring before.
        std::vector<std::pair<int, eng::Ref<Circle>>> keyed;
        for (auto& c : circleList[r]) keyed.emplace_back(c ? c->GetChildNumber() : -1, c);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& entry : keyed) {
            const eng::Ref<Circle>& c = entry.second;
            if (!c) continue;
            // Read again here, since an earlier callback may have emptied or filled this slot
            // after the sort.
            if (CircleColor* orb = c->GetChild()) callback(orb);
        }
    }
}

void GameLevel::ContinueGame() {
    if (circleList.empty()) return;
    // Rings are stored from the centre out, so the last one is the outermost; inner orbs stay.
    for (auto& c : circleList.back())
        if (c) c->DestroyChild();
}

// The result starts with curr, even if it finds no slot, followed by the orbs that got one. delay
// is overwritten with the longest move's duration, or 0 when nothing moves.
std::vector<eng::Ref<CircleColor>> GameLevel::GetMovedCircles(CircleColor* curr, float& delay) {
    std::vector<eng::Ref<CircleColor>> moved;
    float d = 0;
    if (curr) moved.emplace_back(curr);
    auto drop = [&](CircleColor* c) {
        Circle* s = IntersectingCircleFor(c);
        if (!s) return;
        const eng::Ref<CircleColor> ref(c);
        // An orb moved to a slot the walk has yet to reach is met again, so it must not be listed
        // twice.
        if (std::find(moved.begin(), moved.end(), ref) == moved.end()) moved.push_back(ref);
        // The orb belongs to its new slot at once, so no later orb is sent there.
        s->AddChild(c);
        const eng::TweenHandle h = Utilities::MoveTo(&c->gameObject(), &s->gameObject(), c->speed);
        d = std::max(d, float(gameObject().engine().tweens.Duration(h)));
    };
    // curr settles before the walk, so the other orbs choose with its slot already taken.
    if (curr) drop(curr);
    IterateThroughCircles(drop);
    delay = d;
    return moved;
}

Circle* GameLevel::IntersectingCircleFor(CircleColor* curr) {
    return curr ? curr->NearestCircle(circleList) : nullptr;
}
