/*
 * Lets the bot play rounds in a window and collects frame-time figures. RunWindowedSession
 * prepares a temporary data folder and the constants, builds the renderer, audio and engine, and
 * hands control to the real-time loop. The loop's callback measures the gap since its previous
 * call, leaves the menu at rest for six seconds, then creates the bot and returns false when its
 * rounds are done.
 */
#include "bench/Session.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/Autoplay.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/RunLoop.h"
#include "engine/SaveQueue.h"
#include "engine/audio/Audio.h"
#include "progress/RoundFile.h"
#include "screens/PlayVideo.h"
#include "services/Constants.h"

// A set-up failure is reported through the error field, with the frame figures left as they were
// initialised.
SessionFigures RunWindowedSession(int rounds) {
    using Clock = std::chrono::steady_clock;
    SessionFigures f;
    char dataDir[] = "/tmp/ringmerge-session-XXXXXX";
    if (!mkdtemp(dataDir)) {
        f.error = "no temporary data folder";
        return f;
    }
    // Set before the save queue, the engine and the scenes exist, so the paths they ask for lie in
    // the temporary folder.
    eng::Paths::SetDataDir(dataDir);
    RoundFile::Enable(false);
    if (!Constants::Loaded() && !Constants::Load(DefaultConstantsPath(), &f.error)) return f;
    {
        // As the game plays in a window: its renderer, sound, save worker and loop.
        std::unique_ptr<eng::Renderer> renderer;
        try {
            renderer = eng::CreateSdlRenderer({});
        } catch (const std::exception& e) {
            f.error = e.what();
            std::filesystem::remove_all(dataDir);
            return f;
        }
        eng::files::SaveQueue::Instance().Start();
        eng::Engine engine(std::move(renderer), eng::CreateAudioDevice());
        PlayVideo::isPlay = false;
        PlayVideo::inBackground = true;
        RegisterScenes(engine);
        BuildAdNetworks(engine, DefaultConstantsPath(), 7);
        engine.LoadScene("MainMenu");
        std::ostringstream lines;
        // Declared after the engine and the stream it is given, so it is destroyed before them.
        std::unique_ptr<Autoplay> bot;  // after a while on the menu at rest
        constexpr double kRestSeconds = 6;

        const auto start = Clock::now();
        auto last = start;
        long restFrames = 0;
        double restSeconds = 0;
        eng::RunRealTime(engine, [&] {
            const auto now = Clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - last).count();
            const std::string scene = engine.ActiveScene();
            const double at = std::chrono::duration<double>(now - start).count();
            // The first frame waits on the driver's own start (its shaders): not counted.
            if (f.frames > 0) {
                if (ms > f.longestMs) {
                    f.longestMs = ms;
                    f.longestAtS = at;
                    f.longestScene = scene;
                }
                // The count rises only when the first test holds, so it covers each slow frame,
                // while text is kept for just the first eight.
                if (ms > 25 && ++f.framesOver25 <= 8) {
                    char line[160];
                    std::snprintf(line, sizeof line, "      %.1f ms at %.2f s in %s\n", ms, at,
                                  scene.c_str());
                    f.over25 += line;
                }
                // Rest figures cover the menu from 2 s until the bot is made at about 6 s, leaving
                // out the start.
                if (!bot && at > 2) ++restFrames, restSeconds += ms / 1000;
            }
            last = now;
            ++f.frames;
            // Created after this frame has been measured, so the cost of building it falls into
            // the next gap.
            if (!bot && at >= kRestSeconds)
                bot =
                    std::make_unique<Autoplay>(engine, rounds, Autoplay::Modes::Classic, 7, lines);
            if (!bot) return true;
            bot->AfterStep();
            return !bot->done();
        });
        // Includes the seconds at rest on the menu.
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        f.restFps = restSeconds > 0 ? restFrames / restSeconds : 0;
    }
    // The engine's scope has closed by now, so nothing it does while shutting down finds the queue
    // stopped. The folder goes last, after the worker that may write to it.
    eng::files::SaveQueue::Instance().Stop();
    std::filesystem::remove_all(dataDir);
    return f;
}
