/*
 * Runs the launcher and the HUD on a simulated board with a stepped clock and compares what they
 * report with times worked out by hand. The fixture turns the launcher's events into short strings
 * stamped with the time they arrived, so a test can state the expected order as a list. A test
 * that cares only about later events calls Clear() before it acts. Two figures recur: a lap lasts
 * 3 s and a step kDt is 1/64 s, so one step is 1/192 of a lap, or 1.875 degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "board/BoardFixture.h"
#include "play/Line.h"
#include "progress/GameHud.h"

// The launcher's clock, turn-back, lap reward and continue, as its events report them.
class LauncherAndHud : public BoardFixture {
  protected:
    void SetUp() override {
        // The base must come first: it sets up the scene whose pivot is recorded next.
        BoardFixture::SetUp();
        Record(scene.pivot);
    }
    // Covers one launcher only. A test that adds a second PivotRotation has to call this for it,
    // or its events go unseen.
    void Record(PivotRotation* p) {
        p->stateDidChanged.Subscribe([this](bool v) { Note(v ? "state true" : "state false"); });
        p->lapsDidIncreased.Subscribe([this](int v) { Note("increased " + std::to_string(v)); });
        p->lapsDidChanged.Subscribe([this](int v) { Note("changed " + std::to_string(v)); });
        p->gameOverEvent.Subscribe([this](GamePlay::GameOverType t) {
            Note(t == GamePlay::GameOverType::LapsFinshed ? "over laps" : "over slots");
        });
    }
    // Pushes to both lists together, so times[i] is when events[i] arrived.
    void Note(const std::string& what) {
        events.push_back(what);
        times.push_back(Now());
    }
    void Clear() {
        events.clear();
        times.clear();
    }
    // The launcher's angle, in [0, 360).
    float Angle(const PivotRotation* p) const { return p->gameObject().localEuler().z; }

    std::vector<std::string> events;
    std::vector<double> times;
};

// The count shown is the whole laps strictly below the clock, so 11 laps start at 10. Play runs
// past 33 s to 40 s so that an event after the end would break the exact list.
TEST_F(LauncherAndHud, LevelZeroClockRunsElevenLapsDownInThirtyThreeSeconds) {
    PivotRotation* p = scene.pivot;
    EXPECT_EQ(p->laps(), 11.f);
    EXPECT_EQ(p->lapsInt(), 10);
    p->play(true);
    RunTo(0.75);
    // Clockwise: a quarter lap down from upright.
    EXPECT_NEAR(Angle(p), 270.f, 1e-3);
    RunTo(40);

    std::vector<std::string> want{"state true"};
    // Ten "changed" entries, 9 down to 0, follow "state true" at index 0, so times[k] below
    // belongs to "changed 10-k".
    for (int n = 9; n >= 0; --n) want.push_back("changed " + std::to_string(n));
    want.insert(want.end(), {"state false", "over laps"});
    ASSERT_EQ(events, want);
    // Each whole lap shows once the laps fall below it: after 3, 6, ... 30 s.
    for (int k = 1; k <= 10; ++k) {
        EXPECT_GE(times[size_t(k)], 3.0 * k - 1e-9) << k;
        // An event can come up to one step late, because the laps are only compared when a step
        // runs.
        EXPECT_LE(times[size_t(k)], 3.0 * k + kDt + 1e-9) << k;
    }
    EXPECT_DOUBLE_EQ(times.back(), 33.0);
    EXPECT_EQ(p->laps(), 0.f);
    EXPECT_FALSE(p->play());
}

TEST_F(LauncherAndHud, PauseFreezesTheClock) {
    PivotRotation* p = scene.pivot;
    p->play(true);
    Run(0.5);
    const float laps = p->laps();
    engine->SetTimeScale(0);
    Run(2);
    EXPECT_EQ(p->laps(), laps);
    engine->SetTimeScale(1);
    Run(0.75);
    // Of the time run since laps was read, only the last 0.75 s counts: 0.75 / 3 is a quarter lap.
    EXPECT_NEAR(p->laps(), laps - 0.25f, 1e-5);
}

TEST_F(LauncherAndHud, StartingLapsFollowLevelAndMode) {
    EXPECT_EQ(scene.pivot->lapCount, 11);  // level 0
    // Has to be set before the component is added: lapCount is read straight after, with no engine
    // step in between.
    GameManager::instance->gameMode = GameManager::GamePlayMode::Infinity;
    auto* p = engine->CreateObject("Pivot2")->AddComponent<PivotRotation>();
    EXPECT_EQ(p->lapCount, 99999);
    EXPECT_EQ(p->laps(), 99999.f);
    EXPECT_EQ(p->lapsInt(), 99998);
}

TEST_F(LauncherAndHud, InfinityLauncherTurnsEveryFrameByTheSameAngle) {
    GameManager::instance->gameMode = GameManager::GamePlayMode::Infinity;
    auto* p = engine->CreateObject("Pivot2")->AddComponent<PivotRotation>();
    Record(p);
    p->play(true);
    Clear();
    const float step = float(360 * kDt / 3);  // 1.875 degrees clockwise
    float before = Angle(p);
    for (int i = 0; i < 400; ++i) {
        engine->Step(kDt);
        // Adding 360 keeps the difference positive when the angle wraps: from 0 to 358.125 gives 0
        // - 358.125 + 360 = 1.875.
        const float turned = std::fmod(before - Angle(p) + 360.f, 360.f);
        ASSERT_NEAR(turned, step, 1e-3) << "frame " << i;
        before = Angle(p);
    }
    // 400 steps are 2.083 laps, which leaves about 99996.917, so two whole laps were crossed. The
    // tolerance is wider than the float spacing at this size.
    EXPECT_NEAR(p->laps(), 99999.f - 400.f / 192.f, 0.01);
    EXPECT_EQ(events, (std::vector<std::string>{"changed 99997", "changed 99996"}));
}

// Each Offset() turns the launcher back an eighth of a lap, 45 degrees. Three steps from 11 give
// 11.375 laps and a 135 degree arc; a fifth step still adds laps, but the arc stays at 180.
TEST_F(LauncherAndHud, TurnBackGrowsTheArcUpToItsCap) {
    struct Case {
        float start;
        int steps;
        float laps;
        float arc;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {11, 3, 11.375f, 135, {}},
        {11, 4, 11.5f, 180, {}},
        {11, 5, 11.625f, 180, {}},  // the laps keep growing, the arc stays at its cap
        {4.95f, 1, 5.075f, 45, {"increased 1", "changed 5"}},
        // Past upright the angle wraps from 360 to 0; the whole turn is added back.
        {10.95f, 2, 11.2f, 90, {"increased 1", "changed 11"}},
    };
    PivotRotation* p = scene.pivot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        p->laps(c.start);
        Clear();
        Line* arc = nullptr;
        for (int i = 0; i < c.steps; ++i) {
            const eng::TweenHandle h = p->Offset();
            // An eighth of a lap at twice the speed.
            EXPECT_DOUBLE_EQ(engine->tweens.Duration(h), 0.1875);
            if (!arc) arc = p->line();
            EXPECT_EQ(p->line(), arc);  // one arc for the whole cascade
            // The extra step lets the tween finish before the next Offset() or the checks.
            RunTo(Now() + 0.1875 + kDt);
            EXPECT_FALSE(engine->tweens.IsActive(h));
        }
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(p->laps(), c.laps, 1e-4);
        EXPECT_NEAR(arc->deltaAngle(), c.arc, 1e-2);
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(p->play());
        p->DeleteLine();  // brings the next orb and turns on; stop for the next case
        EXPECT_EQ(p->line(), nullptr);
        EXPECT_TRUE(p->play());
        // Left turning, the clock would go on taking laps during the next case.
        p->play(false);
    }
}

// Rotate applies the change of its value in each step rather than writing the value itself. From
// 11 laps, half the movement gives 10.5, the added 2 gives 12.5, and the other half ends at 12.
TEST_F(LauncherAndHud, RotateMovesTheLapsByItsOwnMovementOnly) {
    PivotRotation* p = scene.pivot;
    std::vector<float> values;
    // 5 -> 4 moves the laps down by one, from wherever they stand.
    p->Rotate(5, 4, 3, [&](float v) { values.push_back(v); });
    RunTo(1.5);
    EXPECT_NEAR(p->laps(), 10.5f, 1e-5);
    p->laps(p->laps() + 2);  // a change in between stays
    RunTo(3 + kDt);
    EXPECT_FLOAT_EQ(p->laps(), 12);
    // 3 s at 64 steps a second. The callback first gets the value after one step, not the starting
    // 5, and its last value is exactly 4.
    ASSERT_EQ(values.size(), 192u);
    EXPECT_FLOAT_EQ(values.front(), 5 - float(kDt / 3));
    EXPECT_EQ(values.back(), 4.f);
}

TEST_F(LauncherAndHud, AddLapPaysOnlyForTwoOrMoreMerges) {
    PivotRotation* p = scene.pivot;
    p->laps(11.5f);  // lapsInt 11
    p->play(true);
    Clear();
    p->AddLap(1);
    Run(kDt);
    EXPECT_TRUE(events.empty());
    // Only the clock's own 1/192 lap is gone; the single merge added nothing.
    EXPECT_NEAR(p->laps(), 11.5f - float(kDt / 3), 1e-4);

    const float before = p->laps();
    p->AddLap(3);
    // AddLap stops and restarts the launcher and raises the laps at once, but the lap events wait
    // for the next step. There 14.49 laps against the earlier count of 11 give "increased 3" and
    // "changed 14".
    EXPECT_EQ(events, (std::vector<std::string>{"state false", "state true"}));
    EXPECT_FLOAT_EQ(p->laps(), before + 3);
    Run(kDt);
    EXPECT_EQ(events,
              (std::vector<std::string>{"state false", "state true", "increased 3", "changed 14"}));
    EXPECT_NEAR(p->laps(), before + 3 - float(kDt / 3), 1e-4);
}

TEST_F(LauncherAndHud, ContinueAddsSixLapsQuietly) {
    struct Case {
        float laps;
        float after;
    };
    for (const Case c : {Case{0, 6}, Case{0.5f, 6.5f}}) {
        SCOPED_TRACE(c.laps);
        PivotRotation* p = scene.pivot;
        p->laps(c.laps);
        Clear();
        p->ContinuePlay();
        EXPECT_EQ(p->laps(), c.after);
        // The count is 5 in both cases, even for 6.5 laps, and no lap event tells of the added
        // six.
        EXPECT_EQ(p->lapsInt(), 5);
        EXPECT_EQ(events, (std::vector<std::string>{"state true"}));
        p->play(false);
    }
    // After the laps ran out, the next event is one lap later.
    scene.pivot->laps(0);
    scene.pivot->ContinuePlay();
    Clear();
    RunTo(Now() + 3.5);
    // From 6 laps the clock falls below 5 after one lap, at 3 s, which takes the count from 5 to
    // 4.
    ASSERT_EQ(events, (std::vector<std::string>{"changed 4"}));
    EXPECT_NEAR(times[0] - (Now() - 3.5), 3, kDt + 1e-9);
}

TEST_F(LauncherAndHud, TrailTakesTheOrbsColourWhileTurning) {
    PivotRotation* p = scene.pivot;
    eng::ParticleSystem* trail = scene.trail;
    EXPECT_FALSE(trail->IsEmitting());
    p->CreateCircleColor(true);
    CircleColor* orb = scene.carrier->GetComponentInChildren<CircleColor>();
    ASSERT_NE(orb, nullptr);
    EXPECT_TRUE(p->enableTale());
    EXPECT_TRUE(trail->IsEmitting());
    EXPECT_TRUE(orb->showTailGlow());
    const eng::Color c = orb->GetColor();
    EXPECT_EQ(trail->startColor, (eng::Color{c.r, c.g, c.b, 1}));
    // Same colour with alpha 0, so the trail fades out without changing hue.
    EXPECT_EQ(trail->endColor, (eng::Color{c.r, c.g, c.b, 0}));
    Run(0.5);
    EXPECT_FALSE(trail->particles().empty());

    // More than a getter: it hands over the orb and switches off the trail and the orb's glow, so
    // a second call returns null.
    EXPECT_EQ(p->CurrentCircle(), orb);
    EXPECT_FALSE(p->enableTale());
    EXPECT_FALSE(trail->IsEmitting());
    EXPECT_FALSE(orb->showTailGlow());
    // Stopped: nothing more to take.
    EXPECT_EQ(p->CurrentCircle(), nullptr);
}

TEST_F(LauncherAndHud, RewardLabelGoesToTheOrbsScreenPoint) {
    // Replaces the factory with one that makes a plain object of a known name, so the label can be
    // found under the HUD.
    scene.hud->rewardText = [](eng::Engine& e) { return e.CreateObject("Reward"); };
    SetBoard(". | 4 4 . . . . | . . . . . . . . . . . .");
    CircleColor* o = Land(0, 0, 4);
    eng::GameObject* label = scene.hud->gameObject().FindChild("Reward");
    ASSERT_NE(label, nullptr);
    const eng::Vec2 at = scene.camera->WorldToScreen(o->gameObject().position());
    EXPECT_NEAR(label->position().x, at.x, 1e-3);
    EXPECT_NEAR(label->position().y, at.y, 1e-3);
}

TEST_F(LauncherAndHud, ScorePanelArithmetic) {
    ScorePanel* s = scene.scorePanel;
    EXPECT_EQ(s->combo(), 1);
    EXPECT_EQ(s->comboText->text, "X1");
    s->combo(3);
    s->AddScore(4);
    // Twice 4 times the combo of 3. The score is right at once, while the label takes 0.4 s to
    // catch up.
    EXPECT_EQ(s->score(), 24);
    EXPECT_EQ(GameSettings::settings->currscore, 24u);
    RunTo(0.4 + kDt);
    EXPECT_EQ(s->scoreText->text, "24");  // counted up over 0.4 s
    s->AddCombo(1);
    EXPECT_EQ(s->comboText->text, "X4");
    s->combo(-5);
    EXPECT_EQ(s->combo(), 1);

    // Past 2^24 the label still counts up to the exact score.
    s->score(16777217);
    RunTo(Now() + 0.4 + kDt);
    EXPECT_EQ(s->scoreText->text, "16777217");
    // A score too big for 32 bits stays at the largest one instead of turning negative.
    s->combo(1000);
    // 2^24 times 1000 is already far beyond INT32_MAX, so the sum has to be capped before it is
    // stored in 32 bits.
    s->AddScore(1 << 24);
    EXPECT_EQ(s->score(), INT32_MAX);
    s->AddScore(4);
    EXPECT_EQ(s->score(), INT32_MAX);
    EXPECT_EQ(GameSettings::settings->currscore, uint32_t(INT32_MAX));
}
