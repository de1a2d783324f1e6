#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/BoardFixture.h"

namespace {
std::string Where(const Circle* c) {
    return c ? std::to_string(c->row) + ":" + std::to_string(c->idx) : "none";
}
}  // namespace

using Targeting = BoardFixture;

TEST_F(Targeting, FiredOrbPrefersInnerRingsAndOnlyTheTwoNearestSlots) {
    // Fired from just right of the top: ring 1's nearest are 0 then 1, ring 2's 0 then 1.
    struct Case {
        const char* board;
        const char* expected;
    };
    const Case cases[] = {
        {". | . . . . . . | . . . . . . . . . . . .", "0:0"},
        {"1 | . . . . . . | . . . . . . . . . . . .", "1:0"},
        {"1 | 2 . . . . . | . . . . . . . . . . . .", "1:1"},
        // A farther ring-1 slot is free, but only the two nearest count.
        {"1 | 2 4 . . . . | . . . . . . . . . . . .", "2:0"},
        {"1 | 2 4 . . . . | 8 . . . . . . . . . . .", "2:1"},
        {"1 | 2 4 . . . . | 8 16 . . . . . . . . . .", "none"},
    };
    for (const Case& c : cases) {
        ClearBoard();
        SetBoard(c.board);
        CircleColor* orb = FreeOrb({0.3f, 2.75f, 0}, 2);
        EXPECT_EQ(orb->Row(), -1);
        EXPECT_EQ(Where(scene.level->IntersectingCircleFor(orb)), c.expected) << c.board;
        orb->Delete();
    }
}

TEST_F(Targeting, OrbsOnTheBoardOnlyMoveInward) {
    struct Case {
        const char* board;
        int ring, idx;
        const char* expected;
    };
    const Case cases[] = {
        {"2 | . . . . . . | . . . . . . . . . . . .", 0, 0, "none"},
        {". | 2 . . . . . | . . . . . . . . . . . .", 1, 0, "0:0"},
        {"4 | 2 . . . . . | . . . . . . . . . . . .", 1, 0, "none"},
        {". | . . . . . . | 2 . . . . . . . . . . .", 2, 0, "0:0"},
        {"4 | . . . . . . | 2 . . . . . . . . . . .", 2, 0, "1:0"},
        // Slots 1 and 5 are the next nearest; slot 3 is free but too far.
        {"4 | 8 16 . . . 32 | 2 . . . . . . . . . . .", 2, 0, "none"},
    };
    for (const Case& c : cases) {
        ClearBoard();
        SetBoard(c.board);
        EXPECT_EQ(Where(scene.level->IntersectingCircleFor(Orb(c.ring, c.idx))), c.expected)
            << c.board;
    }
}

// Slots the board's geometry puts at exactly the same distance must tie, whatever float
// rounding says, and the tie goes to the lower idx. Every such case of the board is here.
TEST_F(Targeting, EqualDistancesTieToTheLowerIdx) {
    struct Case {
        std::string what;
        std::vector<std::pair<int, int>> full;  // occupied slots besides the centre
        int ring, idx;                          // the orb's slot, or ring -1: a free orb
        eng::Vec3 at;
        std::string expected;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 12; ++i) {
        // Even ring-2 slots sit straight out from ring-1 slot i/2, with its two neighbours
        // tied behind it; odd ones sit exactly between two ring-1 slots.
        const int a = i % 2 == 0 ? i / 2 : std::min(i / 2, (i / 2 + 1) % 6);
        const int b = i % 2 == 0 ? std::min((i / 2 + 5) % 6, (i / 2 + 1) % 6)
                                 : std::max(i / 2, (i / 2 + 1) % 6);
        const std::string name = "ring-2 slot " + std::to_string(i);
        cases.push_back({name, {}, 2, i, {}, "1:" + std::to_string(a)});
        cases.push_back({name + ", nearest taken", {{1, a}}, 2, i, {}, "1:" + std::to_string(b)});
    }
    // The four axis points of the launcher's circle (radius 2.75): ring-1 and ring-2 slots
    // straight below or beside, or tied pairs either side.
    struct Axis {
        const char* name;
        eng::Vec3 at;
        int r1First, r1Second, r2First, r2Second;
    };
    const Axis axes[] = {{"top", {0, 2.75f, 0}, 0, 1, 0, 1},
                         {"right", {2.75f, 0, 0}, 1, 2, 3, 2},
                         {"bottom", {0, -2.75f, 0}, 3, 2, 6, 5},
                         {"left", {-2.75f, 0, 0}, 4, 5, 9, 8}};
    for (const Axis& x : axes) {
        const std::string name = std::string("fired from the ") + x.name;
        const auto one = [](int r, int i) { return std::to_string(r) + ":" + std::to_string(i); };
        cases.push_back({name, {}, -1, 0, x.at, one(1, x.r1First)});
        cases.push_back(
            {name + ", ring-1 nearest taken", {{1, x.r1First}}, -1, 0, x.at, one(1, x.r1Second)});
        std::vector<std::pair<int, int>> ring1;
        for (int i = 0; i < 6; ++i) ring1.push_back({1, i});
        cases.push_back({name + ", ring 1 full", ring1, -1, 0, x.at, one(2, x.r2First)});
        ring1.push_back({2, x.r2First});
        cases.push_back({name + ", ring-2 nearest taken", ring1, -1, 0, x.at, one(2, x.r2Second)});
    }
    // Between ring-1 slots 5 and 0: slot 0 is tried first.
    const float s = std::sin(30 * eng::kDeg2Rad), c = std::cos(30 * eng::kDeg2Rad);
    cases.push_back({"between ring-1 slots 5 and 0", {}, -1, 0, {-1.6f * s, 1.6f * c, 0}, "1:0"});
    cases.push_back({"between ring-1 slots 5 and 0, slot 0 taken",
                     {{1, 0}},
                     -1,
                     0,
                     {-1.6f * s, 1.6f * c, 0},
                     "1:5"});

    for (const Case& k : cases) {
        ClearBoard();
        PutOrb(scene, 0, 0, 1);
        for (auto [r, i] : k.full) PutOrb(scene, r, i, 1 << (1 + (r * 6 + i) % 10));
        CircleColor* orb = k.ring < 0 ? FreeOrb(k.at, 2048) : PutOrb(scene, k.ring, k.idx, 2048);
        EXPECT_EQ(Where(scene.level->IntersectingCircleFor(orb)), k.expected) << k.what;
        if (k.ring < 0) orb->Delete();
    }
    // The sort works on a copy: the rings keep their order.
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < scene.level->circleList[r].size(); ++i)
            EXPECT_EQ(scene.level->circleList[r][i]->idx, int(i));
}
