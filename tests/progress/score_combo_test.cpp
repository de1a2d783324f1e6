/*
 * Drives the HUD's score, multiplier and run-down bar with merges and stepped time, and checks
 * labels, bar and store. A merge is AddScore followed by AddCombo, in that order, because the
 * points use the multiplier in force before the merge. The bar shrinks while the pivot plays, and
 * the multiplier drops one step when it is empty. The parameterised part counts calls to
 * ScorePanel::recorder, which the panel makes when a score reaches the stored best.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "progress/HudFixture.h"

namespace {

using eng::Color;

class ScoreAndCombo : public testutil::HudFixture {
  protected:
    void SetUp() override {
        HudFixture::SetUp();
        BuildHud();
    }
    // The bar's length is the horizontal scale of its object: 1 is full, 0 is empty.
    float Fill() const { return bar->gameObject().localScale().x; }
};

TEST_F(ScoreAndCombo, ThreeMergesOfFourEightAndSixteenScoreWithTheMultiplierBeforeEach) {
    EXPECT_EQ(panel->comboText->text, "X1");
    EXPECT_EQ(barImage->tint, Color::Clear());
    struct Merge {
        int orb, comboArg;
        int score, combo;
        std::string counting;  // the label 0.25 s after the merge
    };
    // A merge scores twice its orb times the multiplier: 4*2*1 = 8, then 8*2*1 = 16 for 24, then
    // 16*2*2 = 64 for 88. At 0.25 s the label has covered 0.625 of the gain, as in an even count
    // of 0.4 s: 24 + 0.625*64 = 64. The later 0.15625 s brings the time to 0.40625 s, just past
    // its end.
    const Merge merges[] = {
        {4, 0, 8, 1, "5"},
        {8, 1, 24, 2, "18"},
        {16, 1, 88, 3, "64"},
    };
    for (const Merge& m : merges) {
        SCOPED_TRACE(m.orb);
        hud->AddScore(m.orb);
        hud->AddCombo(m.comboArg);
        EXPECT_EQ(panel->score(), m.score);
        EXPECT_EQ(store->currscore, uint32_t(m.score));
        EXPECT_EQ(panel->combo(), m.combo);
        EXPECT_EQ(panel->comboText->text, "X" + std::to_string(m.combo));
        Run(0.25);
        EXPECT_EQ(panel->scoreText->text, m.counting);
        Run(0.15625);
        EXPECT_EQ(panel->scoreText->text, std::to_string(m.score));
    }
}

TEST_F(ScoreAndCombo, BarColourFollowsThePaletteAndKeepsTheLastPastSeven) {
    const auto& p = GameManager::Colors;
    // Combo n takes colour n - 2, held at index 5: 3 gives p[1], while 8 and 12 both give p[5].
    // The closing 1 shows that the bar goes clear again after it had a colour.
    const std::vector<std::pair<int, Color>> cases = {
        {2, p[0]}, {3, p[1]}, {7, p[5]}, {8, p[5]}, {12, p[5]}, {1, Color::Clear()},
    };
    for (const auto& [combo, colour] : cases) {
        SCOPED_TRACE(combo);
        panel->combo(combo);
        EXPECT_EQ(barImage->tint, colour);
    }
}

TEST_F(ScoreAndCombo, WhileTurningEveryFiveSecondsCostsOneStepDownToAnEmptyClearBar) {
    panel->combo(3);
    pivot->play(true);
    Run(2.5);
    EXPECT_FLOAT_EQ(Fill(), 0.5f);
    // Stops one step short of five seconds, so that the next single step shows exactly when the
    // multiplier drops.
    Run(2.5 - kDt);
    EXPECT_EQ(panel->comboText->text, "X3");
    Run(kDt);
    EXPECT_EQ(panel->comboText->text, "X2");
    EXPECT_FLOAT_EQ(Fill(), 1.f);
    EXPECT_EQ(barImage->tint, GameManager::Colors[0]);
    Run(5);
    EXPECT_EQ(panel->comboText->text, "X1");
    EXPECT_FLOAT_EQ(Fill(), 0.f);
    EXPECT_EQ(barImage->tint, Color::Clear());
    // At X1 there is nothing left to lose, so a further five seconds must not take the multiplier
    // below 1.
    Run(5);
    EXPECT_EQ(panel->combo(), 1);
}

TEST_F(ScoreAndCombo, AStoppedBarKeepsItsLengthAndResumesAtTheSameRate) {
    panel->combo(2);
    pivot->play(true);
    Run(2.5);
    pivot->play(false);  // a tap
    // These three seconds must not count: half the bar is left, and it lasts 2.5 s once the pivot
    // plays again.
    Run(3);
    EXPECT_FLOAT_EQ(Fill(), 0.5f);
    EXPECT_EQ(panel->combo(), 2);
    pivot->play(true);
    Run(2.5 - kDt);
    EXPECT_EQ(panel->combo(), 2);
    Run(kDt);
    EXPECT_EQ(panel->combo(), 1);
}

TEST_F(ScoreAndCombo, AFirstMergeRefillsTheBarWithoutRaisingTheMultiplier) {
    panel->combo(2);
    pivot->play(true);
    Run(2.5);
    pivot->play(false);
    hud->AddScore(4);
    // An argument of 0 fills the bar but leaves the multiplier at 2. The 16 points are 4*2*2, so
    // the multiplier already counted.
    hud->AddCombo(0);
    EXPECT_FLOAT_EQ(Fill(), 1.f);
    EXPECT_EQ(panel->combo(), 2);
    EXPECT_EQ(panel->score(), 16);
}

// After a run-down to X1 the launcher turns on; the next combo must still run down in the
// next turn, not stay up for a whole turn.
TEST_F(ScoreAndCombo, AComboBuiltAfterARunDownRunsDownInTheNextTurn) {
    panel->combo(2);
    pivot->play(true);
    Run(5);
    ASSERT_EQ(panel->combo(), 1);
    pivot->play(false);  // a tap while at X1
    hud->AddScore(4);
    hud->AddCombo(0);
    hud->AddScore(8);
    hud->AddCombo(1);
    ASSERT_EQ(panel->combo(), 2);
    pivot->play(true);
    Run(5);
    EXPECT_EQ(panel->combo(), 1);
}

struct RecordCase {
    const char* name;
    uint32_t playcount, highscore;
    std::vector<int> scores;    // successive AddScore arguments (combo 1)
    std::vector<bool> results;  // what successive starts return
    int starts;                 // starts asked for
    bool recording;
};
// GoogleTest finds this overload by argument lookup and shows the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class Recording : public testutil::HudFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Recording, StartsOnceAtTheFirstScoreReachingTheBestFromTheSecondRoundOn) {
    const RecordCase& c = GetParam();
    store->data.playcount = c.playcount;
    store->data.highscore = c.highscore;
    BuildHud();
    int starts = 0;
    ScorePanel::recorder = [&] {
        // The call's number picks its result, with the bound tested first; calls past the list
        // fail. The count rises on failure too, so retries are seen.
        const bool ok = size_t(starts) < c.results.size() && c.results[size_t(starts)];
        ++starts;
        return ok;
    };
    for (int s : c.scores) hud->AddScore(s);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(panel->recording(), c.recording);
}

// Scores are doubled at combo 1. In ReachesTheBestExactly, 20 and then 80 make 100, which equals
// the best and starts one recording; the last score starts no second one. In FailedStartRetries,
// the score of 120 fails to start and the next merge tries again. FirstRoundEver has a playcount
// of 0, so even 1100 points start nothing. GoogleTest needs unique case names without spaces, as
// the lambda returns them.
INSTANTIATE_TEST_SUITE_P(
    Rounds, Recording,
    ::testing::Values(RecordCase{"FirstRoundEver", 0, 0, {50, 500}, {true}, 0, false},
                      RecordCase{"BelowTheBest", 1, 100, {10, 20}, {true}, 0, false},
                      RecordCase{"ReachesTheBestExactly", 1, 100, {10, 40, 10}, {true}, 1, true},
                      RecordCase{
                          "FailedStartRetries", 4, 100, {60, 10, 10}, {false, true}, 2, true},
                      RecordCase{"NeverStarts", 2, 0, {5, 5, 5}, {false, false, false}, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
