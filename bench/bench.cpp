// Figures, not assertions: engine step cost, start-up time, and a round with and without
// gameplay recording.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/RoundScenario.h"
#include "bench/FirstFrame.h"
#include "bench/ReplayBench.h"
#include "bench/RoundBench.h"
#include "bench/Session.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "progress/GameSettings.h"
#include "sdk/Recorder.h"
#include "services/GameManager.h"

using Clock = std::chrono::steady_clock;

static double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

namespace {
// Takes the commands as a real renderer would, without keeping a copy as the test one does.
class CountingRenderer : public eng::NullRenderer {
  public:
    explicit CountingRenderer(bool draws) : NullRenderer({1080, 1920}, draws) {}
    void Render(const std::vector<eng::DrawCmd>& cmds, eng::Color) override {
        commands += cmds.size();
    }
    size_t commands = 0;
};
}  // namespace

// An engine of n objects, each with a sprite and a running tween.
struct StepScene {
    StepScene(int n, bool draws) : n(n), e(std::make_unique<CountingRenderer>(draws)) {
        for (int i = 0; i < n; ++i) {
            eng::GameObject* o = e.CreateObject("o");
            o->AddComponent<eng::SpriteRenderer>();
            // Long ping-pong-free tweens so every frame advances all of them.
            e.tweens.Play(eng::tween::Move(o, {float(i % 10), float(i / 10), 0}, 1000.0)
                              .Easing(eng::Ease::OutElastic));
        }
        for (int i = 0; i < 20; ++i) e.Step(1.0 / 64);  // warm up
    }
    // Microseconds per object of one step, over about a million object-steps.
    double Run() {
        const int frames = std::max(10, 1000000 / n);
        e.Step(1.0 / 64);  // back into the caches after the other sizes
        const auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) e.Step(1.0 / 64);
        return Ms(Clock::now() - t0) * 1000 / frames / n;
    }
    int n;
    eng::Engine e;
};

