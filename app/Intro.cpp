#include "app/Intro.h"

#include <cstdlib>

#include "app/CommandLine.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/media/VideoPlayer.h"
#include "screens/PlayVideo.h"

bool ShowsIntro(const Options& o) {
    return !o.noIntro && !o.headless && o.scenario.empty() && o.screenshot.empty();
}

std::string DefaultIntroPath() {
    const char* over = std::getenv("RINGMERGE_DATA");
    return eng::files::Join(over && *over ? std::string(over) : std::string(RINGMERGE_BUILD_DATA),
                            "brindlewick.mp4");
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
