#include "screens/PlayVideo.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/media/VideoPlayer.h"
#include "progress/GameSettings.h"

bool PlayVideo::isPlay = false;
bool PlayVideo::inBackground = false;

void PlayVideo::Awake() {
    if (isPlay) return;
    eng::Engine& e = gameObject().engine();
    eng::GameObject* o = e.CreateObject("IntroVideo");
    auto* player = o->AddComponent<eng::VideoPlayer>();
    // The sound switch of the settings holds for the intro's sound too.
    player->volume = GameSettings::settings && !GameSettings::settings->sound() ? 0.f : 1.f;
    if (inBackground) {
        player->OpenInBackground(file, "Intro video not played: ");
    } else {
        std::string error;
        if (!player->Open(file, &error)) {
            eng::Log::Line("Intro video not played: " + error);
            e.Destroy(o);
        }
    }
    isPlay = true;  // also after a failure: one line a run is enough
}
