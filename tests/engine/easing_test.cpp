/*
 * Checks eng::Evaluate against a table of points worked out by hand, then at both ends of eight
 * curves. A row holds the curve, its inputs and the expected value, so a new case needs a new row
 * and no new test code.
 */
#include "engine/Easing.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::Ease;

namespace {

// In the worked rows a period of 0 gives OutElastic a period of 0.3, and the 0.075 shift is a
// quarter of it; a period of 0.4 shifts by 0.1. Overshoot is the k of the row names.
struct EaseCase {
    const char* what;
    Ease ease;
    float t, overshoot, period, expected;
};

// Expected values worked out from the curve definitions by hand.
const EaseCase kCases[] = {
    {"linear mid", Ease::Linear, 0.25f, 1, 0, 0.25f},
    {"out-sine mid", Ease::OutSine, 0.5f, 1, 0, 0.70710678f},
    {"out-back k=1", Ease::OutBack, 0.5f, 1, 0,
     1.0876975f},  // u=-0.5: 0.25*(2.70158*-0.5+1.70158)+1
    {"out-back k=2", Ease::OutBack, 0.5f, 2, 0, 1.300395f},       // s=3.40316
    {"in-back k=1", Ease::InBack, 0.5f, 1, 0, -0.0876975f},       // 0.25*(2.70158*0.5-1.70158)
    {"in-back k=0.9", Ease::InBack, 0.5f, 0.9f, 0, -0.0664278f},  // s=1.531422
    {"out-elastic t=.1", Ease::OutElastic, 0.1f, 1, 0,
     1.25f},  // 2^-1*sin((0.1-0.075)*2pi/0.3)=0.5*0.5
    {"out-elastic k=.5", Ease::OutElastic, 0.1f, 0.5f, 0, 1.125f},
    {"out-elastic p=.4", Ease::OutElastic, 0.2f, 1, 0.4f, 1.25f},      // 0.25*sin(0.1*2pi/0.4)
    {"out-elastic k=2 ramps", Ease::OutElastic, 0.2f, 2, 0, 1.1875f},  // amplitude 1.5 at t=0.2
    {"out-elastic k=2 full", Ease::OutElastic, 0.5f, 2, 0, 1.03125f},  // amplitude 2 past t=0.4
    {"in-out-elastic mid", Ease::InOutElastic, 0.5f, 1, 0, 0.5f},      // u=0: 0.5*sin(-pi/2)+1
    {"in-out-elastic q3 p=.8", Ease::InOutElastic, 0.75f, 1, 0.8f, 1.0110485f},
    {"in-out-elastic q1 p=.8", Ease::InOutElastic, 0.25f, 1, 0.8f, -0.0110485f},
    {"in-out-expo q1", Ease::InOutExpo, 0.25f, 1, 0, 0.015625f},  // 0.5*2^(10*(0.5-1))
    {"in-out-expo mid", Ease::InOutExpo, 0.5f, 1, 0, 0.5f},
    {"in-out-expo q3", Ease::InOutExpo, 0.75f, 1, 0, 0.984375f},
    {"spring mid", Ease::Spring, 0.5f, 1, 0, 1.0510158f},  // (sin(pi*0.5*0.5125)*0.5^2.2+0.5)*1.6
};

}  // namespace

TEST(Easing, SamplePoints) {
    // The tolerance leaves room for float rounding, and the row's name in the message tells which
    // case failed.
    for (const auto& c : kCases)
        EXPECT_NEAR(eng::Evaluate(c.ease, c.t, c.overshoot, c.period), c.expected, 2e-4f) << c.what;
}

TEST(Easing, ExactEnds) {
    // The ends are compared exactly, so a curve that stops just short of its target fails.
    // Overshoot 2 and period 0.8 check that extra swing does not move them.
    for (Ease e : {Ease::Linear, Ease::OutSine, Ease::OutBack, Ease::InBack, Ease::OutElastic,
                   Ease::InOutElastic, Ease::InOutExpo, Ease::Spring}) {
        EXPECT_EQ(eng::Evaluate(e, 0, 2, 0.8f), 0.f) << int(e);
        EXPECT_EQ(eng::Evaluate(e, 1, 2, 0.8f), 1.f) << int(e);
    }
}
