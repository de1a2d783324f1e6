/*
 * Builds a HUD for each test, pushes changes into it mainly through the launcher, pivot, and
 * checks the labels, colours, scales and spawned objects as time is stepped with Run. The stored
 * level and the game mode are set before BuildHud, since the opening text depends on them. Most
 * checks sit at a known fraction of an animation or one frame either side of its end. The last two
 * tests destroy the HUD or the launcher first, to check that neither needs the other to stay
 * alive.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "progress/HudFixture.h"

namespace {

using eng::Color;

class Hud : public testutil::HudFixture {};

// The two vectors run in parallel: flashes[i] tells whether changes[i] turns the label red. They
// must be equally long, because the test indexes flashes by the size of changes.
struct LapsCase {
    int level;
    std::string start;
    std::vector<int> changes;
    std::vector<bool> flashes;
};
// GoogleTest finds this by argument lookup and prints the level instead of the raw bytes of the
// case.
void PrintTo(const LapsCase& c, std::ostream* os) {
    *os << "level " << c.level;
}

class LapsLabel : public testutil::HudFixture, public ::testing::WithParamInterface<LapsCase> {};

TEST_P(LapsLabel, ShowsTheLapsFlashesRedAtNineOrLessAndPulsesWithAWave) {
    const LapsCase& c = GetParam();
    store->level(c.level);
    BuildHud();
    EXPECT_EQ(lapsText->text, c.start);
    const Color red = Color::Rgb255(255, 0, 0);
    // A pass lasts under a second and a wave lives for two, so earlier waves are still there and
    // the count climbs with i. The closing 0.6 s lets label and outline settle at 1 before the
    // next change.
    for (size_t i = 0; i < c.changes.size(); ++i) {
        SCOPED_TRACE(c.changes[i]);
        pivot->lapsInt(c.changes[i]);
        EXPECT_EQ(lapsText->text, std::to_string(c.changes[i]));
        EXPECT_EQ(lapsText->color, c.flashes[i] ? red : Color::White());
        EXPECT_FLOAT_EQ(Scale(&lapsText->gameObject()), 0.9f);
        EXPECT_FLOAT_EQ(Scale(contour), 0.9f);
        EXPECT_EQ(Waves().size(), i + 1);

        Run(10 * kDt);
        // The fade from red to white lifts green from 0 to 1 linearly in 0.3 s, so ten frames give
        // 10 * kDt / 0.3. A change without a flash is already white.
        if (c.flashes[i]) {
            EXPECT_NEAR(lapsText->color.g, 10 * kDt / 0.3, 1e-5);
        }
        Run(10 * kDt);
        EXPECT_EQ(lapsText->color, Color::White());
        EXPECT_GT(Scale(contour), 1.f);  // ease-out-back with overshoot 2 passes 1
        Run(0.6);
        EXPECT_FLOAT_EQ(Scale(&lapsText->gameObject()), 1.f);
        EXPECT_FLOAT_EQ(Scale(contour), 1.f);
    }
}

// The start text grows by two laps a level. The second case stays white at 11 and 10 and turns red
// at 9, which pins the threshold from both sides.
INSTANTIATE_TEST_SUITE_P(Levels, LapsLabel,
                         ::testing::Values(LapsCase{0, "10", {9, 8}, {true, true}},
                                           LapsCase{1, "12", {11, 10, 9}, {false, false, true}}),
                         [](const auto& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

TEST_F(Hud, APulseDuringAFlashLetsTheFadeGoOnToWhite) {
    BuildHud();
    pivot->lapsInt(9);
    Run(8 * kDt);
    pivot->lapsInt(10);  // laps won back mid-fade
    // The change to 10 does not flash by itself, and it must neither cancel nor restart the
    // running fade: green stands at 8 frames' worth now and at 16 after the next run.
    EXPECT_NEAR(lapsText->color.g, 8 * kDt / 0.3, 1e-5);
    Run(8 * kDt);
    EXPECT_NEAR(lapsText->color.g, 16 * kDt / 0.3, 1e-5);
    Run(4 * kDt);
    EXPECT_EQ(lapsText->color, Color::White());
}

TEST_F(Hud, InfinityShowsTheSignButStillPulsesTheOutlineWavesAndRewards) {
    manager->gameMode = GameManager::GamePlayMode::Infinity;
    BuildHud();
    EXPECT_EQ(lapsText->text, "∞");
    // The count still goes down by one in this mode. The text and its scale stay put, while the
    // outline and the wave react.
    pivot->lapsInt(pivot->lapsInt() - 1);
    EXPECT_EQ(lapsText->text, "∞");
    EXPECT_FLOAT_EQ(Scale(&lapsText->gameObject()), 1.f);
    EXPECT_FLOAT_EQ(Scale(contour), 0.9f);
    EXPECT_EQ(Waves().size(), 1u);
    pivot->lapsDidIncreased.Invoke(3);
    EXPECT_EQ(reward->laps(), 3);
    EXPECT_EQ(reward->gameObject().GetComponent<eng::Label>()->text, "+ 3 LAPS");
}

TEST_F(Hud, AWaveStartsAtTheLauncherAndGrowsToFiveOverTwoSecondsThenGoes) {
    BuildHud();
    pivot->lapsInt(9);
    ASSERT_EQ(Waves().size(), 1u);
    eng::GameObject* w = &Waves()[0]->gameObject();
    // The wave is a root object placed at the launcher, not a child of it.
    EXPECT_EQ(w->parent(), nullptr);
    EXPECT_EQ(w->position(), pivot->gameObject().position());
    // Half of the two seconds gives half the alpha, and a scale of 3, midway between 1 and 5.
    Run(1);
    Color expected = Color::Rgb255(29, 36, 58);
    expected.a = 0.5f;
    EXPECT_EQ(w->GetComponent<eng::SpriteRenderer>()->tint, expected);
    EXPECT_FLOAT_EQ(Scale(w), 3.f);
    // One frame short of two seconds the wave must still exist, and the next frame removes it.
    Run(1 - kDt);
    ASSERT_EQ(Waves().size(), 1u);
    Run(kDt);
    EXPECT_TRUE(Waves().empty());
}

TEST_F(Hud, LapsWonLabelIgnoresTheIncreaseOnShowAndRestartsForAnother) {
    BuildHud();
    eng::GameObject* o = &reward->gameObject();
    const auto* text = o->GetComponent<eng::Label>();
    // Zero and negative increases must leave laps() at 0, the value it also has at rest.
    pivot->lapsDidIncreased.Invoke(0);
    pivot->lapsDidIncreased.Invoke(-2);
    EXPECT_EQ(reward->laps(), 0);

    pivot->lapsDidIncreased.Invoke(3);
    EXPECT_EQ(text->text, "+ 3 LAPS");
    EXPECT_FLOAT_EQ(Scale(o), kRestScale);
    Run(0.3125);
    EXPECT_FLOAT_EQ(Scale(o), 1.f);  // sprung up to full size

    pivot->lapsDidIncreased.Invoke(3);  // the same reward: still up, not restarted
    EXPECT_FLOAT_EQ(Scale(o), 1.f);
    Run(0.5);
    EXPECT_FLOAT_EQ(Scale(o), 1.f);

    pivot->lapsDidIncreased.Invoke(2);
    EXPECT_EQ(text->text, "+ 2 LAPS");
    EXPECT_EQ(reward->laps(), 2);
    EXPECT_FLOAT_EQ(Scale(o), kRestScale);  // restarted from rest
    // The two checks straddle 1.6 s counted from the restart. If the time of the first reward
    // still ran on, the label would be back at rest before the first of them.
    Run(1.6 - kDt);
    EXPECT_EQ(reward->laps(), 2);
    Run(2 * kDt);
    EXPECT_FLOAT_EQ(Scale(o), kRestScale);
    EXPECT_EQ(reward->laps(), 0);

    pivot->lapsDidIncreased.Invoke(2);  // at rest, the same size shows again
    EXPECT_EQ(reward->laps(), 2);
}

TEST_F(Hud, FloatingLabelRisesGrowsAndShrinksAwayOverTwoSeconds) {
    BuildHud();
    eng::GameObject* orb = engine->CreateObject("Orb");
    orb->SetPosition({1, -2, 0});
    hud->AddRewardLabel(orb, 16);
    eng::GameObject* label = hud->gameObject().FindChild("RewardText");
    ASSERT_NE(label, nullptr);
    // The orb lives in world space and the label in screen space, so the expected place goes
    // through the camera.
    const eng::Vec2 at = engine->mainCamera->WorldToScreen(orb->position());
    EXPECT_NEAR(label->position().x, at.x, 1e-3);
    EXPECT_NEAR(label->position().y, at.y, 1e-3);
    EXPECT_EQ(label->GetComponent<eng::Label>()->text, "+16");
    EXPECT_FLOAT_EQ(Scale(label), 0.f);

    // The scale goes from 0 to 1 in the first second and back in the next, so it is 0.5 at 1.5 s.
    // The rise takes the whole two seconds and ends 25 higher.
    Run(1);
    EXPECT_FLOAT_EQ(Scale(label), 1.f);
    EXPECT_NEAR(label->position().y, at.y + 12.5f, 0.05f);  // half way: the curve is symmetric
    Run(0.5);
    EXPECT_NEAR(Scale(label), 0.5f, 1e-3);
    Run(0.5 - kDt);
    EXPECT_NEAR(label->position().y, at.y + 25, 0.05f);
    EXPECT_NEAR(label->position().x, at.x, 1e-3);
    Run(kDt);
    EXPECT_EQ(hud->gameObject().FindChild("RewardText"), nullptr);
}

TEST_F(Hud, PauseTapsFreezesTheRoundAndOpensThePanel) {
    BuildHud();
    pivot->play(true);
    // The round has to be running before the pause, or unchanged laps would prove nothing.
    Run(1);
    const float laps = pivot->laps();
    hud->OnPause();
    EXPECT_EQ(Taps(), 1);
    EXPECT_EQ(engine->time.timeScale, 0);
    EXPECT_EQ(pauseGroup->alpha, 1);
    EXPECT_TRUE(pauseGroup->interactable);
    EXPECT_TRUE(pauseGroup->blocksInput);
    EXPECT_EQ(pausePanel->data.at(0).startPositions.size(), 1u);  // its Init ran
    Run(2);
    EXPECT_EQ(pivot->laps(), laps);
}

TEST_F(Hud, FollowsTheLauncherOnlyWhileItLives) {
    BuildHud();
    pivot->play(true);
    EXPECT_TRUE(panel->animate());  // stateDidChanged reached the bar
    engine->Destroy(&hud->gameObject());
    Run(kDt);
    // With the HUD gone, the launcher's events must reach nobody. The zero counts show that all
    // three subscriptions were taken back.
    pivot->lapsInt(5);
    pivot->lapsDidIncreased.Invoke(2);
    pivot->play(false);
    EXPECT_TRUE(Waves().empty());
    EXPECT_EQ(pivot->lapsDidChanged.Count(), 0u);
    EXPECT_EQ(pivot->stateDidChanged.Count(), 0u);
    EXPECT_EQ(pivot->lapsDidIncreased.Count(), 0u);
}

TEST_F(Hud, OutlivesItsLauncher) {
    BuildHud();
    engine->Destroy(contour);  // the launcher goes with its outline
    Run(kDt);
    // Called directly, as no launcher is left to raise the change.
    hud->LapsChanged(5);
    EXPECT_EQ(lapsText->text, "5");
    EXPECT_TRUE(Waves().empty());  // no launcher to start one at
    engine->Destroy(&hud->gameObject());
    Run(kDt);  // unsubscribing from a launcher that is gone (the sanitizer build watches)
    EXPECT_EQ(engine->Find("GameHud"), nullptr);
}

}  // namespace
