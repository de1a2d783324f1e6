#include "engine/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace eng {

void RunExactSteps(Engine& e, double dt, long frames, const AfterStep& after) {
    for (long f = 0; (frames < 0 || f < frames) && !e.quitRequested; ++f) {
        e.Step(dt);
        if (after && !after()) break;
    }
}

void RunRealTime(Engine& e, const AfterStep& after) {
    using Clock = std::chrono::steady_clock;
    const auto frame =
        std::chrono::duration<double>(1.0 / std::clamp(e.renderer()->RefreshRate(), 30.0, 360.0));
    auto last = Clock::now();
    bool presented = false;
    while (!e.quitRequested) {
        const auto now = Clock::now();
        // Clamped so a stall (window drag, debugger) does not jump the game.
        const double dt = std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, 0.1);
        last = now;
        e.Step(dt);  // presenting waits for vsync where the driver has it
        if (after && !after()) break;
        if (!presented) {
            presented = true;
            Log::Line("First frame presented");  // bench/startup.sh times start-up to this
        }
        // Without vsync (software or virtual displays) pace to the refresh rate, so an idle
        // game does not spin a core.
        const auto spent = Clock::now() - now;
        if (spent < frame) std::this_thread::sleep_for(frame - spent);
    }
}

}  // namespace eng
