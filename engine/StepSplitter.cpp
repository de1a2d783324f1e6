#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/RunLoop.h"

// Shared by the desktop's loop and the browser's frame callback.
namespace eng {

int StepSplitter::Take(double wallDt, int speed) {
    carry_ += std::clamp(wallDt, 0.0, 0.1) / kRealTimeStep;
    // The epsilon lets a frame of exactly n steps' time (a test's, a fixed display's) take n.
    const int n = int(std::floor(carry_ + 1e-9));
    carry_ = std::max(0.0, carry_ - n);
    return n * std::clamp(speed, 1, 64);
}

bool RunFrame(Engine& e, StepSplitter& steps, double wallDt, const AfterStep& after) {
    const int n = steps.Take(wallDt, e.stepsPerStep);
    if (n == 0) {
        e.RenderOnly();
        return true;
    }
    for (int i = 0; i < n && !e.quitRequested; ++i) {
        e.Step(kRealTimeStep, i == n - 1);
        if (after && !after()) return false;
    }
    return true;
}

}  // namespace eng
