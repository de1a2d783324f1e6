#include "engine/RunLoop.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace eng {

namespace {

// The browser calls back once per frame; the run's state lives here between calls.
struct Run {
    Engine* engine = nullptr;
    AfterStep after;
    double dt = 0;  // exact steps; 0 for real time
    long frames = -1;
    long done = 0;
    double last = 0;
    bool presented = false;
    StepSplitter steps;
};
Run gRun;

void End() {
    emscripten_cancel_main_loop();
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    EM_ASM({
        if (Module.onRunEnded) Module.onRunEnded();
    });
}

bool StepOnce(double dt) {
    gRun.engine->Step(dt);
    ++gRun.done;
    if (gRun.after && !gRun.after()) return false;
    return !gRun.engine->quitRequested && (gRun.frames < 0 || gRun.done < gRun.frames);
}

void ExactFrame() {
    // A share of the frame's time, so input and drawing stay smooth while the game runs
    // many exact steps.
    const double until = emscripten_get_now() + 12;
    do {
        if (!StepOnce(gRun.dt)) return End();
    } while (emscripten_get_now() < until);
}

void RealTimeFrame() {
    const double now = emscripten_get_now();
    // Clamped by the splitter, so a hidden tab, whose frames the browser stops, does not jump
    // the game.
    const double dt = (now - gRun.last) / 1000;
    gRun.last = now;
    if (!RunFrame(*gRun.engine, gRun.steps, dt, gRun.after) || gRun.engine->quitRequested)
        return End();
    if (!gRun.presented) {
        gRun.presented = true;
        Log::Line("First frame presented");
        EM_ASM({
            if (Module.onFirstFrame) Module.onFirstFrame();
        });
    }
}

}  // namespace

void RunExactSteps(Engine& e, double dt, long frames, const AfterStep& after) {
    gRun = Run{&e, after, dt, frames};
    if (e.quitRequested || frames == 0) return End();
    emscripten_set_main_loop(ExactFrame, 0, true);
}

void RunRealTime(Engine& e, const AfterStep& after) {
    gRun = Run{&e, after, 0, -1};
    gRun.last = emscripten_get_now();
    emscripten_set_main_loop(RealTimeFrame, 0, true);
}

}  // namespace eng
