#include "engine/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/media/Video.h"

namespace eng {

void RunExactSteps(Engine& e, double dt, long frames, const AfterStep& after) {
    for (long f = 0; (frames < 0 || f < frames) && !e.quitRequested; ++f) {
        e.Step(dt);
        if (after && !after()) break;
    }
}

void RunRealTime(Engine& e, const AfterStep& after) {
    using Clock = std::chrono::steady_clock;
    constexpr int kUnfocusedFrameEvery =
        3;  // a third of the rate while another window has the focus
    Renderer& r = *e.renderer();
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::clamp(r.RefreshRate(), 30.0, 360.0)));
    auto last = Clock::now();
    auto deadline = last;
    bool presented = false;
    long frames = 0;
    StepSplitter steps;
    while (!e.quitRequested) {
        if (presented && !r.Visible()) {
            // Nobody sees the window: no steps, no frames, no wake-ups until it is back.
            r.WaitWhileHidden();
            last = deadline = Clock::now();
        }
        const auto now = Clock::now();
        // Clamped so a stall (window drag, debugger) does not jump the game.
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // Presenting waits for vsync where the driver has it.
        if (!RunFrame(e, steps, dt, after)) break;
        if (!presented) {
            presented = true;
            Log::Line("First frame presented");  // bench/startup.sh times start-up to this
        }
        // The recording switch asks this in a round; a worker answers it early instead.
        if (++frames == kBackgroundLoadsAt) media::H264Output::LookUpInBackground();
        // Without vsync (software or virtual displays) pace to the refresh rate, so an idle
        // game does not spin a core: to fixed deadlines, so that the time a frame takes does not
        // add up to a slower rate. In the background, a visible window is drawn less often.
        deadline += r.Focused() ? frame : frame * kUnfocusedFrameEvery;
        const auto woke = Clock::now();
        if (deadline < woke - frame) deadline = woke;  // far behind: start afresh, no catching up
        if (deadline > woke) std::this_thread::sleep_until(deadline);
    }
}

}  // namespace eng
