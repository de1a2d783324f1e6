/*
 * Checks animated screen transitions against curves worked out independently in the tests, frame
 * by frame. The first fixture drives a group of three widgets through Init, which records their
 * homes and places them at the start, then Enter and Exit, which move them with a growing delay.
 * The second fixture opens a HUD by itself and closes it on request, running an action once the
 * closing is over. Frames are 1/64 s, and most frame counts are picked to fall just before or
 * after the end of a delay or move.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Easing.h"
#include "play/Contour.h"
#include "screens/AnimateData.h"
#include "screens/HudAnimation.h"
#include "screens/ScreensFixture.h"
#include "screens/UIAnimation.h"

namespace {

using Dir = AnimateData::UIADirection;

class Transition : public testutil::ScreensFixture {
  protected:
    // Three widgets in a row, waiting left of the screen and leaving to the right.
    void SetUp() override {
        ScreensFixture::SetUp();
        screen = engine->CreateObject("Screen")->AddComponent<UIAnimation>();
        AnimateData group;
        for (int i = 0; i < 3; ++i) {
            widgets.push_back(MakeWidget("w" + std::to_string(i), Home(i)));
            group.list.push_back(widgets.back());
        }
        group.dirStart = Dir::UIALeft;
        group.dirOut = Dir::UIARight;
        screen->data.push_back(group);
    }
    static eng::Vec3 Home(int i) { return {200.f + 200.f * float(i), 500, 3}; }
    // The waiting place lies one full widget width beyond the edge: 0 - 100 here and 1080 + 100 on
    // the right. Height and depth stay those of the home.
    static eng::Vec3 Left(int) { return {-100, 500, 3}; }
    static eng::Vec3 Right(int) { return {1180, 500, 3}; }
    float X(int i) const { return widgets[size_t(i)]->gameObject().position().x; }

    // Where a move of the group puts its widget at elapsed seconds: the move starts after
    // the widget's stagger and follows elastic ease-in-out with period 0.8.
    static float Along(float from, float to, int place, double elapsed) {
        // Places 0, 1 and 2 wait 0.1, 0.2 and 0.3 s. With a move of 0.7 s the last widget arrives
        // at 1 s, which is why the loops below run 64 frames.
        const double delay = double(0.1f * float(place + 1));
        // Negative while the widget still waits, and held at 1 once the move is over.
        const double k = std::min((elapsed - delay) / double(0.7f), 1.0);
        if (k < 0) return from;
        if (k >= 1) return to;
        return eng::Lerp(from, to, eng::Evaluate(eng::Ease::InOutElastic, float(k), 1, 0.8f));
    }

    UIAnimation* screen = nullptr;
    std::vector<eng::Widget*> widgets;
};

TEST_F(Transition, GroupStaggersInAndLeavesInReverseOrderWhilePaused) {
    engine->SetTimeScale(0);  // the pause panel's case
    screen->Init();
    // Checked before any frame: Init places the widgets at once, without animating them there.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(widgets[size_t(i)]->gameObject().position(), Left(i));

    screen->Enter();
    for (int f = 1; f <= 64; ++f) {
        Step();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "in, frame " << f << ", widget " << i);
            EXPECT_NEAR(X(i), Along(Left(i).x, Home(i).x, i, f * testutil::kDt), 1e-3);
        }
    }
    // Exact, unlike the checks along the way: a finished move must land on its target without a
    // rounding error.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(widgets[size_t(i)]->gameObject().position(), Home(i));

    screen->Exit();
    // Places count from the end now: widget 2 waits 0.1 s, widget 1 0.2 s and widget 0 0.3 s.
    for (int f = 1; f <= 64; ++f) {
        Step();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "out, frame " << f << ", widget " << i);
            // The last of the list leaves first.
            EXPECT_NEAR(X(i), Along(Home(i).x, Right(i).x, 2 - i, f * testutil::kDt), 1e-3);
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(widgets[size_t(i)]->gameObject().position(), Right(i));
}

TEST_F(Transition, SecondInitNeitherRecordsNorMovesAndEnterGoesBackToTheFirstHomes) {
    screen->Init();
    screen->Enter();
    Step(64);
    widgets[0]->gameObject().SetPosition({250, 700, 3});  // moved by something else
    // Recording again would make (250, 700) the new home, and placing again would throw the
    // widgets off the screen in the middle of use.
    screen->Init();
    EXPECT_EQ(widgets[0]->gameObject().position(), (eng::Vec3{250, 700, 3}));
    EXPECT_EQ(widgets[1]->gameObject().position(), Home(1));
    screen->Enter();
    Step(64);
    EXPECT_EQ(widgets[0]->gameObject().position(), Home(0));
}

TEST_F(Transition, NewMoveStopsTheOneStillRunningWhereItStands) {
    screen->Init();
    screen->Enter();
    // 0.5 s, past the longest delay of 0.3 s and before the first arrival at 0.8 s.
    Step(32);  // every widget is on its way
    const float x2 = X(2);
    screen->Exit();
    // Six frames are 0.09375 s, just short of the delay. An entering move left running would
    // change x during them.
    Step(6);  // the third widget's exit waits 0.1 s, so it stands still meanwhile
    EXPECT_EQ(X(2), x2);
    Step(64);
    EXPECT_EQ(widgets[2]->gameObject().position(), Right(2));
}

TEST_F(Transition, OffsetsPerDirectionAndUnknownValuesStayInPlace) {
    AnimateData d;
    const eng::Widget* w = widgets[1];  // centre (400, 500), 100 x 80, on 1080 x 1920
    struct Case {
        int dir;
        eng::Vec3 expected;
    };
    // Upwards gives 1920 + 80 = 2000 and downwards 0 - 80 = -80, using the widget's height;
    // sideways its width of 100 counts. The axis not involved and z are kept. Values 5 and -1
    // belong to no direction and act like 0.
    for (Case c : {Case{0, {400, 500, 3}}, Case{1, {400, 2000, 3}}, Case{2, {1180, 500, 3}},
                   Case{3, {400, -80, 3}}, Case{4, {-100, 500, 3}}, Case{5, {400, 500, 3}},
                   Case{-1, {400, 500, 3}}}) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(d.GetOffset(w, Dir(c.dir)), c.expected);
    }
}

TEST_F(Transition, WithoutAStartDirectionRecordingMovesNothingAndEnterStillMoves) {
    AnimateData& group = screen->data[0];
    group.dirStart = Dir::UIANone;
    screen->Init();
    // Homes are recorded even though nothing is moved away; entering needs them as its targets.
    EXPECT_EQ(group.startPositions.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(widgets[size_t(i)]->gameObject().position(), Home(i));
    EXPECT_EQ(group.Animate(UIAEvent::UIAIn).size(), 3u);
    // The moves run from home to home, so they exist as tweens although nothing visibly changes.
    EXPECT_EQ(engine->tweens.ActiveCount(), 3u);
    Step(64);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(widgets[size_t(i)]->gameObject().position(), Home(i));
}

class HudOpening : public testutil::ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        eng::Engine::BuildScope scope(*engine);
        eng::GameObject* o = engine->CreateObject("Hud");
        hud = o->AddComponent<HudAnimation>();
        panel = MakeWidget("Panel", {540, 1800, 0}, {1080, 240}, o);
        score = engine->CreateObject("Score", o)->AddComponent<eng::WidgetGroup>();
        laps = engine->CreateObject("Laps", o)->AddComponent<eng::WidgetGroup>();
        hud->panel = panel;
        hud->score = score;
        hud->laps = laps;
        hud->contour = engine->CreateObject("Contour")->AddComponent<Contour>();
    }
    float PanelY() const { return panel->gameObject().localScale().y; }
    float LapsScale() const { return laps->gameObject().localScale().x; }

    HudAnimation* hud = nullptr;
    eng::Widget* panel = nullptr;
    eng::WidgetGroup* score = nullptr;
    eng::WidgetGroup* laps = nullptr;
};

TEST_F(HudOpening, OpensBeforeItsFirstFrameAndClosesBeforeRunningTheAction) {
    // Both curves hold their end value once their own time is up, because the shorter ones finish
    // while the panel is still opening.
    auto back = [](float k) { return eng::Evaluate(eng::Ease::OutBack, std::min(k, 1.f)); };
    auto linear = [](float k) { return std::min(k, 1.f); };
    // 52 frames are 0.8125 s, the first frame past the panel's 0.8 s; frame 51 stands at 0.797 s.
    for (int f = 1; f <= 52; ++f) {
        Step();
        SCOPED_TRACE(f);
        const float t = float(f * testutil::kDt);
        EXPECT_NEAR(PanelY(), back(t / 0.8f), 1e-5);
        EXPECT_EQ(panel->gameObject().localScale().x, 1);
        EXPECT_NEAR(score->alpha, linear(t / 0.6f), 1e-5);
        EXPECT_NEAR(laps->alpha, linear(t / 0.4f), 1e-5);
        EXPECT_NEAR(LapsScale(), back(t / 0.6f), 1e-5);
    }
    EXPECT_EQ(panel->gameObject().localScale(), (eng::Vec3{1, 1, 1}));

    int ranAt = 0;
    int frame = 0;
    float lowest = 1;
    // Takes the frame number by reference, so it notes the frame in which the action runs. A
    // second run later in the loop would overwrite it and fail the check for 52.
    hud->Disappear([&] { ranAt = frame; });
    EXPECT_EQ(score->alpha, 1);
    // Counted up before the step, so an action that runs inside the step sees the number of that
    // very frame.
    while (++frame <= 64) {
        Step();
        lowest = std::min(lowest, LapsScale());
        // Frame 38 is at 0.594 s and frame 39 at 0.609 s, one on each side of the fade's end.
        if (frame == 38) {
            EXPECT_GT(score->alpha, 0);
        }
        if (frame == 39) {
            EXPECT_EQ(score->alpha, 0);  // the fade's 0.6 s
        }
    }
    EXPECT_EQ(ranAt, 52);  // the fold's 0.8 s
    EXPECT_EQ(PanelY(), 0);
    EXPECT_EQ(laps->alpha, 0);
    EXPECT_EQ(LapsScale(), 0);
    EXPECT_LT(lowest, -0.05f);  // ease-out-back dips below 0 on the way to 0
}

TEST_F(HudOpening, DisappearWithoutActionLoadsGameOver) {
    engine->RegisterScene("GameOver", [](eng::Engine&) {});
    Step();
    hud->Disappear();
    // One frame short of the closing time, at 0.797 s; the next step must both finish the closing
    // and make the new scene active.
    Step(51);
    EXPECT_NE(engine->ActiveScene(), "GameOver");
    Step();
    EXPECT_EQ(engine->ActiveScene(), "GameOver");
}

}  // namespace