static void BenchStep() {
    std::printf("Engine step cost per object (sprite + tween), goal: flat from 1k to 30k\n");
    std::printf("  %-34s %10s %10s %10s %12s\n", "", "1k", "10k", "30k", "30k / 1k");
    for (bool draws : {false, true}) {
        const int counts[3] = {1000, 10000, 30000};
        std::vector<std::unique_ptr<StepScene>> scenes;
        for (int n : counts) scenes.push_back(std::make_unique<StepScene>(n, draws));
        // The sizes take turns and each keeps its quickest run, so a busy spell on the machine
        // falls on all of them alike and not on the one that happened to run then.
        double us[3] = {1e300, 1e300, 1e300};
        for (int round = 0; round < 9; ++round)
            for (int i = 0; i < 3; ++i) us[i] = std::min(us[i], scenes[size_t(i)]->Run());
        std::printf("  %-34s %8.3fus %8.3fus %8.3fus %11.2fx\n",
                    draws ? "drawing (commands built)" : "headless (nothing drawn)", us[0], us[1],
                    us[2], us[2] / us[0]);
    }
    std::printf("  reference before: cost per object rose 1.4x from 1k to 10k\n");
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

// /proc/self/statm: resident pages.
static double RssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

static double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread alone: what the game's own frame costs, whatever else
// the machine runs meanwhile.
static double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct RoundFigures {
    std::vector<double> frameMs;  // from the second second on: the first makes the textures
    std::vector<double> mainCpuMs;
    double rssStartMb = 0, rssMaxMb = 0, cpuSeconds = 0, stopToFileMs = 0;
    sdk::Clip clip;
    int64_t dropped = 0;
    uintmax_t fileBytes = 0;
};

// One Classic round through the real scenes, every frame rendered by the offscreen SDL
// renderer, optionally recorded from its first frame on.
static std::optional<RoundFigures> BenchRound(bool record) {
    char dir[] = "/tmp/ringmerge-bench-rec-XXXXXX";
    if (!mkdtemp(dir)) return std::nullopt;
    eng::Paths::SetDataDir(dir);
    {
        eng::Engine pre;  // the video switch on; the first round ever, so nothing starts by itself
        pre.CreateObject("GameSettings")->AddComponent<GameSettings>()->video(true);
    }
    eng::Random::Seed(7);
    std::unique_ptr<eng::Renderer> renderer;
    try {
        eng::SdlRendererOptions ro;
        ro.offscreen = true;
        renderer = eng::CreateSdlRenderer(ro);
    } catch (const std::exception& ex) {
        std::printf("Recording: no offscreen renderer (%s)\n", ex.what());
        return std::nullopt;
    }
    RoundFigures f;
    {
        eng::Engine e(std::move(renderer));
        RoundPlan plan;
        plan.duration = 20;
        for (double t = 3.6; t < 19; t += 1.3) plan.taps.push_back(t);
        std::ostringstream discard;
        bool started = false;
        int frame = 0;
        f.rssStartMb = RssMb();
        const double cpu0 = CpuSeconds();
        auto last = Clock::now();
        double lastCpu = ThreadCpuMs();
        RunRound(e, plan, discard, [&](double) {
            const auto now = Clock::now();
            const double cpu = ThreadCpuMs();
            if (++frame > 64) {
                f.frameMs.push_back(Ms(now - last));
                f.mainCpuMs.push_back(cpu - lastCpu);
            }
            if (record && !started && e.ActiveScene() == "GameScene")
                started = GameManager::instance && GameManager::instance->StartRecord();
            if (frame % 32 == 0) f.rssMaxMb = std::max(f.rssMaxMb, RssMb());
            last = Clock::now();  // the figures' own cost stays out
            lastCpu = ThreadCpuMs();
        });
        if (record) {
            if (!started) std::printf("Recording: the round did not start recording\n");
            const auto t0 = Clock::now();
            if (GameManager::instance) GameManager::instance->StopRecord();
            auto* rec = dynamic_cast<sdk::DesktopRecorder*>(&sdk::Recorder::Instance());
            if (rec) {
                rec->Flush();
                f.stopToFileMs = Ms(Clock::now() - t0);
                e.Step(1.0 / 64);  // the finished notice
                f.clip = rec->lastClip();
                f.dropped = rec->framesDropped();
            }
        }
        f.cpuSeconds = CpuSeconds() - cpu0;
    }
    std::error_code ec;
    if (!f.clip.path.empty()) f.fileBytes = std::filesystem::file_size(f.clip.path, ec);
    std::filesystem::remove_all(dir, ec);
    return f;
}

static double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The main thread's own cost of a recorded frame: drawing a round's frame with and without
// reading it back.
static void BenchReadBack() {
    char dir[] = "/tmp/ringmerge-bench-rb-XXXXXX";
    if (!mkdtemp(dir)) return;
    eng::Paths::SetDataDir(dir);
    eng::SdlRendererOptions ro;
    ro.offscreen = true;
    eng::Engine e(eng::CreateSdlRenderer(ro));
    RoundPlan plan;
    plan.duration = 4;  // the board and the launcher are in
    std::ostringstream discard;
    RunRound(e, plan, discard, nullptr);
    const std::vector<eng::DrawCmd> cmds = e.CollectDrawCommands();
    eng::Renderer& r = *e.renderer();
    eng::FramePixels px;
    const int frames = 200;
    double plain = 0, read = 0;
    for (int round = 0; round < 2; ++round) {  // the first warms up
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) r.Render(cmds, e.clearColor);
        plain = Ms(Clock::now() - t0) / frames;
        t0 = Clock::now();
        for (int i = 0; i < frames; ++i) r.RenderAndReadBack(cmds, e.clearColor, px);
        read = Ms(Clock::now() - t0) / frames;
    }
    std::printf("A round's frame drawn: %.3f ms; drawn and read back (%dx%d): %.3f ms\n", plain,
                px.width, px.height, read);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

static void BenchRecording() {
    eng::Log::SetQuiet(true);
    // Taken in turn, twice each, so that a machine busy with something else weighs on both.
    RoundFigures off, on;
    for (int pass = 0; pass < 2; ++pass) {
        for (bool record : {false, true}) {
            auto f = BenchRound(record);
            if (!f) {
                eng::Log::SetQuiet(false);
                return;
            }
            RoundFigures& to = record ? on : off;
            to.frameMs.insert(to.frameMs.end(), f->frameMs.begin(), f->frameMs.end());
            to.mainCpuMs.insert(to.mainCpuMs.end(), f->mainCpuMs.begin(), f->mainCpuMs.end());
            // Growth within a round: what the round itself takes, not what the last one left.
            to.rssMaxMb = std::max(to.rssMaxMb, f->rssMaxMb - f->rssStartMb);
            to.cpuSeconds += f->cpuSeconds / 2;
            if (record) {
                to.clip = f->clip;
                to.dropped += f->dropped;
                to.fileBytes = f->fileBytes;
                to.stopToFileMs = std::max(to.stopToFileMs, f->stopToFileMs);
            }
        }
    }
    BenchReadBack();
    eng::Log::SetQuiet(false);
    std::printf("Round frame time, offscreen SDL renderer, 540x960 window, 2 rounds each (ms):\n");
    std::printf("  %-30s %8s %8s %8s %8s %8s\n", "", "mean", "median", "p95", "p99", "max");
    auto row = [](const char* name, const std::vector<double>& v) {
        double sum = 0;
        for (double m : v) sum += m;
        std::printf("  %-30s %8.3f %8.3f %8.3f %8.3f %8.3f\n", name, sum / double(v.size()),
                    Percentile(v, 0.5), Percentile(v, 0.95), Percentile(v, 0.99), Percentile(v, 1));
    };
    row("not recording, wall", off.frameMs);
    row("recording, wall", on.frameMs);
    row("not recording, main thread CPU", off.mainCpuMs);
    row("recording, main thread CPU", on.mainCpuMs);
    std::printf(
        "Memory growth within a round (resident): %.1f MB not recording, %.1f MB "
        "recording\n",
        off.rssMaxMb, on.rssMaxMb);
    std::printf("Round CPU time, all threads, per round: %.2f s not recording, %.2f s recording\n",
                off.cpuSeconds, on.cpuSeconds);
    const sdk::Clip& c = on.clip;
    if (!c.error.empty() || c.path.empty()) {
        std::printf("Recording: no clip (%s)\n", c.error.c_str());
        return;
    }
    std::printf(
        "Clip: %dx%d, %lld frames, %.2f s, %.0f KB; %lld frames dropped in all; stop to "
        "finished file %.1f ms (off the main thread)\n",
        c.width, c.height, static_cast<long long>(c.frames), c.seconds, double(on.fileBytes) / 1024,
        static_cast<long long>(on.dropped), on.stopToFileMs);
}

int main(int argc, char** argv) {
    // --first-frame PROGRAM [ARGS...]: one start-up of PROGRAM in milliseconds (bench/startup.sh).
    if (argc >= 3 && std::string(argv[1]) == "--first-frame") {
        double peak = 0;
        auto ms = MsToFirstFrame(std::vector<std::string>(argv + 2, argv + argc), &peak);
        if (!ms) return 1;
        std::printf("%.2f %.1f\n", *ms, peak);  // ms, then peak resident MiB
        return 0;
    }
    // --session [ROUNDS]: the windowed session only (bench/startup.sh runs it under Xvfb).
    if (argc >= 2 && std::string(argv[1]) == "--session") {
        const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 3;
        const SessionFigures f = RunWindowedSession(rounds);
        if (!f.error.empty()) {
            std::printf("Windowed session: cannot run (%s)\n", f.error.c_str());
            return 1;
        }
        std::printf(
            "  windowed session (menu, then %d bot rounds and their game-over screens in real "
            "time): %ld frames in %.0f s\n"
            "    longest frame %.1f ms, at %.1f s in %s (before about 35 ms, goal <= 25 ms)\n"
            "    frames over 25 ms: %d (goal none)\n%s"
            "    menu at rest: %.2f frames a second (before 59.4, goal 60.0)\n",
            rounds, f.frames, f.seconds, f.longestMs, f.longestAtS, f.longestScene.c_str(),
            f.framesOver25, f.over25.c_str(), f.restFps);
        return 0;
    }
    // --step: only the engine's cost per object.
    if (argc >= 2 && std::string(argv[1]) == "--step") {
        BenchStep();
        return 0;
    }
    // --replays: only the replays' proofs and sizes.
    if (argc >= 2 && std::string(argv[1]) == "--replays") {
        BenchReplays();
        return 0;
    }
    // --recording: only the round with and without recording.
    if (argc >= 2 && std::string(argv[1]) == "--recording") {
        BenchRecording();
        return 0;
    }
    BenchStep();
    BenchEndTweens();
    BenchRound();
    BenchReplays();
    BenchStartup();
    BenchRecording();
    return 0;
}
