/*
 * Tests the board at rest: how slots are laid out and linked, how orbs sit in them, and how the
 * rings are visited, shown and emptied. Each test starts from the fixture's freshly built scene
 * and talks to it through slots addressed as ring and idx. The neighbour rules are worked out a
 * second time here as "ring:idx" strings, so the links made by the builder are checked against
 * something that does not share its code. The same strings then serve as the reference for the
 * empty-neighbour test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/BoardFixture.h"
#include "board/Extentions.h"
#include "board/FindCircleNeighbors.h"

namespace {

std::string Name(int ring, int idx) {
    return std::to_string(ring) + ":" + std::to_string(idx);
}

// The neighbour lists as the board's layout defines them, written out independently
// of the builder.
std::vector<std::string> ExpectedNeighbors(int ring, int i) {
    // In C++ the remainder of a negative number is not positive, so 12 or 6 is added before the
    // second remainder. For ring-1 slot 0, 2 * 0 - 1 = -1 becomes 11, the last outer slot.
    auto m6 = [](int k) { return (k % 6 + 6) % 6; };
    auto m12 = [](int j) { return (j % 12 + 12) % 12; };
    // The lists are compared as vectors, so order counts as well as membership; the centre's list
    // starts at slot 5, not 0.
    if (ring == 0) return {Name(1, 5), Name(1, 0), Name(1, 1), Name(1, 2), Name(1, 3), Name(1, 4)};
    if (ring == 1) {
        std::vector<std::string> n{Name(0, 0), Name(2, m12(2 * i - 1)), Name(2, 2 * i),
                                   Name(2, 2 * i + 1)};
        // The two ends of the ring are spelled out because their order differs from the general
        // case: slot 0 lists 1 before the wrapped 5.
        if (i == 0) return n.push_back(Name(1, 1)), n.push_back(Name(1, 5)), n;
        if (i == 5) return n.push_back(Name(1, 4)), n.push_back(Name(1, 0)), n;
        n.push_back(Name(1, i - 1));
        n.push_back(Name(1, i + 1));
        return n;
    }
    // An even outer slot lies straight out from inner slot k; an odd one lies between k and k + 1.
    // Slot 5 gives k = 2 and so touches 1:2, 1:3, 2:4 and 2:6.
    const int k = i / 2;
    if (i % 2 == 0) {
        if (i == 0) return {Name(1, 0), Name(2, 1), Name(2, 11)};
        return {Name(1, k), Name(2, i - 1), Name(2, i + 1)};
    }
    // Slot 11 lies between inner slots 5 and 0 and lists 0 first, where the general line would
    // give 5 first.
    if (i == 11) return {Name(1, 0), Name(1, 5), Name(2, 10), Name(2, 0)};
    return {Name(1, k), Name(1, m6(k + 1)), Name(2, i - 1), Name(2, i + 1)};
}

std::vector<std::string> NeighborNames(const Circle* c) {
    std::vector<std::string> out;
    for (const auto& n : c->neighbors) out.push_back(Name(n->row, n->idx));
    return out;
}

const std::string kFull = "1 | 2 4 8 16 32 64 | 1 2 4 8 16 32 64 128 256 512 1024 2048";

}  // namespace

using Build = BoardFixture;

TEST_F(Build, RingsSlotsAndEveryNeighbourListInOrder) {
    const CircleList& list = scene.level->circleList;
    ASSERT_EQ(list.size(), 3u);
    const size_t sizes[] = {1, 6, 12};
    size_t entries = 0;
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(list[size_t(r)].size(), sizes[r]);
        for (int i = 0; i < int(sizes[r]); ++i) {
            const Circle* c = Slot(r, i);
            EXPECT_EQ(c->row, r);
            EXPECT_EQ(c->idx, i);
            EXPECT_EQ(c->gameObject().parent(), scene.gamePlay);
            EXPECT_EQ(NeighborNames(c), ExpectedNeighbors(r, i)) << "slot " << Name(r, i);
            // Links must run both ways: a slot that is listed as a neighbour lists this one too.
            for (const auto& n : c->neighbors) EXPECT_TRUE(n->ContainsNeighbor(c));
            entries += c->neighbors.size();
        }
    }
    // Centre 6, ring 1 has 6 slots of 6, ring 2 has 6 even slots of 3 and 6 odd slots of 4: 6 + 36
    // + 18 + 24 = 84.
    EXPECT_EQ(entries, 84u);
}

TEST_F(Build, PositionsWithSpacingOne) {
    struct Case {
        int ring, idx;
        float x, y;
    };
    // Slots run clockwise from the top at radius ring * spacing. Slot 2:1 is at 30 degrees, so x =
    // 2 * sin 30 = 1 and y = 2 * cos 30 = 1.732.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1},  {1, 1, 0.866025f, 0.5f},
                          {2, 3, 2, 0}, {2, 9, -2, 0}, {2, 1, 1, 1.732051f}};
    ASSERT_EQ(scene.level->spacing, 1.f);
    for (const Case& c : cases) {
        const eng::Vec3 p = Slot(c.ring, c.idx)->gameObject().position();
        EXPECT_NEAR(p.x, c.x, 1e-4) << Name(c.ring, c.idx);
        EXPECT_NEAR(p.y, c.y, 1e-4) << Name(c.ring, c.idx);
        EXPECT_EQ(p.z, 0.f);
    }
}

TEST_F(Build, OneRingListLinksNothing) {
    CircleRing ring;
    for (int i = 0; i < 6; ++i)
        ring.emplace_back(engine->CreateObject("Slot")->AddComponent<Circle>());
    scene.gamePlay->GetComponent<FindCircleNeighbors>()->FindNeighbors({ring});
    for (auto& c : ring) EXPECT_TRUE(c->neighbors.empty());
}

TEST_F(Build, HasEmptyNeighborExactlyNextToAnEmptySlot) {
    struct Case {
        const char* board;
    };
    // A full board, one gap at 2:5, a gap at the centre only, and an empty board. With only the
    // centre free, ring 1 reports an empty neighbour while the centre itself does not.
    const Case cases[] = {
        {kFull.c_str()},
        {"1 | 2 4 8 16 32 64 | 1 2 4 8 16 . 64 128 256 512 1024 2048"},
        {". | 2 4 8 16 32 64 | 1 2 4 8 16 32 64 128 256 512 1024 2048"},
        {". | . . . . . . | . . . . . . . . . . . ."},
    };
    for (const Case& c : cases) {
        ClearBoard();
        SetBoard(c.board);
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < (r == 0 ? 1 : 6 * r); ++i) {
                bool expected = false;
                for (const std::string& n : ExpectedNeighbors(r, i)) {
                    // The ring is a single digit, so the idx starts after the colon at position 2
                    // and may have two digits.
                    const int nr = n[0] - '0', ni = std::stoi(n.substr(2));
                    expected = expected || !Slot(nr, ni)->hasChild();
                }
                EXPECT_EQ(Slot(r, i)->HasEmptyNeighbor(), expected)
                    << c.board << " slot " << Name(r, i);
            }
    }
}

TEST_F(Build, IterateVisitsRingsInTurnHighestFirstSortedWhenReached) {
    // The centre 4 is never visited, and the equal 4s of ring 1 come in idx order. Ring 2 would
    // give 8 before slot 0 if it were sorted up front; raising slot 0 from 1 to 64 during ring 1
    // puts it first.
    SetBoard("4 | 4 16 . 4 2 . | 1 . 8 . . . . . . . . .");
    std::vector<std::string> order;
    scene.level->IterateThroughCircles([&](CircleColor* c) {
        const Circle* s = c->gameObject().parent()->GetComponent<Circle>();
        order.push_back(Name(s->row, s->idx) + "=" + std::to_string(c->number()));
        // Changes made for ring 1 are seen when ring 2 is sorted.
        if (c->number() == 2) Orb(2, 0)->number(64);
    });
    EXPECT_EQ(order,
              (std::vector<std::string>{"1:1=16", "1:0=4", "1:3=4", "1:4=2", "2:0=64", "2:2=8"}));
}

TEST_F(Build, SlotsStartHiddenAndAppearSpacedByIdx) {
    eng::GameObject* fresh = engine->Instantiate(MakeSlotTemplate(), {}, 0);
    EXPECT_EQ(fresh->localScale(), (eng::Vec3{0, 0, 0}));
    const Circle* fc = fresh->GetComponent<Circle>();
    EXPECT_EQ(fc->bgSprite.Get()->GetComponent<eng::SpriteRenderer>()->tint, eng::Color::Clear());

    for (auto& ring : scene.level->circleList)
        for (auto& c : ring) {
            // Returns the slots to the hidden state, so that the checks below see only what Appear
            // does.
            c->gameObject().SetLocalScale({0, 0, 0});
            c->bgSprite.Get()->GetComponent<eng::SpriteRenderer>()->tint = eng::Color::Clear();
        }
    scene.level->Appear();
    auto scale = [&](int r, int i) { return Slot(r, i)->gameObject().localScale().x; };
    // One step is enough to start idx 0 in all three rings: the delay depends on idx, not on the
    // ring.
    Run(kDt);
    EXPECT_GT(scale(0, 0), 0);
    EXPECT_GT(scale(1, 0), 0);
    EXPECT_GT(scale(2, 0), 0);
    EXPECT_EQ(scale(1, 5), 0);
    EXPECT_EQ(scale(2, 11), 0);
    // Idx 11 starts at 1.1 s, in line with 0.1 s per idx. RunTo takes absolute game time, so these
    // figures count on Appear being called at time 0.
    RunTo(1.1 - kDt);
    EXPECT_EQ(scale(2, 11), 0);
    EXPECT_GT(scale(1, 5), 0);
    RunTo(1.1 + 2 * kDt);
    EXPECT_GT(scale(2, 11), 0);
    RunTo(2.2);
    for (auto& ring : scene.level->circleList)
        for (auto& c : ring) {
            EXPECT_EQ(c->gameObject().localScale(), eng::Vec3::One());
            EXPECT_EQ(c->bgSprite.Get()->GetComponent<eng::SpriteRenderer>()->tint,
                      eng::Color::White());
        }
}

TEST_F(Build, SlotHoldsAtMostOneOrbFoundByTag) {
    Circle* s = Slot(1, 2);
    EXPECT_FALSE(s->hasChild());
    EXPECT_EQ(s->GetChildNumber(), -1);
    s->DestroyChild();  // nothing to destroy

    CircleColor* a = PutOrb(scene, 1, 2, 8);
    CircleColor* b = FreeOrb({3, 3, 0}, 16);
    // Adding to an occupied slot changes nothing: the first orb stays and the second is left
    // without a parent.
    s->AddChild(b);
    EXPECT_EQ(s->GetChild(), a);
    EXPECT_EQ(b->gameObject().parent(), nullptr);
    EXPECT_EQ(s->GetChildNumber(), 8);
    // The slot's background is a child too, but not its orb.
    EXPECT_EQ(Extentions::FindByTag(&s->gameObject(), "CircleColor"), &a->gameObject());

    // A grandchild with the tag is not the slot's orb.
    eng::GameObject* holder = engine->CreateObject("Holder");
    b->gameObject().SetParent(engine->CreateObject("Inner", holder));
    EXPECT_EQ(Extentions::FindByTag(holder, "CircleColor"), nullptr);

    // Reparenting the orb directly, without telling the slot, is enough to make the slot empty.
    a->gameObject().SetParent(holder);
    EXPECT_FALSE(s->hasChild());
    EXPECT_EQ(Extentions::FindByTag(holder, "CircleColor"), &a->gameObject());
    s->AddChild(a);
    // The slot must read as empty at once, with no engine step in between.
    s->DestroyChild();
    EXPECT_FALSE(s->hasChild());
}

TEST_F(Build, ContinueGameEmptiesTheOuterRingOnly) {
    SetBoard(kFull);
    scene.level->ContinueGame();
    EXPECT_EQ(Board(), "1 | 2 4 8 16 32 64 | . . . . . . . . . . . .");
}
