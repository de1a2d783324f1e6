#include "app/App.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/AppObjects.h"
#include "app/Autoplay.h"
#include "app/CommandLine.h"
#include "app/GameArt.h"
#include "app/GameOverScene.h"
#include "app/GameScene.h"
#include "app/Intro.h"
#include "app/MenuScene.h"
#include "app/PrintSettings.h"
#include "app/Scenario.h"
#include "app/SharingScreen.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "engine/SaveQueue.h"
#include "engine/audio/Audio.h"
#include "engine/media/Video.h"
#include "engine/media/VideoPlayer.h"
#include "screens/PlayVideo.h"
#include "screens/SoundManager.h"
#include "sdk/Recorder.h"
#include "services/Constants.h"

namespace {

constexpr double kHeadlessDt = 1.0 / 64;  // exact in binary, so game time sums exactly
constexpr int kUnfocusedFrameEvery = 3;   // a third of the rate while another window has the focus
// Saves and the intro's opening go to worker threads where the platform has them.
#ifdef __EMSCRIPTEN__
constexpr bool kWorkers = false;
#else
constexpr bool kWorkers = true;
#endif

}  // namespace

void RegisterScenes(eng::Engine& e, const std::string& introVideo) {
    sdk::DesktopRecorder::SetSharingScreen(BuildSharingScreen);
    e.RegisterScene("MainMenu", [introVideo](eng::Engine& en) {
        BuildAppObjects(en, MakeOrbSprites(), DefaultConstantsPath());
        BuildMenuScene(en);
        // Last, so its settings are read; the menu runs on underneath, hidden.
        BuildIntro(en, introVideo);
    });
    e.RegisterScene("GameScene", [](eng::Engine& en) { BuildGameScene(en); });
    e.RegisterScene("GameOver", [](eng::Engine& en) { BuildGameOverScene(en); });
}

namespace {

int RunLoop(eng::Engine& e, const Options& o, Autoplay* bot) {
    if (!o.screenshot.empty()) {
        // Exact steps up to the requested game time; each step renders.
        while (e.time.time + 1e-9 < o.at && !e.quitRequested)
            e.Step(std::min(kHeadlessDt, o.at - e.time.time));
        if (e.time.frameCount == 0) e.Step(0);
        if (!e.renderer()->SaveScreenshot(o.screenshot)) {
            std::cerr << "ringmerge: could not write the screenshot " << o.screenshot << "\n";
            return 1;
        }
        eng::Log::Line("Screenshot written to " + o.screenshot);
        return 0;
    }
    if (o.headless) {
        for (long f = 0; (o.frames < 0 || f < o.frames) && !e.quitRequested; ++f) {
            e.Step(kHeadlessDt);
            if (bot) {
                bot->AfterStep();
                if (bot->done()) break;
            }
        }
        return 0;
    }
    using Clock = std::chrono::steady_clock;
    eng::Renderer& r = *e.renderer();
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::clamp(r.RefreshRate(), 30.0, 360.0)));
    auto last = Clock::now();
    auto deadline = last;
    bool presented = false;
    while (!e.quitRequested) {
        if (presented && !r.Visible()) {
            // Nobody sees the window: no steps, no frames, no wake-ups until it is back.
            r.WaitWhileHidden();
            last = deadline = Clock::now();
        }
        const auto now = Clock::now();
        // Clamped so a stall (window drag, debugger) does not jump the game.
        const double dt = std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, 0.1);
        last = now;
        e.Step(dt);  // presenting waits for vsync where the driver has it
        if (bot) {
            bot->AfterStep();
            if (bot->done()) break;
        }
        if (!presented) {
            presented = true;
            eng::Log::Line("First frame presented");  // bench/startup.sh times start-up to this
            // The recording switch asks this in a round; a worker answers it now instead.
            if (kWorkers) eng::media::H264Output::LookUpInBackground();
        }
        // Without vsync (software or virtual displays) pace to the refresh rate, so an idle
        // game does not spin a core: to fixed deadlines, so that the time a frame takes does not
        // add up to a slower rate. In the background, a visible window is drawn less often.
        deadline += r.Focused() ? frame : frame * kUnfocusedFrameEvery;
        const auto woke = Clock::now();
        if (deadline < woke - frame) deadline = woke;  // far behind: start afresh, no catching up
        if (deadline > woke) std::this_thread::sleep_until(deadline);
    }
    return 0;
}

}  // namespace

