/*
 * Joins each ring to the next one out, then the slots within each ring, so links across rings come
 * first in every neighbour list. Each join is made in both directions, and AddNeighbor drops
 * repeats.
 */
#include "board/FindCircleNeighbors.h"

void FindCircleNeighbors::FindNeighbors(const CircleList& list) {
    if (list.size() < 2) return;
    FindZigzagNeighbors(list);
    FindNearestNeighbors(list);
}

void FindCircleNeighbors::FindZigzagNeighbors(const CircleList& list) {
    for (size_t r = 0; r + 1 < list.size(); ++r) {
        const CircleRing& outer = list[r + 1];
        if (outer.empty()) continue;
        const int n = int(outer.size());
        // The centre takes all 6 slots around it, picking 5, 0, 1, 2, 3, 4. With 12 slots outside,
        // slot 0 of ring 1 picks 11, 0, 1 and slot 1 picks 1, 2, 3.
        const int joins = r == 0 ? 6 : 3;
        // The cursor starts one before slot 0, so each inner slot reaches back to
        // the outer slot it shares with its predecessor.
        int c = -1;
        for (const auto& s : list[r]) {
            for (int m = 0; m < joins; ++m) {
                const int pick = c < 0 ? n - 1 : c % n;
                JointNeighbors(s.Get(), outer[size_t(pick)].Get());
                ++c;
            }
            --c;
        }
    }
}

void FindCircleNeighbors::FindNearestNeighbors(const CircleList& list) {
    for (const CircleRing& ring : list) {
        const size_t n = ring.size();
        if (n < 2) continue;
        // The modulo closes the ring: with 6 slots, i = 6 joins slot 5 to slot 0.
        for (size_t i = 1; i <= n; ++i) JointNeighbors(ring[i - 1].Get(), ring[i % n].Get());
    }
}

void FindCircleNeighbors::JointNeighbors(Circle* c1, Circle* c2) {
    if (!c1 || !c2) return;
    c1->AddNeighbor(c2);
    c2->AddNeighbor(c1);
}
