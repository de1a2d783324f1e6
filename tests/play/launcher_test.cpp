#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/BoardFixture.h"
#include "progress/GameHud.h"

// What the cascade asks of the launcher and the HUD.
class LauncherAndHud : public BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        PivotRotation* p = scene.pivot;
        p->stateDidChanged.Subscribe(
            [this](bool v) { events.push_back(std::string("state ") + (v ? "true" : "false")); });
        p->lapsDidIncreased.Subscribe(
            [this](int v) { events.push_back("increased " + std::to_string(v)); });
        p->lapsDidChanged.Subscribe(
            [this](int v) { events.push_back("changed " + std::to_string(v)); });
    }
    std::vector<std::string> events;
};

TEST_F(LauncherAndHud, TurnBackIsAnEighthOfALapAtTwiceTheSpeed) {
    PivotRotation* p = scene.pivot;
    EXPECT_EQ(p->laps(), 11.f);
    EXPECT_EQ(p->lapsInt(), 10);
    p->laps(4.95f);
    EXPECT_EQ(events, (std::vector<std::string>{"changed 4"}));
    events.clear();
    const eng::TweenHandle h = p->Offset();
    EXPECT_DOUBLE_EQ(engine->tweens.Duration(h), 0.1875);
    RunTo(0.1875 + kDt);
    EXPECT_FALSE(engine->tweens.IsActive(h));
    EXPECT_NEAR(p->laps(), 5.075f, 1e-5);
    EXPECT_EQ(events, (std::vector<std::string>{"increased 1", "changed 5"}));
    // 360 x the fraction of the laps: turned back counter-clockwise past upright.
    EXPECT_NEAR(p->gameObject().localEuler().z, 27.f, 1e-2);
}

TEST_F(LauncherAndHud, StartingLapsFollowLevelAndMode) {
    EXPECT_EQ(scene.pivot->lapCount, 11);  // level 0
    GameManager::instance->gameMode = GameManager::GamePlayMode::Infinity;
    auto* p = engine->CreateObject("Pivot2")->AddComponent<PivotRotation>();
    EXPECT_EQ(p->laps(), 99999.f);
    EXPECT_EQ(p->lapsInt(), 99998);
}

TEST_F(LauncherAndHud, AddLapPaysOnlyForTwoOrMoreMerges) {
    PivotRotation* p = scene.pivot;
    p->AddLap(1);
    Run(0.5);
    EXPECT_EQ(p->laps(), 11.f);
    EXPECT_TRUE(events.empty());

    p->laps(11.5f);  // lapsInt 11
    events.clear();
    p->AddLap(3);
    EXPECT_EQ(p->laps(), 14.5f);
    EXPECT_EQ(events, (std::vector<std::string>{"state true"}));
    Run(kDt);
    EXPECT_EQ(events, (std::vector<std::string>{"state true", "increased 3", "changed 14"}));
    EXPECT_LT(p->laps(), 14.5f);  // turning again, one lap per 3 s
    EXPECT_NEAR(p->laps(), 14.5f - float(kDt / 3), 1e-4);
}

TEST_F(LauncherAndHud, RewardLabelGoesToTheOrbsScreenPoint) {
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
    s->AddScore(1 << 24);
    EXPECT_EQ(s->score(), INT32_MAX);
    s->AddScore(4);
    EXPECT_EQ(s->score(), INT32_MAX);
    EXPECT_EQ(GameSettings::settings->currscore, uint32_t(INT32_MAX));
}