int RunApp(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult pr = ParseCommandLine(args);
    if (!pr.error.empty()) {
        std::cerr << "ringmerge: " << pr.error << "\n\n" << Usage();
        return 2;
    }
    const Options& o = pr.options;
    if (o.help) {
        std::cout << Usage();
        return 0;
    }
    if (o.version) {
        std::cout << "ringmerge " << RINGMERGE_VERSION << "\n";
        return 0;
    }
    eng::Paths::SetDataDir(o.dataDir.empty() ? eng::Paths::DefaultDataDir() : o.dataDir);
    // Only reads: not even the data folder or the log file is made.
    if (o.printSettings) return PrintSettings(std::cout, std::cerr);
    if (!o.logFile.empty() && !eng::Log::OpenFile(o.logFile)) {
        std::cerr << "ringmerge: cannot open the log file " << o.logFile << "\n";
        return 2;
    }
    {
        std::error_code ec;
        std::filesystem::create_directories(eng::Paths::DataDir(), ec);
        if (ec)
            eng::Log::Line("Cannot create the data folder " +
                           eng::Log::Quote(eng::Paths::DataDir(), PATH_MAX) + ": " + ec.message());
    }
    if (o.seed) eng::Random::Seed(*o.seed);
    {
        std::string error;
        if (!Constants::Load(DefaultConstantsPath(), &error)) {
            std::cerr << "ringmerge: " << error << "\n";
            return 1;
        }
    }

    std::unique_ptr<eng::Renderer> renderer;
    std::unique_ptr<eng::AudioDevice> audio;
    try {
        if (!o.screenshot.empty()) {
            eng::SdlRendererOptions ro;
            ro.offscreen = true;
            ro.windowW = o.windowW;
            ro.windowH = o.windowH;
            renderer = eng::CreateSdlRenderer(ro);
        } else if (o.headless || !o.scenario.empty()) {  // a scenario prints, it shows nothing
            renderer = std::make_unique<eng::NullRenderer>(eng::Vec2{1080, 1920}, false);
        } else {
            eng::SdlRendererOptions ro;
            ro.windowW = o.windowW;
            ro.windowH = o.windowH;
            ro.fullscreen = o.fullscreen;
            renderer = eng::CreateSdlRenderer(ro);
        }
    } catch (const std::exception& ex) {
        std::cerr << "ringmerge: " << ex.what() << "\n";
        return 1;
    }
    if (o.headless || !o.screenshot.empty() || !o.scenario.empty())
        audio = std::make_unique<eng::NullAudioDevice>();
    else
        audio = eng::CreateAudioDevice();

    // Played in a window, saves go to a worker; this ends it, every save written, once the
    // engine (whose last calls may save) is gone.
    struct SavesWritten {
        ~SavesWritten() { eng::files::SaveQueue::Instance().Stop(); }
    } savesWritten;
    if (kWorkers && !o.headless && o.screenshot.empty() && o.scenario.empty())
        eng::files::SaveQueue::Instance().Start();
    eng::Engine engine(std::move(renderer), std::move(audio));
    if (!o.scenario.empty()) {
        // A scenario runs on its own board; a screenshot of it is taken at --at.
        bool shot = false;
        int rc = RunScenario(engine, o.scenario, std::cout, std::cerr, [&](double t) {
            if (!o.screenshot.empty() && !shot && t + 1e-9 >= o.at) {
                shot = true;  // the step just taken rendered this moment
                if (!engine.renderer()->SaveScreenshot(o.screenshot))
                    std::cerr << "ringmerge: could not write the screenshot " << o.screenshot
                              << "\n";
            }
        });
        if (rc == 0 && !o.screenshot.empty() && !shot) {
            if (!engine.renderer()->SaveScreenshot(o.screenshot)) rc = 1;
        }
        return rc;
    }
    PlayVideo::isPlay = false;  // a new app run
    PlayVideo::inBackground = kWorkers && o.screenshot.empty() && !o.headless;
    RegisterScenes(engine, ShowsIntro(o) ? DefaultIntroPath() : std::string());
    BuildAdNetworks(engine, DefaultConstantsPath(), o.seed);
    engine.LoadScene("MainMenu");
    std::unique_ptr<Autoplay> bot;
    if (o.autoplay > 0) {
        const auto modes = o.mode == "Infinity" ? Autoplay::Modes::Infinity
                           : o.mode == "Mixed"  ? Autoplay::Modes::Mixed
                                                : Autoplay::Modes::Classic;
        bot = std::make_unique<Autoplay>(engine, int(o.autoplay), modes, o.seed.value_or(1),
                                         std::cout);
    }
    return RunLoop(engine, o, bot.get());
}
