#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/BoardFixture.h"

namespace {

struct Merge {
    int ring, idx, before, after;
    friend bool operator==(const Merge&, const Merge&) = default;
};
std::ostream& operator<<(std::ostream& os, const Merge& m) {
    return os << m.ring << ":" << m.idx << " " << m.before << "->" << m.after;
}

const char* kEmptyOuter = ". . . . . . . . . . . .";

}  // namespace

// Records what the round's real classes report while a cascade runs.
class Cascade : public BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        scene.play->numberDoubled.Subscribe([this](CircleColor* c, int32_t before) {
            const Circle* s = c->gameObject().parent()->GetComponent<Circle>();
            merges.push_back({s->row, s->idx, before, c->number()});
            mergeTimes.push_back(Now());
        });
        scene.scorePanel->scoreAdded.Subscribe([this](int32_t v, int32_t score) {
            scores.push_back({v, score});
        });
        scene.scorePanel->comboAdded.Subscribe([this](int32_t v, int32_t combo) {
            combos.push_back({v, combo});
        });
        scene.pivot->lapsDidIncreased.Subscribe([this](int32_t v) { lapGains.push_back(v); });
    }

    std::vector<Merge> merges;
    std::vector<double> mergeTimes;
    std::vector<std::pair<int, int>> scores, combos;
    std::vector<int> lapGains;
};

TEST_F(Cascade, MatchNeedsAJoinedGroupOfThree) {
    struct Case {
        const char* what;
        std::string board;
        bool match;
        std::string after;
    };
    const std::string outer = kEmptyOuter;
    const Case cases[] = {
        {"one neighbour", ". | 4 . . . . . | " + outer, false, "4 | 4 . . . . . | " + outer},
        {"two neighbours", ". | 4 4 . . . . | " + outer, true, "8 | . . . . . . | " + outer},
        {"chain of three", ". | 4 . . . . . | 4 . . . . . . . . . . .", true,
         "8 | . . . . . . | " + outer},
        {"group of five", ". | 4 4 . 4 . 2 | . . . . . . 4 . . . . .", true,
         "8 | . . . . . 2 | " + outer},
        // The far pair is not joined to the landing 4: it only drops in afterwards.
        {"far 4s take no part", ". | 4 4 . . . . | . . . . . . 4 4 . . . .", true,
         "8 | . . . 4 4 . | " + outer},
        // The 2 of ring 2 drops into the freed slot beside the other 2: two are no group.
        {"other numbers do not join", ". | 4 2 4 . . . | 2 . . . . . . . . . . .", true,
         "8 | 2 2 . . . . | " + outer},
    };
    for (const Case& c : cases) {
        ClearBoard();
        merges.clear();
        scores.clear();
        SetBoard(c.board);
        CircleColor* orb = PutOrb(scene, 0, 0, 4);
        EXPECT_EQ(orb->TryMerge(), c.match) << c.what;
        Run(2);
        EXPECT_EQ(Board(), c.after) << c.what;
        // However many orbs the group holds, the number doubles and scores once.
        EXPECT_EQ(merges.size(), c.match ? 1u : 0u) << c.what;
        ASSERT_EQ(scores.size(), c.match ? 1u : 0u) << c.what;
        if (c.match) {
            EXPECT_EQ(scores[0].first, 4) << c.what;
        }
        EXPECT_TRUE(scene.play->pending().empty()) << c.what;
    }
}

TEST_F(Cascade, StepTimeline) {
    // D = 0.1 (flights of 1 unit at speed 10), M = 0.1 (the 16 drops 1 unit),
    // T = 45 / 360 * 3 * 0.5 = 0.1875.
    SetBoard(". | 4 4 . . . . | 16 . . . . . . . . . . .");
    CircleColor* o = Land(0, 0, 4);
    CircleColor* sixteen = Orb(2, 0);
    const double m = 2 * kDt;  // the step boundary after a moment
    EXPECT_NE(engine->Find("MergeBurst"), nullptr);

    RunTo(0.1 - m);
    EXPECT_TRUE(Slot(1, 0)->hasChild());
    RunTo(0.1 + m);
    EXPECT_FALSE(Slot(1, 0)->hasChild());
    EXPECT_FALSE(Slot(1, 1)->hasChild());
    EXPECT_EQ(o->gameObject().localScale().x, 1.f);

    RunTo(0.3 - m);
    EXPECT_LT(o->gameObject().localScale().x, 1.f);
    EXPECT_EQ(o->number(), 4);
    EXPECT_EQ(scene.scorePanel->score(), 0);
    RunTo(0.3 + m);
    EXPECT_EQ(o->number(), 8);
    EXPECT_EQ(scene.scorePanel->score(), 8);
    EXPECT_EQ(o->text->text, "8");

    RunTo(0.5 - m);
    EXPECT_EQ(sixteen->Row(), 2);
    RunTo(0.5 + m);
    EXPECT_EQ(sixteen->gameObject().parent(), &Slot(1, 0)->gameObject());
    EXPECT_EQ(o->gameObject().localScale().x, 1.f);

    RunTo(0.7 - m);
    EXPECT_EQ(scene.play->pending().size(), 2u);
    EXPECT_EQ(scene.pivot->laps(), 11.f);
    RunTo(0.7 + m);
    EXPECT_TRUE(scene.play->pending().empty());
    EXPECT_GT(scene.pivot->laps(), 11.f);
    EXPECT_LT(scene.pivot->laps(), 11.125f);
    EXPECT_NE(scene.pivot->line(), nullptr);
    EXPECT_FALSE(scene.pivot->play());

    // One merge: the turn-back is all the launcher gets; then the arc goes, the next orb
    // comes and the launcher turns on from 11.125.
    RunTo(0.8875 - m);
    EXPECT_NE(scene.pivot->line(), nullptr);
    RunTo(0.8875 + m);
    EXPECT_EQ(scene.pivot->line(), nullptr);
    EXPECT_TRUE(scene.pivot->play());
    EXPECT_NE(scene.carrier->GetComponentInChildren<CircleColor>(), nullptr);
    EXPECT_LT(scene.pivot->laps(), 11.125f);
    EXPECT_GT(scene.pivot->laps(), 11.125f - float(m / 3) - 1e-5f);
    EXPECT_EQ(merges.size(), 1u);
}

