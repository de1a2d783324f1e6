// The round screen under load, and the bot's pace: figures only.
#include "bench/RoundBench.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/Autoplay.h"
#include "app/GameArt.h"
#include "app/Scenario.h"
#include "board/GameLevel.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "play/CircleColor.h"
#include "play/NextObject.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 1.0 / 64;

class BenchDataDir {
  public:
    BenchDataDir() {
        std::string t =
            (std::filesystem::temp_directory_path() / "ringmerge-bench-XXXXXX").string();
        if (mkdtemp(t.data())) dir_ = t;
        eng::Paths::SetDataDir(dir_);
    }
    ~BenchDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::string dir_;
};

// Milliseconds per frame of "GameScene" while a full board runs a four-step cascade.
double CascadeFrameMs(std::unique_ptr<eng::Renderer> renderer, int repeats) {
    BenchDataDir data;
    eng::Engine e(std::move(renderer));
    RegisterScenes(e);
    BuildAppObjects(e, MakeOrbSprites(), DefaultConstantsPath());
    e.LoadScene("GameScene");
    e.Step(0);
    for (int i = 0; i < 4 * 64; ++i) e.Step(kDt);  // the board and the launcher are in
    GameLevel* level = e.FindComponent<GameLevel>();
    NextObject* next = e.FindComponent<NextObject>();
    if (!level || !next) return -1;
    BoardScene b;
    b.level = level;
    b.orbTemplate = next->orbTemplate;
    std::string error;
    // Placing a 4 in the centre merges four times in a row on this board.
    const auto board =
        ParseBoardText(". | 4 4 8 8 16 16 | 2 32 32 1024 2 1024 2 1024 2 1024 2 1024", &error);
    double total = 0;
    long frames = 0;
    for (int r = 0; r < repeats; ++r) {
        for (auto& ring : level->circleList)
            for (auto& c : ring) c->DestroyChild();
        e.Step(kDt);
        FillBoard(b, *board);
        CircleColor* o = PutOrb(b, 0, 0, 4);
        if (!o) return -1;
        o->TryMerge();
        const auto t0 = Clock::now();
        for (int i = 0; i < 3 * 64; ++i) e.Step(kDt);  // the cascade takes about 2.6 s
        total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        frames += 3 * 64;
    }
    return total / double(frames);
}

}  // namespace

void BenchRound() {
    eng::Log::SetQuiet(true);
    const double headless =
        CascadeFrameMs(std::make_unique<eng::NullRenderer>(eng::Vec2{1080, 1920}, false), 10);
    std::printf("GameScene frame, full board, four-step cascade, headless: %.3f ms\n", headless);
    try {
        eng::SdlRendererOptions ro;
        ro.offscreen = true;
        const double drawn = CascadeFrameMs(eng::CreateSdlRenderer(ro), 3);
        std::printf("GameScene frame, full board, four-step cascade, offscreen renderer: %.3f ms\n",
                    drawn);
    } catch (const std::exception& ex) {
        std::printf("GameScene frame with a renderer: none (%s)\n", ex.what());
    }

    // Rounds the bot plays per second of CPU, headless, through every scene.
    BenchDataDir data;
    const int rounds = 20;
    const std::clock_t c0 = std::clock();
    {
        // As --headless runs: a renderer that draws nothing, so no draw commands are built.
        eng::Engine e(std::make_unique<eng::NullRenderer>(eng::Vec2{1080, 1920}, false));
        RegisterScenes(e);
        e.LoadScene("MainMenu");
        std::ostringstream sink;
        Autoplay bot(e, rounds, Autoplay::Modes::Classic, 1, sink);
        while (!bot.done() && !e.quitRequested) {
            e.Step(kDt);
            bot.AfterStep();
        }
    }
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    std::printf(
        "Autoplay, headless: %.1f Classic rounds per CPU-second (%d rounds in %.2f s); "
        "reference before 3.8, goal >= 60\n",
        rounds / cpu, rounds, cpu);
    eng::Log::SetQuiet(false);
}
