#include <gtest/gtest.h>

#include <string>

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

TEST_F(Targeting, EqualDistanceGoesToTheLowerIdx) {
    SetBoard("1 | . . . . . . | . . . . . . . . . . . .");
    CircleColor* orb = FreeOrb({}, 2);
    // Find a point on the line between ring-1 slots 5 and 0 that is exactly as far
    // from both, as far as floats go.
    bool tie = false;
    for (int i = 0; i < 2000 && !tie; ++i) {
        const float t = 1.5f + 0.0007f * float(i);
        orb->gameObject().SetPosition({-0.5f * t, 0.8660254f * t, 0});
        tie = Slot(1, 0)->CostTo(&orb->gameObject()) == Slot(1, 5)->CostTo(&orb->gameObject());
    }
    ASSERT_TRUE(tie);
    EXPECT_EQ(Where(scene.level->IntersectingCircleFor(orb)), "1:0");
    // The sort works on a copy: the ring keeps its order.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(scene.level->circleList[1][size_t(i)]->idx, i);
}