TEST_F(Cascade, CentreMergeDropsTheLoneOuterOrbAndItCompletesTheNextGroup) {
    SetBoard(". | 4 4 1 16 2 2 | 2 . . . . . . . . . . .");
    CircleColor* centre = Land(0, 0, 4);
    const eng::Ref<CircleColor> dropped = Orb(2, 0);
    // Step until the re-check is due: both moved orbs wait, the centre first.
    while (Now() < 3 && !(merges.size() == 1 && scene.play->pending().size() == 2)) Run(kDt);
    ASSERT_EQ(scene.play->pending().size(), 2u);
    EXPECT_EQ(scene.play->pending()[0].Get(), centre);
    EXPECT_EQ(scene.play->pending()[1], dropped);
    EXPECT_EQ(dropped->gameObject().parent(), &Slot(1, 0)->gameObject());
    Run(3);
    EXPECT_EQ(merges, (std::vector<Merge>{{0, 0, 4, 8}, {1, 0, 2, 4}}));
    EXPECT_EQ(Board(), "8 | 4 . 1 16 . . | . . . . . . . . . . . .");
}

TEST_F(Cascade, MergedOrbIsCheckedAgainAfterItsDrop) {
    SetBoard(". | . 4 8 8 1 4 | . . . . . . . . . . . .");
    Land(1, 0, 4);
    Run(3);
    EXPECT_EQ(merges, (std::vector<Merge>{{1, 0, 4, 8}, {0, 0, 8, 16}}));
    EXPECT_EQ(Board(), "16 | . . . . 1 . | . . . . . . . . . . . .");
}

// Three steps in one shot: O merges, O merges again while A and B wait, then the
// re-check tries A, B, O, X and A (first) takes O and X.
class ThreeSteps : public Cascade {
  protected:
    void SetUp() override {
        Cascade::SetUp();
        SetBoard(". | 4 4 8 8 1 1 | 16 . 2 . . 16 . . . . . .");
        a = Orb(2, 0);
        b = Orb(2, 2);
        x = Orb(2, 5);
        o = Land(0, 0, 4);
    }
    eng::Ref<CircleColor> a, b, x, o;
};

TEST_F(ThreeSteps, PendingOrbsWaitInFrontAndTheFirstMatchStopsTheRecheck) {
    while (Now() < 5 && scene.play->pending().size() < 4) Run(kDt);
    ASSERT_EQ(scene.play->pending(), (std::vector<eng::Ref<CircleColor>>{a, b, o, x}));
    EXPECT_EQ(merges.size(), 2u);
    EXPECT_EQ(x->Row(), 1);
    Run(5);
    EXPECT_EQ(merges, (std::vector<Merge>{{0, 0, 4, 8}, {0, 0, 8, 16}, {1, 0, 16, 32}}));
    EXPECT_FALSE(o);  // absorbed by A
    EXPECT_FALSE(x);
    EXPECT_EQ(Board(), "32 | . 2 . . 1 1 | . . . . . . . . . . . .");
    EXPECT_TRUE(scene.play->pending().empty());
}

TEST_F(ThreeSteps, ScoreComboAndLapsOfTheShot) {
    Run(6);
    EXPECT_EQ(scores, (std::vector<std::pair<int, int>>{{4, 8}, {8, 24}, {16, 88}}));
    EXPECT_EQ(combos, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(scene.play->currentCombo(), 3);
    EXPECT_EQ(GameSettings::settings->currscore, 88u);
    EXPECT_EQ(GameSettings::settings->maxNumber(), 5);
    // Three turn-backs (the first carries 11.0 past the whole 11 on show), then three laps.
    EXPECT_EQ(lapGains, (std::vector<int>{1, 3}));
    EXPECT_TRUE(scene.pivot->play());
    EXPECT_GT(scene.pivot->laps(), 13.f);
}

// The 64 of ring 2 slot 3 sits exactly between ring-1 slots 1 and 2; the tie sends it to
// slot 1, beside the 64 of slot 0, and the 64 of slot 11 then joins them.
TEST_F(Cascade, TiedDropDecidesTheSecondMerge) {
    SetBoard("1 | 64 . . 2 2 . | . . . 64 . . . . . . . 64");
    Land(1, 5, 2);
    Run(6);
    EXPECT_EQ(merges.size(), 2u);
    EXPECT_EQ(scene.scorePanel->score(), 132);
    EXPECT_EQ(scene.play->currentCombo(), 2);
}
