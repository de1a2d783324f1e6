#include "app/App.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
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
#include "app/ReplayWatch.h"
#include "app/Scenario.h"
#include "app/SharingScreen.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Platform.h"
#include "engine/Random.h"
#include "engine/RunLoop.h"
#include "engine/SaveQueue.h"
#include "engine/audio/Audio.h"
#include "engine/media/Video.h"
#include "engine/media/VideoPlayer.h"
#include "play/RoundKeeper.h"
#include "progress/Preferences.h"
#include "progress/RoundFile.h"
#include "replay/ReplayStore.h"
#include "replay/Verify.h"
#include "screens/PlayVideo.h"
#include "screens/SoundManager.h"
#include "sdk/Http.h"
#include "sdk/Recorder.h"
#include "services/Constants.h"

namespace {

constexpr double kHeadlessDt = 1.0 / 64;  // exact in binary, so game time sums exactly
// Saves and the intro's opening go to worker threads where the platform has them.
constexpr bool kWorkers = eng::kThreads;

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
    e.RegisterScene("GameOver", [](eng::Engine& en) {
        // A watched round records nothing: straight back to the menu.
        if (ReplayWatch::InRound()) return en.LoadScene("MainMenu");
        BuildGameOverScene(en);
    });
}

namespace {

int RunLoop(eng::Engine& e, const Options& o, Autoplay* bot) {
    if (!o.screenshot.empty()) {
        // Exact steps up to the requested game time; each step renders.
        while (e.time.time + 1e-9 < o.at && !e.quitRequested)
            e.Step(std::min(kHeadlessDt, o.at - e.time.time));
        if (e.time.frameCount == 0) e.Step(0);
        if (!e.renderer()->SaveScreenshot(o.screenshot)) {
            std::cerr << "ringmerge: could not write the screenshot "
                      << eng::Log::Quote(o.screenshot, PATH_MAX) << "\n";
            return 1;
        }
        eng::Log::Line("Screenshot written to " + eng::Log::Quote(o.screenshot, PATH_MAX));
        return 0;
    }
    const eng::AfterStep after = [bot, frames = o.headless ? -1L : 0L]() mutable {
        // Shown: what the first request needs loads while the player looks at the menu.
        if (frames >= 0 && ++frames == eng::kBackgroundLoadsAt) sdk::LoadHttpInBackground();
        if (!bot) return true;
        bot->AfterStep();
        return !bot->done();
    };
    if (o.headless)
        eng::RunExactSteps(e, kHeadlessDt, o.frames, after);
    else
        eng::RunRealTime(e, after);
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
    RoundFile::Forget();  // what an earlier run in this process read was of its own folder
    RoundFile::Enable(false);
    // Off again when this run ends, whichever way, so nothing after it in the process keeps
    // rounds by accident.
    struct RoundsOff {
        ~RoundsOff() {
            RoundFile::Flush();
            RoundFile::Enable(false);
        }
    } roundsOff;
    // Only reads: not even the data folder or the log file is made.
    if (o.printSettings) return PrintSettings(std::cout, std::cerr);
    if (!o.logFile.empty() && !eng::Log::OpenFile(o.logFile)) {
        std::cerr << "ringmerge: cannot open the log file " << eng::Log::Quote(o.logFile, PATH_MAX)
                  << "\n";
        return 2;
    }
    std::optional<Replay> watch;
    if (!o.replay.empty()) {
        std::string text, error;
        if (!ReplayTextFrom(o.replay, text, error)) {
            std::cerr << "ringmerge: " << error << "\n";
            return 2;
        }
        if (o.headless) {
            // The proof: nothing of the player's is read or written, and stderr carries only
            // its verdict (the log file, if asked for, has the rest).
            const bool wasQuiet = eng::Log::SetQuiet(true);
            const ReplayVerdict v = VerifyReplay(text);
            eng::Log::SetQuiet(wasQuiet);
            if (!v.line.empty()) std::cout << v.line << std::endl;
            if (!v.message.empty()) std::cerr << "ringmerge: " << v.message << "\n";
            return v.code;
        }
        Replay r;
        if (!DecodeReplayText(text, r, error) || !(error = ReplayRefusal(r)).empty()) {
            std::cerr << "ringmerge: " << error << "\n";
            return 2;
        }
        watch = std::move(r);
    }
    if (o.scenario.empty()) {  // a scenario keeps to a temporary folder of its own
        std::error_code ec;
        std::filesystem::create_directories(eng::Paths::DataDir(), ec);
        if (ec)
            eng::Log::Line("Cannot create the data folder " +
                           eng::Log::Quote(eng::Paths::DataDir(), PATH_MAX) + ": " + ec.message());
    }
    if (o.seed) eng::Random::Seed(*o.seed);
    Preferences::Get().Load(eng::files::Join(eng::Paths::DataDir(), Preferences::FileName()));
    const Preferences::Window saved = Preferences::Get().window();
    {
        std::string error;
        if (!Constants::Load(DefaultConstantsPath(), &error)) {
            std::cerr << "ringmerge: " << error << "\n";
            return 1;
        }
        eng::Log::Line(
            "Game data from " +
            eng::Log::Quote(std::filesystem::path(DefaultConstantsPath()).parent_path().string(),
                            PATH_MAX));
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
            // The window opens as it was left, unless the command line says otherwise.
            if (!o.windowGiven && saved.width > 0) {
                ro.windowW = saved.width;
                ro.windowH = saved.height;
                ro.windowX = saved.x;
                ro.windowY = saved.y;
                ro.fullscreen = o.fullscreen || saved.fullscreen;
            }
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
                    std::cerr << "ringmerge: could not write the screenshot "
                              << eng::Log::Quote(o.screenshot, PATH_MAX) << "\n";
            }
        });
        if (rc == 0 && !o.screenshot.empty() && !shot) {
            if (!engine.renderer()->SaveScreenshot(o.screenshot)) rc = 1;
        }
        return rc;
    }
    PlayVideo::isPlay = false;  // a new app run
    // A bot's rounds are not the player's: it keeps none unless asked to. A replay being
    // watched changes nothing of the player's at all; the rounds played after it are kept.
    RoundFile::Enable(o.autoplay == 0 || o.keepRounds);
    ReplayStore::Enable(o.autoplay == 0);
    struct StoreOff {
        ~StoreOff() { ReplayStore::Enable(false); }
    } storeOff;
    std::unique_ptr<ReplayWatch> watcher;
    if (watch) watcher = std::make_unique<ReplayWatch>(engine, *watch);
    // A replay chosen in the game (the leaderboard's play button) plays at once.
    ReplayWatch::SetStarter([&engine, &watcher](const Replay& r) {
        watcher.reset();
        watcher = std::make_unique<ReplayWatch>(engine, r);
        watcher->StartNow();
    });
    struct StarterOff {
        ~StarterOff() { ReplayWatch::SetStarter(nullptr); }
    } starterOff;
    PlayVideo::inBackground = kWorkers && o.screenshot.empty() && !o.headless;
    RegisterScenes(engine, ShowsIntro(o) && !watch ? DefaultIntroPath() : std::string());
    BuildAdNetworks(engine, DefaultConstantsPath(), o.seed);
    engine.LoadScene("MainMenu");
    std::unique_ptr<Autoplay> bot;
    if (o.autoplay > 0) {
        const auto modes = o.mode == "Infinity" ? Autoplay::Modes::Infinity
                           : o.mode == "Mixed"  ? Autoplay::Modes::Mixed
                                                : Autoplay::Modes::Classic;
        if (!o.saveReplays.empty() && !eng::files::MakeDirs(o.saveReplays)) {
            std::cerr << "ringmerge: cannot make the folder "
                      << eng::Log::Quote(o.saveReplays, PATH_MAX) << "\n";
            return 1;
        }
        bot = std::make_unique<Autoplay>(engine, int(o.autoplay), modes, o.seed.value_or(1),
                                         std::cout, o.saveReplays);
    }
    const int rc = RunLoop(engine, o, bot.get());
    if (!o.headless && o.screenshot.empty())
        if (const auto p = engine.renderer()->Placement())
            Preferences::Get().window({p->width, p->height, p->x, p->y, p->fullscreen});
    // Closing the window or quitting keeps the round in play.
    if (RoundKeeper* keeper = engine.FindComponent<RoundKeeper>()) keeper->KeepNow();
    RoundFile::Flush();
    return rc;
}
