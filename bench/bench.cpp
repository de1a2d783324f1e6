// Figures, not assertions: engine step cost and start-up time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/FirstFrame.h"
#include "bench/RoundBench.h"
#include "engine/Components.h"
#include "engine/Engine.h"

using Clock = std::chrono::steady_clock;

static double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

static void BenchStep() {
    eng::Engine e(std::make_unique<eng::NullRenderer>());
    for (int i = 0; i < 1000; ++i) {
        eng::GameObject* o = e.CreateObject("o");
        o->AddComponent<eng::SpriteRenderer>();
        // Long ping-pong-free tweens so every frame advances 1000 of them.
        e.tweens.Play(eng::tween::Move(o, {float(i % 10), float(i / 10), 0}, 1000.0)
                          .Easing(eng::Ease::OutElastic));
    }
    const int frames = 2000;
    for (int i = 0; i < 60; ++i) e.Step(1.0 / 64);  // warm up
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) e.Step(1.0 / 64);
    const double ms = Ms(Clock::now() - t0);
    std::printf(
        "Engine::Step, 1000 objects each tweening, null renderer: %.4f ms/frame (%d frames)\n",
        ms / frames, frames);
}

// A scene change or a mass clear: one step that ends the tweens of 10,000 destroyed objects.
static void BenchEndTweens() {
    eng::Engine e;
    const int n = 10000;
    std::vector<eng::GameObject*> objects;
    for (int i = 0; i < n; ++i) {
        eng::GameObject* o = e.CreateObject("o");
        e.tweens.Play(eng::tween::Move(o, {1, 1, 0}, 1000.0));
        objects.push_back(o);
    }
    e.Step(1.0 / 64);
    const auto t0 = Clock::now();
    for (eng::GameObject* o : objects) e.Destroy(o);
    e.Step(1.0 / 64);
    std::printf("Destroying %d tweening objects and the step that ends their tweens: %.2f ms\n", n,
                Ms(Clock::now() - t0));
}

// The game itself, from process creation to its first presented frame, as a player waits.
static void BenchStartup() {
    std::error_code ec;
    const std::filesystem::path game =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "ringmerge";
    char dataDir[] = "/tmp/ringmerge-bench-XXXXXX";
    if (!mkdtemp(dataDir)) {
        std::printf("Start-up: no temporary data folder\n");
        return;
    }
    const bool offscreen =
        std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
    if (offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::vector<double> runs;
    for (int i = 0; i < 6; ++i) {
        auto ms = MsToFirstFrame({game.string(), "--data-dir", dataDir});
        if (!ms) break;
        if (i > 0) runs.push_back(*ms);  // the first one warms the file cache
    }
    std::filesystem::remove_all(dataDir);
    if (runs.empty()) {
        std::printf("Start-up: %s did not present a frame\n", game.c_str());
        return;
    }
    std::sort(runs.begin(), runs.end());
    std::printf("Start-up to first presented frame (%s, median of %zu): %.1f ms\n",
                offscreen ? "offscreen" : "window", runs.size(), runs[runs.size() / 2]);
}

int main(int argc, char** argv) {
    // --first-frame PROGRAM [ARGS...]: one start-up of PROGRAM in milliseconds (bench/startup.sh).
    if (argc >= 3 && std::string(argv[1]) == "--first-frame") {
        auto ms = MsToFirstFrame(std::vector<std::string>(argv + 2, argv + argc));
        if (!ms) return 1;
        std::printf("%.2f\n", *ms);
        return 0;
    }
    BenchStep();
    BenchEndTweens();
    BenchRound();
    BenchStartup();
    return 0;
}
