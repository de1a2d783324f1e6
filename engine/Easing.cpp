/*
 * Maps a fraction of elapsed time to a fraction of the move, with one closed formula per curve and
 * no state between calls.
 */
#include "engine/Easing.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

float Evaluate(Ease e, float tf, float overshoot, float period) {
    // The ends are cut off first because some formulas miss them: InOutExpo would give about
    // 0.0005 at 0.
    if (tf <= 0) return 0;
    if (tf >= 1) return 1;
    const double t = tf;
    switch (e) {
        case Ease::Linear:
            return tf;
        case Ease::OutSine:
            return float(std::sin(t * kPi / 2));
        case Ease::OutBack: {
            // u runs from -1 to 0, which mirrors InBack: halfway with overshoot 1 this gives about
            // 1.088, and InBack about -0.088.
            const double s = 1.70158 * overshoot, u = t - 1;
            return float(u * u * ((s + 1) * u + s) + 1);
        }
        case Ease::InBack: {
            const double s = 1.70158 * overshoot;
            return float(t * t * ((s + 1) * t - s));
        }
        case Ease::OutElastic: {
            // The quarter-period shift puts the sine at -1 when t is 0, so with k at 1 the curve
            // starts from 0.
            const double p = period > 0 ? period : 0.3, s = p / 4;
            double k = overshoot;
            // Above 1 the amplitude grows in over the first 0.4 so the start stays smooth.
            if (overshoot > 1) k = 1 + (overshoot - 1) * std::min(t / 0.4, 1.0);
            return float(1 + std::pow(2.0, -10 * t) * std::sin((t - s) * 2 * kPi / p) * k);
        }
        case Ease::InOutElastic: {
            const double p = period > 0 ? period : 0.45, s = p / 4, u = 2 * t - 1;
            // Both halves give 0.5 at u = 0, so they join without a jump; overshoot is not used
            // here.
            if (u < 0) return float(-0.5 * std::pow(2.0, 10 * u) * std::sin((u - s) * 2 * kPi / p));
            return float(0.5 * std::pow(2.0, -10 * u) * std::sin((u - s) * 2 * kPi / p) + 1);
        }
        case Ease::InOutExpo: {
            const double u = 2 * t;
            if (u < 1) return float(0.5 * std::pow(2.0, 10 * (u - 1)));
            return float(0.5 * (2 - std::pow(2.0, -10 * (u - 1))));
        }
        case Ease::Settle: {
            const double p = period > 0 ? period : 1;
            // With period 0.5, t = 0.25 gives about 0.707, and from t = 0.5 on the value stays at
            // 1.
            return float(std::sin(std::min(t / p, 1.0) * kPi / 2));
        }
        case Ease::Spring:
            return float((std::sin(kPi * t * (0.2 + 2.5 * t * t * t)) * std::pow(1 - t, 2.2) + t) *
                         (1 + 1.2 * (1 - t)));
    }
    return tf;
}

}  // namespace eng
