// Figures, not assertions: engine step cost and start-up time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "app/Showcase.h"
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

static void BenchStartup() {
    const auto t0 = Clock::now();
    try {
        eng::SdlRendererOptions ro;
        ro.offscreen =
            std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
        eng::Engine e(eng::CreateSdlRenderer(ro));
        BuildShowcase(e);
        e.Step(1.0 / 60);  // the first presented frame
        std::printf("Start-up to first presented frame (%s): %.1f ms\n",
                    ro.offscreen ? "offscreen" : "window", Ms(Clock::now() - t0));
    } catch (const std::exception& ex) {
        std::printf("Start-up: no renderer (%s)\n", ex.what());
    }
}

int main() {
    BenchStep();
    BenchEndTweens();
    BenchStartup();
    return 0;
}
