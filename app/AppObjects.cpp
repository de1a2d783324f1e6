#include "app/AppObjects.h"

#include "app/LeaderboardScreen.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "progress/GameSettings.h"
#include "screens/SoundManager.h"
#include "services/AppsFlyerManager.h"
#include "services/AppsFlyerTrackerCallbacks.h"
#include "services/Constants.h"
#include "services/GameManager.h"

namespace {

// Made once and kept for the app run: sources hold pointers to them.
const std::vector<eng::AudioClip>& GameClips() {
    static const std::vector<eng::AudioClip> clips = eng::PrebuiltGameClips();
    return clips;
}

}  // namespace

std::string DefaultConstantsPath() {
    return Constants::DefaultPath(RINGMERGE_SOURCE_DATA);
}

void BuildAppObjects(eng::Engine& e, const std::vector<eng::Sprite>& orbSprites,
                     const std::string& constantsPath) {
    if (!Constants::Loaded()) {
        std::string error;
        // The app checks this at start-up; here a failure only leaves the services unset.
        if (!Constants::Load(constantsPath, &error)) eng::Log::Line(error);
    }

    eng::Engine::BuildScope scope(e);

    // GameManager goes first so that a later copy is gone before its sounds take sources.
    eng::GameObject* app = e.CreateObject("GameManager");
    auto* gm = app->AddComponent<GameManager>();
    gm->sprites = orbSprites;
    auto* sm = app->AddComponent<SoundManager>();
    for (const eng::AudioClip& clip : GameClips()) {
        Sound s;
        s.clip = &clip;
        s.loop = clip.name == "background_music";
        s.volume = s.loop ? 0.6f : 1.f;
        sm->sounds.push_back(s);
    }

    e.CreateObject("GameSettings")->AddComponent<GameSettings>();

    // Attribution reports to the object of this name, so it lives as long as the app.
    e.CreateObject("AppsFlyerTrackerCallbacks")->AddComponent<AppsFlyerTrackerCallbacks>();
    e.CreateObject("AppsFlyerManager")->AddComponent<AppsFlyerManager>();
    InstallLeaderboardScreen();
}
