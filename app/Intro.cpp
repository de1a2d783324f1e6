/*
 * Decides from the run's options whether an intro opens it, finds the video file and adds a
 * PlayVideo for it to the scene; PlayingIntro later searches the engine's players for one that is
 * running.
 */
#include "app/Intro.h"

#include <cstdlib>

#include "app/CommandLine.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Paths.h"
#include "engine/media/VideoPlayer.h"
#include "screens/PlayVideo.h"

bool ShowsIntro(const Options& o) {
    return !o.noIntro && !o.headless && o.scenario.empty() && o.screenshot.empty();
}

std::string DefaultIntroPath() {
    const char* over = std::getenv("RINGMERGE_DATA");
    // An empty variable counts as unset, and a folder without the file is passed over. The build
    // path at the end goes back unchecked, so the result may name no file.
    if (over && *over) {
        std::string path = eng::files::Join(over, "brindlewick.mp4");
        if (eng::files::Exists(path)) return path;
    }
    const std::string installed = eng::Paths::InstalledDataDir("brindlewick.mp4");
    if (!installed.empty()) return eng::files::Join(installed, "brindlewick.mp4");
    // The build makes the file, so a data folder taken from the sources has none.
    return eng::files::Join(RINGMERGE_BUILD_DATA, "brindlewick.mp4");
}

void BuildIntro(eng::Engine& e, const std::string& videoPath) {
    if (videoPath.empty()) return;
    e.CreateObject("PlayVideo")->AddComponent<PlayVideo>()->file = videoPath;
}

eng::VideoPlayer* PlayingIntro(const eng::Engine& e) {
    for (eng::VideoPlayer* p : e.FindComponents<eng::VideoPlayer>())
        if (p->playing()) return p;
    return nullptr;
}
