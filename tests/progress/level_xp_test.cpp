/*
 * Drives the level section of the game-over screen through simulated time and compares the stored
 * level and points, the bar's fill, the label and the file on disk. Build creates the section from
 * a given stored state, Open lets its opening effect pass, and Progress then starts an award that
 * engine steps carry forward. The suites cover single awards, overlapping awards and a screen
 * destroyed during the fill. In these cases levels 0, 1 and 2 take 200, 700 and 1200 points, and a
 * full bar lasts 4 s whatever the level. The last test is separate and moves a help panel.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "progress/GameData.h"
#include "progress/HudFixture.h"
#include "progress/LevelXP.h"
#include "progress/Levelingup.h"

namespace {

class Experience : public testutil::HudFixture {
  protected:
    // The level section of the game-over screen, showing the stored state.
    void Build(int level, int currxp, bool withLabelAndBar = true) {
        // The state goes into the store before the component exists, because the section is
        // expected to open on whatever is stored.
        store->level(level);
        store->currxp(currxp);
        eng::Engine::BuildScope scope(*engine);
        eng::GameObject* o = engine->CreateObject("Level");
        o->SetLocalPosition({540, 1200, 0});
        xp = o->AddComponent<LevelXP>();
        // Without the label and bar, label and barObj stay null, so such a test must not call
        // Fill().
        if (withLabelAndBar) {
            label = engine->CreateObject("Text", o)->AddComponent<eng::Label>();
            barObj = engine->CreateObject("Bar", o);
            xp->text = label;
            xp->bar = barObj->AddComponent<eng::Widget>();
        }
        // The factory creates the effect without a parent and leaves its sorting alone, so the
        // parent, layer and order checked later must come from LevelXP.
        xp->levelupParticle = [this](eng::Engine& e) {
            ++effects;
            eng::GameObject* fx = e.CreateObject("LevelUpFx");
            fx->AddComponent<eng::ParticleSystem>();
            return fx;
        };
        xp->particlePosition = engine->CreateObject("ParticlePosition", o)->ref();
    }
    // First frame, then past the effect that the screen plays 3 s after it opens.
    void Open() {
        engine->Step(0);
        Run(3);
        // The opening effect and the writes made by Build are dropped here, so later counts hold
        // just what an award causes.
        effects = 0;
        writes = 0;
    }
    float Fill() const { return barObj->localScale().x; }
    // The step limit turns a fill that does not end into a failure instead of a hang. ASSERT_FALSE
    // leaves this helper only; the calling test goes on.
    void RunToIdle() {
        for (int i = 0; i < 64 * 60 && xp->busy(); ++i) engine->Step(kDt);
        ASSERT_FALSE(xp->busy());
    }
    // Parses the file anew on each call, so it shows what was written and not what the store holds
    // in memory. A parse error is recorded with EXPECT, as ASSERT cannot be used in a function
    // that returns a value, and the caller then compares against defaults.
    GameData OnDisk() {
        std::string error;
        auto d = GameData::Parse(testutil::ReadBytes(FilePath()), &error);
        EXPECT_TRUE(d) << error;
        return d.value_or(GameData{});
    }

    LevelXP* xp = nullptr;
    eng::Label* label = nullptr;
    eng::GameObject* barObj = nullptr;
    int effects = 0;
};

struct Stage {
    double at;  // seconds after the award
    // The stored state, which lags behind the bar: 1.5 s into an award of 150 the fill is 0.375
    // while currxp is still 0.
    int level, currxp;
    float fill;
    // Both are running totals since Open, not counts for this stage alone.
    int effects, writes;
};
struct AwardCase {
    const char* name;
    int level, currxp, award;
    std::vector<Stage> stages;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const AwardCase& c, std::ostream* os) {
    *os << c.name;
}

class Award : public Experience, public ::testing::WithParamInterface<AwardCase> {};

TEST_P(Award, FillsAtFourSecondsABarAndWritesEachLevelAtItsCompletion) {
    const AwardCase& c = GetParam();
    Build(c.level, c.currxp);
    Open();
    xp->Progress(c.award);
    const double start = Now();
    // Stage times count from the award, not from the previous stage, so they must ascend. The 1e-9
    // keeps rounding in the sum from costing one step too many.
    for (const Stage& s : c.stages) {
        SCOPED_TRACE(s.at);
        while (Now() + 1e-9 < start + s.at) engine->Step(kDt);
        EXPECT_EQ(store->level(), s.level);
        EXPECT_EQ(store->currxp(), s.currxp);
        EXPECT_NEAR(Fill(), s.fill, 1e-4);
        EXPECT_EQ(effects, s.effects);
        EXPECT_EQ(writes, s.writes);
        EXPECT_EQ(label->text, "LEVEL " + std::to_string(s.level + 1) + " - " +
                                   std::to_string(s.level * 2 + 10) + " LAPS");
    }
    EXPECT_FALSE(xp->busy());
    EXPECT_EQ(OnDisk().level, c.stages.back().level);
    EXPECT_EQ(OnDisk().currxp, c.stages.back().currxp);
}

// In CarryOverTwoLevels 50 points are missing from level 0, a quarter bar, so it completes at 1 s.
// The 700 of level 1 take until 5 s, and 250 remain: 250 / 1200 of a bar is 0.833 s, which falls
// between 53/64 and 54/64, so the last write comes with the later step. ExactlyOneLevel has
// nothing left over and therefore expects one write, not two.
INSTANTIATE_TEST_SUITE_P(
    Examples, Award,
    ::testing::Values(AwardCase{"NoLevelUp",
                                0,
                                0,
                                150,
                                {{1.5, 0, 0, 0.375f, 0, 0},
                                 {3 - 1.0 / 64, 0, 0, 0.75f - 1.f / 64 / 4, 0, 0},
                                 {3, 0, 150, 0.75f, 0, 1},
                                 {6, 0, 150, 0.75f, 0, 1}}},
                      AwardCase{"CarryOverTwoLevels",
                                0,
                                150,
                                1000,
                                {{0.5, 0, 150, 0.875f, 0, 0},
                                 {1, 1, 0, 0, 1, 1},
                                 {3, 1, 0, 0.5f, 1, 1},
                                 {5, 2, 0, 0, 2, 2},
                                 {5 + 53.0 / 64, 2, 0, 53.f / 64 / 4, 2, 2},
                                 {5 + 54.0 / 64, 2, 250, 250.f / 1200, 2, 3},
                                 {8, 2, 250, 250.f / 1200, 2, 3}}},
                      AwardCase{"ExactlyOneLevel",
                                0,
                                0,
                                200,
                                {{2, 0, 0, 0.5f, 0, 0}, {4, 1, 0, 0, 1, 1}, {6, 1, 0, 0, 1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Zero and negative awards must neither start a fill nor write; the bar stays at 40 / 200 = 0.2.
TEST_F(Experience, NothingForAnAwardBelowOne) {
    Build(0, 40);
    Open();
    xp->Progress(0);
    xp->Progress(-5);
    EXPECT_FALSE(xp->busy());
    Run(2);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(store->currxp(), 40);
    EXPECT_FLOAT_EQ(Fill(), 0.2f);
}

struct QueueCase {
    const char* name;
    int currxp;
    // Times are seconds from the start and must ascend, since the test can only step forward.
    // Equal times put both awards in the same frame.
    std::vector<std::pair<double, int>> awards;  // when, how much
    int level, finalXp;
};
void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.name;
}

class Queued : public Experience, public ::testing::WithParamInterface<QueueCase> {};

// Two rewarded videos in a row: each award starts from what the one before has written.
TEST_P(Queued, OverlappingAwardsAddUp) {
    const QueueCase& c = GetParam();
    Build(0, c.currxp);
    Open();
    const double start = Now();
    // The second award of SecondWhileFilling arrives after 1 s, while the first needs 3 s, so
    // Progress is called on a busy section and must not lose either amount.
    for (const auto& [at, value] : c.awards) {
        while (Now() + 1e-9 < start + at) engine->Step(kDt);
        xp->Progress(value);
    }
    RunToIdle();
    EXPECT_EQ(store->level(), c.level);
    EXPECT_EQ(store->currxp(), c.finalXp);
    EXPECT_EQ(OnDisk().currxp, c.finalXp);
}

// SameFrame gives 150 + 150 = 300 points, which is 200 for level 0 and 100 over.
INSTANTIATE_TEST_SUITE_P(
    Awards, Queued,
    ::testing::Values(
        // 150 + 100 = 200 for level 1, 50 over
        QueueCase{"SecondWhileFilling", 0, {{0, 150}, {1, 100}}, 1, 50},
        // 150 + 1000 + 300 + 40 = 200 + 700 + 590
        QueueCase{"TwoMoreDuringACarryOver", 150, {{0, 1000}, {2, 300}, {2, 40}}, 2, 590},
        QueueCase{"SameFrame", 0, {{0, 150}, {0, 150}}, 1, 100}),
    [](const auto& info) { return std::string(info.param.name); });

struct LeaveCase {
    const char* name;
    int currxp;
    std::vector<int> awards;  // all started at once
    // With 150 points stored, the award of 1000 completes levels at 1 s and 5 s and ends near 5.83
    // s. Leaving at 0.5, 1.5 and 5.2 s thus hits three different bars, with the 300 still waiting
    // each time.
    double at;                // seconds later the screen goes
    int level, finalXp;
};
void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class Leaving : public Experience, public ::testing::WithParamInterface<LeaveCase> {};

// Leaving the screen while the bar fills still keeps every point, and never adds one twice.
TEST_P(Leaving, KeepsTheWholeAwardWhenTheScreenGoes) {
    // The expected result does not depend on the moment of leaving. An award of 900 from zero is
    // 200 + 700, so even when left at once it must end on level 2 with 0 points.
    const LeaveCase& c = GetParam();
    Build(0, c.currxp);
    Open();
    for (int v : c.awards) xp->Progress(v);
    Run(c.at);
    // From here on xp must not be used; the checks go through the store and the file.
    engine->Destroy(&xp->gameObject());
    engine->Step(kDt);
    EXPECT_EQ(store->level(), c.level);
    EXPECT_EQ(store->currxp(), c.finalXp);
    EXPECT_EQ(OnDisk().level, c.level);
    EXPECT_EQ(OnDisk().currxp, c.finalXp);
    // Longer than the rest of any fill here, so a timer that outlived the screen would show up as
    // points added a second time.
    Run(10);
    EXPECT_EQ(store->currxp(), c.finalXp);
}

// 150 + 1000 + 300 = 200 + 700 + 550, left at every stage of the fill.
INSTANTIATE_TEST_SUITE_P(
    At, Leaving,
    ::testing::Values(LeaveCase{"AtOnce", 150, {1000, 300}, 0.0, 2, 550},
                      LeaveCase{"FirstLevel", 150, {1000, 300}, 0.5, 2, 550},
                      LeaveCase{"SecondLevel", 150, {1000, 300}, 1.5, 2, 550},
                      LeaveCase{"Waiting", 150, {1000, 300}, 5.2, 2, 550},
                      LeaveCase{"AllDone", 150, {1000, 300}, 20.0, 2, 550},
                      // What waits fills a level exactly: the next level, with nothing over.
                      LeaveCase{"WaitingFillsALevel", 0, {50, 150}, 0.0, 1, 0},
                      LeaveCase{"CarryFillsALevel", 0, {900}, 0.0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Level 1 is shown as 1 + 1 = 2 with 1 * 2 + 10 = 12 laps, and 350 of its 700 points fill half the
// bar. The effect is due exactly at 3 s: one step earlier there is none.
TEST_F(Experience, OpensOnTheStoredStateAndPlaysTheEffectOnceAfterThreeSeconds) {
    Build(1, 350);
    engine->Step(0);
    EXPECT_EQ(label->text, "LEVEL 2 - 12 LAPS");
    EXPECT_FLOAT_EQ(Fill(), 0.5f);
    Run(3 - kDt);
    EXPECT_EQ(effects, 0);
    Run(kDt);
    ASSERT_EQ(effects, 1);
    // Finding it as a child shows that the section has taken over the object its factory made.
    eng::GameObject* fx = xp->gameObject().FindChild("LevelUpFx");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->position(), xp->gameObject().position());
    const auto* ps = fx->GetComponent<eng::ParticleSystem>();
    EXPECT_EQ(ps->sortingLayer, "NumberText");
    EXPECT_EQ(ps->orderInLayer, 10);
    Run(5);
    EXPECT_EQ(effects, 1);
}

TEST_F(Experience, WithoutLabelBarOrEffectMarkerTheAwardStillRuns) {
    Build(0, 0, false);
    // Build sets the marker in either case, so it is cleared here. With no place to play, the
    // effect is not even created, which is why effects ends at 0 despite a level-up.
    xp->particlePosition = {};
    engine->Step(0);
    // Open is skipped, so the award starts right after the first frame: 200 of the 250 points take
    // 4 s, and 50 are left for level 1.
    xp->Progress(250);
    Run(3);
    EXPECT_EQ(store->level(), 0);  // the fill still takes its time
    Run(1);
    EXPECT_EQ(store->level(), 1);
    RunToIdle();
    EXPECT_EQ(store->currxp(), 50);
    EXPECT_EQ(effects, 0);
}

TEST_F(Experience, LevelHelpPanelOpensAndClosesOnItsOwnTime) {
    eng::GameObject* o = engine->CreateObject("Levelingup");
    auto* group = o->AddComponent<eng::WidgetGroup>();
    auto* panel = o->AddComponent<Levelingup>();
    eng::GameObject* card = engine->CreateObject("Card", o);
    card->SetLocalPosition({540, 960, 0});
    auto* w = card->AddComponent<eng::Widget>();
    w->size = {600, 400};
    AnimateData d;
    d.list.push_back(w);
    d.dirStart = AnimateData::UIADirection::UIAUp;
    d.dirOut = AnimateData::UIADirection::UIALeft;
    panel->data.push_back(d);

    engine->SetTimeScale(0);  // panels also move while game time stands still
    panel->Init();
    // Init puts the card at its start position at once: one card height, 400, beyond 1920. It then
    // moves to the place it was given in the layout.
    EXPECT_FLOAT_EQ(card->position().y, 1920 + 400);
    Run(1);
    EXPECT_EQ(card->position(), (eng::Vec3{540, 960, 0}));

    panel->OnClose();
    EXPECT_EQ(Taps(), 1);
    // Input is cut off as soon as closing starts, while the card is still on its way out.
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksInput);
    Run(1);
    // Leaving to the left ends one card width, 600, beyond the edge at 0.
    EXPECT_FLOAT_EQ(card->position().x, -600);
}

}  // namespace
