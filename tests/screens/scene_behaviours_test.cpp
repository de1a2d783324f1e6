/*
 * Steps a small engine frame by frame and checks what four scene components leave behind: where a
 * sweeping shine stands, which projection a camera gets, how far an object has turned, and which
 * lines a press logs. Each test builds an engine of its own, so no scene state passes between
 * tests. The log sink is the exception: it belongs to the process, and the last test has to put it
 * back. The shine tests count frames from the start of the test, so their expected positions
 * follow directly from the frame number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "screens/CameraScale.h"
#include "screens/Glimmer.h"
#include "screens/TestAction.h"
#include "screens/rotation.h"

namespace {

using eng::Vec2;
using eng::Vec3;

// A power of two, so sums of frames are exact: 32 frames are 0.5 s and 64 are 1 s. The frame
// numbers in the tests rely on this; with 1/60 the boundaries could slip by a frame through
// rounding.
constexpr double kDt = 1.0 / 64;

// Compares x and y only; a wrong z would pass unnoticed. The position is local to the parent, and
// the last argument names the moment in the failure message.
void ExpectAt(const eng::GameObject* o, Vec3 want, const std::string& when) {
    EXPECT_NEAR(o->localPosition().x, want.x, 1e-3) << when;
    EXPECT_NEAR(o->localPosition().y, want.y, 1e-3) << when;
}

// A 400 x 100 button with a caption, and its shine: a sweep every 0.5 + 1 s.
class Shine : public ::testing::Test {
  protected:
    void SetUp() override {
        eng::Engine::BuildScope scope(e);
        button = e.CreateObject("Button");
        button->SetPosition({540, 600, 0});
        button->AddComponent<eng::Widget>()->size = {400, 100};
        e.CreateObject("Text", button)->AddComponent<eng::Widget>();
        glimmer = button->AddComponent<Glimmer>();
        glimmer->delay = 0.5f;
        glimmer->glimmerTemplate = [](eng::Engine& en) {
            eng::GameObject* o = en.CreateObject("Shine");
            o->SetLocalEuler({0, 0, 30});
            o->AddComponent<eng::Widget>()->size = {60, 200};
            return o;
        };
    }
    // Takes the frame to reach, not a number of frames to add; a target already passed steps
    // nothing. Stepping the engine directly would leave the counter behind.
    void StepTo(int f) {
        for (; frame < f; ++frame) e.Step(kDt);
    }

    eng::Engine e;
    eng::GameObject* button = nullptr;
    Glimmer* glimmer = nullptr;
    int frame = 0;
    // Both are relative to the button's centre. The sweep begins one button width to the left and
    // half its height up, and runs to the mirrored point (400, -50), so half way is the centre
    // itself.
    const Vec3 start{-400, 50, 0}, middle{0, 0, 0};
};

TEST_F(Shine, SweepsDiagonallyBehindTheCaptionOncePerDelayAndASecond) {
    StepTo(1);  // before its first frame: the copy, then the first sweep's wait
    eng::GameObject* g = glimmer->glimmer();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->parent(), button);
    // SetUp created the caption first, so index 0 means the copy was moved ahead of it among the
    // children rather than appended.
    EXPECT_EQ(g->SiblingIndex(), 0u);
    EXPECT_FLOAT_EQ(g->localEuler().z, 30);
    ExpectAt(g, start, "at its first frame");
    // The delay of 0.5 s is 32 frames, so frame 31 is the last full frame of waiting.
    StepTo(32 - 1);
    ExpectAt(g, start, "waiting");
    StepTo(32 + 32);  // the move is half done
    ExpectAt(g, middle, "half way");
    StepTo(32 + 63);
    // The path is linear: 63 of 64 frames give x = -400 + 787.5 = 387.5 and y = 50 - 98.4375 =
    // -48.4375.
    ExpectAt(g, {-400 + 800 * 63 / 64.f, 50 - 100 * 63 / 64.f, 0}, "just before the end");
    StepTo(96);  // the end is the next sweep's start
    ExpectAt(g, start, "after a sweep");
    StepTo(96 + 32 + 32);
    ExpectAt(g, middle, "half way through the second sweep");
}

TEST_F(Shine, SwitchedOffItStopsAndSwitchedOnAgainItStartsFromItsCorner) {
    StepTo(64);
    eng::GameObject* g = glimmer->glimmer();
    glimmer->animate(true);  // the value it holds: nothing happens
    StepTo(65);
    // Frame 65 is 33 frames into the move, so x = 12.5. Had the repeated switch-on restarted the
    // sweep, the shine would be back at its corner.
    ExpectAt(g, {-400 + 800 * 33 / 64.f, 50 - 100 * 33 / 64.f, 0}, "on, set on again");

    glimmer->animate(false);
    const Vec3 stopped = g->localPosition();
    StepTo(200);
    ExpectAt(g, stopped, "off");

    glimmer->animate(true);
    // No frame is stepped in between, so the call itself must put the shine back; the full delay
    // then runs again before it moves.
    ExpectAt(g, start, "on again");
    StepTo(200 + 31);
    ExpectAt(g, start, "waiting again");
    StepTo(200 + 32 + 32);
    ExpectAt(g, middle, "half way again");
}

TEST(CameraScaleView, DefaultsShowTheSameAreaStretchedOnASixteenByNineScreen) {
    eng::Engine e(std::make_unique<eng::NullRenderer>(Vec2{1920, 1080}));
    eng::GameObject* camObj = e.CreateObject("Main Camera");
    camObj->SetPosition({2, 1, -10});
    auto* cam = camObj->AddComponent<eng::Camera>();
    cam->nearClipPlane = 0.5f;
    cam->farClipPlane = 50;
    auto* fit = e.CreateObject("Fit")->AddComponent<CameraScale>();
    fit->cam = cam;
    eng::GameObject* target = e.CreateObject("Target");
    // Six units right of the camera and four up, far enough off centre that a stretched and an
    // unstretched view put it at clearly different pixels.
    target->SetPosition({2 + 6, 1 + 4, 0});
    auto* t = target->AddComponent<eng::WorldPointerTarget>();
    t->fullScreen = false;
    t->radius = 0.3f;
    int taps = 0;
    t->onTap.Subscribe([&](Vec3) { ++taps; });
    auto* sprite = e.CreateObject("Sprite")->AddComponent<eng::SpriteRenderer>();
    sprite->gameObject().SetPosition({2, 1, 0});
    e.Step(kDt);

    ASSERT_TRUE(cam->projection.has_value());
    EXPECT_FLOAT_EQ(cam->projection->nearClip, 0.5f);
    EXPECT_FLOAT_EQ(cam->projection->farClip, 50);
    // With the camera at (2, 1) the view covers x from about -4.67 to 8.67 and y from -4 to 6: a
    // 4:3 area, though the screen is 16:9.
    const float halfW = 5 * 1.33333f;
    const Vec3 low = cam->ScreenToWorld({0, 0}), high = cam->ScreenToWorld({1920, 1080});
    EXPECT_FLOAT_EQ(low.x, 2 - halfW);
    EXPECT_FLOAT_EQ(low.y, 1 - 5);
    EXPECT_FLOAT_EQ(high.x, 2 + halfW);
    EXPECT_FLOAT_EQ(high.y, 1 + 5);
    const Vec2 corner = cam->WorldToScreen({2 + halfW, 1 + 5, 0});
    EXPECT_NEAR(corner.x, 1920, 1e-3);
    EXPECT_NEAR(corner.y, 1080, 1e-3);

    // Not the screen's shape: a unit square is drawn wider than high.
    const auto cmds = e.CollectDrawCommands();
    ASSERT_EQ(cmds.size(), 1u);
    const auto& q = std::get<eng::QuadCmd>(cmds[0]);
    // 1920 px over 13.3333 units is 144 px a unit across, against 1080 / 10 = 108 px upwards.
    EXPECT_NEAR(q.size.x, 1920 / (2 * halfW), 1e-3);
    EXPECT_NEAR(q.size.y, 108, 1e-3);
    EXPECT_NEAR(q.center.x, 960, 1e-3);
    EXPECT_NEAR(q.center.y, 540, 1e-3);

    // Presses land where the stretched picture shows the target.
    e.Tap({960, 540});
    e.Step(kDt);
    EXPECT_EQ(taps, 0);
    // This comes to about (1824, 972). Without the stretch, 108 px a unit would put the press at x
    // = 1608, well outside the radius of 0.3.
    e.Tap(cam->WorldToScreen(target->position()));
    e.Step(kDt);
    EXPECT_EQ(taps, 1);
}

// One row of the table below: speed is in degrees a frame, and degrees is the angle expected once
// all the frames have run.
struct SpinCase {
    const char* name;
    float speed;
    double timeScale;
    int frames;
    float degrees;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SpinCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const SpinCase& c, std::ostream* os) {
    *os << c.name;
}

class Spin : public ::testing::TestWithParam<SpinCase> {};

TEST_P(Spin, TurnsBySpeedEveryFrame) {
    const SpinCase& c = GetParam();
    eng::Engine e;
    eng::GameObject* o = e.CreateObject("Decoration");
    o->AddComponent<rotation>()->speed = c.speed;
    e.SetTimeScale(c.timeScale);
    // Frames of two lengths: the turn does not follow time.
    for (int i = 0; i < c.frames; ++i) e.Step(i % 2 ? kDt : 2 * kDt);
    // The angle keeps its sign, -20 rather than 340, but drops whole turns: 150 frames of 3
    // degrees make 450, read back as 90.
    EXPECT_NEAR(o->localEuler().z, c.degrees, 1e-3);
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Speeds, Spin,
                         ::testing::Values(SpinCase{"CounterClockwise", 3, 1, 10, 30},
                                           SpinCase{"NegativeTurnsClockwise", -2, 1, 10, -20},
                                           SpinCase{"ZeroStandsStill", 0, 1, 10, 0},
                                           SpinCase{"PausedGameStillTurns", 3, 0, 10, 30},
                                           SpinCase{"StaysWithinOneTurn", 3, 1, 150, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TestActionLog, APressOnItsObjectWritesOneLine) {
    std::vector<std::string> lines;
    eng::Log::SetQuiet(true);
    // The sink writes to a local vector, so it must be replaced before the function returns. The
    // checks below are EXPECT, which carry on after a failure, so the restoring lines are reached.
    // The inner block destroys the engine first, while the sink still has its vector.
    auto previous = eng::Log::SetSink([&](const std::string& l) { lines.push_back(l); });
    {
        eng::Engine e;
        eng::GameObject* w = e.CreateObject("Widget");
        w->SetPosition({200, 200, 0});
        w->AddComponent<eng::Widget>()->raycastTarget = true;
        w->AddComponent<TestAction>();
        eng::GameObject* world = e.CreateObject("World");
        world->SetPosition({2, 2, 0});
        auto* t = world->AddComponent<eng::WorldPointerTarget>();
        t->fullScreen = false;
        world->AddComponent<TestAction>();
        e.Step(kDt);

        e.PushInput({eng::InputEvent::Type::PointerDown, {200, 200}});  // down only
        e.Step(kDt);
        EXPECT_EQ(lines, std::vector<std::string>{"OnPointerDown"});
        e.PushInput({eng::InputEvent::Type::PointerUp, {200, 200}});
        e.Tap({540, 960});  // neither
        e.Step(kDt);
        EXPECT_EQ(lines.size(), 1u);
        // The default view: 192 px a world unit around the canvas centre.
        e.Tap({540 + 2 * 192, 960 + 2 * 192});
        // World (2, 2) lies at (540 + 384, 960 + 384) = (924, 1344), so this press reaches the
        // second object through its world target instead of a widget.
        e.Step(kDt);
        EXPECT_EQ(lines.size(), 2u);
    }
    eng::Log::SetSink(previous);
    eng::Log::SetQuiet(false);
}

}  // namespace
