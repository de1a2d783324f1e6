/*
 * Checks the preview holder, which supplies the launcher's next orb, and the arc drawn while the
 * launcher turns back. The preview tests follow numbers as they pass from the preview to the orb
 * and, in a swap, back again. The arc tests compare points with angles measured from up. Arc
 * points run clockwise while object rotation grows counter-clockwise, so the signs differ between
 * the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/BoardFixture.h"
#include "play/Line.h"
#include "play/NextObject.h"

namespace {
// Radians in a degree: multiply before sin and cos, divide after atan2.
constexpr float kDegree = 3.14159265f / 180;
}

using PreviewAndArc = BoardFixture;

// Next() gives out the number that was on show and fills the preview with a different one, still
// under the holder.
TEST_F(PreviewAndArc, NextHandsOverThePreviewsNumberAndDrawsADifferentOne) {
    NextObject* holder = scene.next;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(holder->current(), nullptr);
        const int shown = holder->current()->number();
        CircleColor* orb = holder->Next();
        ASSERT_NE(orb, nullptr);
        EXPECT_EQ(orb->number(), shown);
        EXPECT_NE(holder->current()->number(), shown);
        EXPECT_EQ(holder->current()->gameObject().parent(), &holder->gameObject());
        orb->Delete();
        // A step of zero length lets the engine deal with the deletion without moving the clock.
        engine->Step(0);
    }
    // Always exactly one preview.
    int previews = 0;
    // Skips dead children and those without a CircleColor; a preview left behind by one of the 40
    // rounds would raise the count.
    for (eng::GameObject* c : holder->gameObject().children())
        if (c->alive() && c->GetComponent<CircleColor>()) ++previews;
    EXPECT_EQ(previews, 1);
}

TEST_F(PreviewAndArc, LauncherSwapTradesNumbersWithThePreview) {
    PivotRotation* p = scene.pivot;
    std::vector<std::string> states;
    p->stateDidChanged.Subscribe([&](bool v) { states.push_back(v ? "true" : "false"); });
    p->CreateCircleColor(true);
    // Held as a Ref because the swap destroys this orb; the check further down needs to see the
    // reference go empty.
    const eng::Ref<CircleColor> old = scene.carrier->GetComponentInChildren<CircleColor>();
    old->number(4);
    scene.next->current()->number(16);
    // Drops whatever CreateCircleColor reported, so the list holds the swap's own changes only.
    states.clear();

    // The swap stops the launcher at once, but the numbers change hands and the turning resumes
    // only after 0.2 s.
    p->Swap();
    EXPECT_EQ(states, (std::vector<std::string>{"false"}));
    RunTo(0.2 - kDt);
    EXPECT_TRUE(old);
    EXPECT_EQ(states.size(), 1u);
    RunTo(0.2 + kDt);
    EXPECT_EQ(states, (std::vector<std::string>{"false", "true"}));
    EXPECT_FALSE(old);
    CircleColor* now = scene.carrier->GetComponentInChildren<CircleColor>();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->number(), 16);
    EXPECT_EQ(scene.next->current()->number(), 4);
    // The next number drawn must differ from the one now in the preview.
    EXPECT_EQ(CircleColor::PreviousNumber(), 4);
    // Creating an orb from the template makes it draw a number, which may not be the preview's 4.
    EXPECT_NE(engine->Instantiate(scene.orbTemplate)->GetComponent<CircleColor>()->number(), 4);
    EXPECT_TRUE(p->play());
}

TEST_F(PreviewAndArc, ArcDrawsOnePointPerThreeDegreesShortOfItsSpan) {
    eng::GameObject* o = engine->Instantiate(scene.lineTemplate);
    engine->Step(0);
    Line* arc = o->GetComponent<Line>();
    ASSERT_NE(arc, nullptr);
    const float r = arc->radius;
    struct Case {
        float span;
        size_t points;
        float last;  // degrees, clockwise from up
    };
    // 45 degrees give 45 / 3 = 15 points at 0, 3, ... 42, so the end of the span itself has no
    // point. Spans of 5 and -30 draw nothing.
    for (const Case& c : {Case{5, 0, 0}, Case{45, 15, 42}, Case{180, 60, 177}, Case{-30, 0, 0}}) {
        SCOPED_TRACE(c.span);
        arc->deltaAngle(c.span);
        ASSERT_EQ(arc->points().size(), c.points);
        ASSERT_EQ(arc->lr->points.size(), c.points);
        if (c.points == 0) continue;
        EXPECT_NEAR(arc->points().front().x, 0, 1e-5);
        EXPECT_NEAR(arc->points().front().y, r, 1e-5);
        EXPECT_NEAR(arc->points().back().x, r * std::sin(c.last * kDegree), 1e-4);
        EXPECT_NEAR(arc->points().back().y, r * std::cos(c.last * kDegree), 1e-4);
    }
    EXPECT_EQ(arc->lr->sortingLayer, "CircleColor");

    // SetAngle turns the arc object and caps the span at maxDelta; the renderer's points
    // are the arc's own points carried into the world.
    arc->Init({0, 0, 30}, 11);
    arc->SetAngle({0, 0, 100});
    // From the start at 30 to 100 is 70 degrees, and 70 / 3 rounds down to 23 segments.
    EXPECT_FLOAT_EQ(arc->deltaAngle(), 70);
    EXPECT_EQ(arc->segments, 23);
    EXPECT_FLOAT_EQ(o->rotationZ(), 100);
    arc->SetAngle({0, 0, 260});
    // 260 - 30 is 230, over the cap. Only the span is cut to 180; the object still turns the full
    // way to 260.
    EXPECT_FLOAT_EQ(arc->deltaAngle(), 180);
    ASSERT_EQ(arc->points().size(), 60u);
    const eng::Vec3 w = arc->lr->points.front();
    const eng::Vec3 want = o->TransformPoint(arc->points().front());
    EXPECT_NEAR(w.x, want.x, 1e-5);
    EXPECT_NEAR(w.y, want.y, 1e-5);
    // Up turned 260 degrees counter-clockwise.
    EXPECT_NEAR(w.x, -r * std::sin(260 * kDegree), 1e-4);
}

// The arc runs from where the launcher points now back (clockwise) to where it stood.
TEST_F(PreviewAndArc, ArcEndsWhereTheLauncherStoodWhenTheCascadeBegan) {
    PivotRotation* p = scene.pivot;
    // 7.9 laps stand at 324 degrees. Two turn-backs add 90, which passes upright and ends at 54,
    // so the arc is also checked across the wrap.
    p->laps(7.9f);
    const float startAngle = p->gameObject().localEuler().z;
    p->Offset();
    // Longer than the 0.1875 s a turn-back takes, so the first has ended before the second starts.
    Run(0.25);
    p->Offset();
    Run(0.25);
    Line* arc = p->line();
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->deltaAngle(), 90, 1e-2);
    // One step past the last point lands on the start direction.
    const std::vector<eng::Vec3>& pts = arc->lr->points;
    ASSERT_EQ(pts.size(), 30u);
    const eng::Vec3 centre = p->gameObject().position();
    // The renderer's points are in world space, so the launcher's centre is taken off before
    // angles are measured.
    const eng::Vec3 first = pts.front() - centre, last = pts.back() - centre;
    const float nowAngle = p->gameObject().localEuler().z;
    EXPECT_NEAR(std::atan2(-first.x, first.y) / kDegree, nowAngle, 1e-2);
    // The last of 30 points lies 87 degrees clockwise of 54, at -33. Adding 360 gives 327, one 3
    // degree step short of the start at 324.
    EXPECT_NEAR(std::atan2(-last.x, last.y) / kDegree + 360, startAngle + 3, 1e-2);
}
