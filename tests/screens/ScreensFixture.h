/*
 * Builds the surroundings of a screen test on top of SettingsFixture. SetUp first installs the
 * process-wide hooks for analytics, game services and links, then starts the store, and then
 * creates the app objects. A derived fixture has to call this SetUp before it uses store, sound or
 * device, which are null until then. TearDown ends the base fixture first and then takes the hooks
 * away, before the members they point to are destroyed.
 */
#pragma once
// The app-wide objects the screens reach (store, sound with a "tap" and the music, the
// primary ad wrapper), recorded links and analytics, local game services whose account the
// test names (none at first, so a sign-in fails), and exact stepping of the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Url.h"
#include "engine/audio/Audio.h"
#include "progress/SettingsFixture.h"
#include "screens/SoundManager.h"
#include "sdk/Analytics.h"
#include "sdk/GameServices.h"
#include "services/AdmobManager.h"
#include "services/Constants.h"
#include "services/GameManager.h"

namespace testutil {

// A power of two, so step times add up without rounding: 320 steps are exactly 5 seconds.
constexpr double kDt = 1.0 / 64;

class ScreensFixture : public SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        sdk::Analytics::SetInstance(&analytics);
        // The account is read through the fixture at the time of the call, so a test can change it
        // after SetUp. The clock is fixed, which keeps times independent of the machine.
        services = std::make_unique<sdk::LocalGameServices>(
            eng::files::Join(dataDir, "leaderboard.json"), [this] { return account; },
            [] { return std::chrono::system_clock::time_point(std::chrono::hours(474888)); });
        services->presenter = [this](const sdk::LeaderboardScreen& s) { shown.push_back(s); };
        sdk::GameServices::SetInstance(services.get());
        // The opener in place before is kept, so that TearDown can put it back.
        previousOpener = eng::SetUrlOpener([this](const std::string& u) { urls.push_back(u); });
        // The constants stay loaded for the process, so just the first test that needs them reads
        // the file.
        if (!Constants::Loaded()) {
            std::string error;
            ASSERT_TRUE(
                Constants::Load(std::string(RINGMERGE_SOURCE_DATA) + "/constants.json", &error))
                << error;
        }
        store = CreateStore();
        // The null device records plays per source, which Taps and Plays read. The cast gives null
        // for a different device, and the check then stops the set-up.
        device = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
        ASSERT_NE(device, nullptr);
        {
            eng::Engine::BuildScope scope(*engine);
            eng::GameObject* app = engine->CreateObject("GameManager");
            app->AddComponent<GameManager>();
            sound = app->AddComponent<SoundManager>();
            for (const eng::AudioClip& c : clips) {
                Sound s;
                // Keeps a pointer into clips, which is const and a member of the fixture, so the
                // address holds for the whole test.
                s.clip = &c;
                s.loop = c.name == "background_music";
                sound->sounds.push_back(s);
            }
            engine->CreateObject("Ads")->AddComponent<AdmobManager>();
        }
        ASSERT_EQ(GameManager::instance->soundManager, sound);
        // Drops what the start logged, so that a test counts only its own lines.
        logs.clear();
    }

    void TearDown() override {
        // The base goes first, while analytics and services are still installed for whatever runs
        // as the store and engine go down.
        SettingsFixture::TearDown();
        eng::SetUrlOpener(previousOpener);
        sdk::Analytics::SetInstance(nullptr);
        sdk::GameServices::SetInstance(nullptr);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Step(kDt);
    }
    // Cuts off a part frame: 0.25 s is 16 frames, 0.02 s is 1.
    static int Frames(double seconds) { return int(seconds * 64); }

    int Taps() { return Plays("tap"); }
    int Plays(const std::string& name) {
        // The name has to be one of clips, as the result of Find is used unchecked; at() throws
        // for a source that the device does not know.
        return device->sources.at(sound->Find(name)->audioSource()->id()).plays;
    }
    bool MusicPlaying() {
        return device->IsPlaying(sound->Find("background_music")->audioSource()->id());
    }
    int Lines(const std::string& text) const {
        // Counts log lines equal to the whole text, not lines that contain it.
        return int(std::count(logs.begin(), logs.end(), text));
    }

    // A widget whose position is its centre on the canvas.
    eng::Widget* MakeWidget(const std::string& name, eng::Vec3 pos, eng::Vec2 size = {100, 80},
                            eng::GameObject* parent = nullptr) {
        eng::GameObject* o = engine->CreateObject(name, parent);
        o->SetPosition(pos);
        auto* w = o->AddComponent<eng::Widget>();
        w->size = size;
        return w;
    }

    const std::vector<eng::AudioClip> clips = {{"tap", {1}}, {"background_music", {2}}};
    GameSettings* store = nullptr;
    SoundManager* sound = nullptr;
    eng::NullAudioDevice* device = nullptr;
    sdk::RecordingAnalytics analytics;
    std::vector<std::string> urls;
    eng::UrlOpener previousOpener;
    std::string account;
    std::unique_ptr<sdk::LocalGameServices> services;
    std::vector<sdk::LeaderboardScreen> shown;
};

}  // namespace testutil
