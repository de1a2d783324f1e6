/*
 * Runs the app's start-up against local, file-backed services and a null audio device, then checks
 * what survives a change of scene and in which order the services begin. The fixture installs its
 * own service instances before a test creates a GameManager, so what the manager does at start
 * reaches them. Log lines and analytics events go into one list, logs, and that shared list is
 * what lets a test check the order between the two kinds. The later tests create a GameManager
 * alone, call its methods directly and clear logs first to drop the start-up lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/AppObjects.h"
#include "engine/Components.h"
#include "engine/audio/Audio.h"
#include "progress/SettingsFixture.h"
#include "screens/SoundManager.h"
#include "sdk/Analytics.h"
#include "sdk/Attribution.h"
#include "sdk/GameServices.h"
#include "sdk/Push.h"
#include "services/AdmobManager.h"
#include "services/AppsFlyerManager.h"
#include "services/AppsFlyerTrackerCallbacks.h"
#include "services/Constants.h"
#include "services/EveryplayScript.h"
#include "services/GameManager.h"
#include "services/GooglePlayManager.h"

namespace {

// A power of two, so it is exact in binary and repeated steps add up without rounding.
constexpr double kDt = 1.0 / 64;

// Marks each event in the list of log lines too, so that their order shows.
class TracedAnalytics : public sdk::RecordingAnalytics {
  public:
    void LogEvent(const std::string& name) override {
        RecordingAnalytics::LogEvent(name);
        trace->push_back("event " + name);
    }
    void LogEvent(const std::string& name, const std::string& paramName,
                  const std::string& paramValue) override {
        // The base keeps the parameter and value in events while the trace gets the name alone:
        // tests read content from the first and order from the second.
        RecordingAnalytics::LogEvent(name, paramName, paramValue);
        trace->push_back("event " + name);
    }
    // Not owned. It must be set before the first event, so SetUp points it at logs before it
    // installs the object.
    std::vector<std::string>* trace = nullptr;
};

class Bootstrap : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        // The base goes first, because the services that follow are built on its dataDir.
        SettingsFixture::SetUp();
        analytics.trace = &logs;
        sdk::Analytics::SetInstance(&analytics);
        // The desktop services, made afresh for each test rather than kept by the process.
        attribution = std::make_unique<sdk::LocalAttribution>(dataDir);
        sdk::Attribution::SetInstance(attribution.get());
        push = std::make_unique<sdk::LocalPushMessaging>(eng::files::Join(dataDir, "push.json"));
        sdk::PushMessaging::SetInstance(push.get());
        services = std::make_unique<sdk::LocalGameServices>(
            eng::files::Join(dataDir, "leaderboard.json"), [] { return "Ada"; });
        sdk::GameServices::SetInstance(services.get());
    }
    void TearDown() override {
        // The base is torn down while the instances are still installed, so whatever it shuts down
        // can reach them. The pointers are cleared afterwards, before the members behind them are
        // destroyed with the fixture.
        SettingsFixture::TearDown();
        sdk::Analytics::SetInstance(nullptr);
        sdk::Attribution::SetInstance(nullptr);
        sdk::PushMessaging::SetInstance(nullptr);
        sdk::GameServices::SetInstance(nullptr);
    }
    // Counts whole lines only; a longer line that contains the text does not count.
    int LinesEqualTo(const std::string& text) const {
        return int(std::count(logs.begin(), logs.end(), text));
    }
    TracedAnalytics analytics;
    // SetInstance is handed raw pointers to these, so the fixture has to own them for as long as
    // they are installed.
    std::unique_ptr<sdk::LocalAttribution> attribution;
    std::unique_ptr<sdk::LocalPushMessaging> push;
    std::unique_ptr<sdk::LocalGameServices> services;
};

// Visits the menu, leaves it and returns. The scene builder runs BuildAppObjects again on the
// return, and the checks at the end compare against pointers and counts taken on the first visit,
// so a second set that survived or replaced the first would show.
TEST_F(Bootstrap, MainMenuAgainKeepsTheFirstAppObjectsAndTheirMusic) {
    const std::vector<eng::Sprite> sprites = {{"orb0", 1, {}}, {"orb1", 2, {}}};
    // The sprites are captured by reference, so this scene may be built only while the test body
    // is running.
    engine->RegisterScene("MainMenu", [&](eng::Engine& e) {
        BuildAppObjects(e, sprites, std::string(RINGMERGE_SOURCE_DATA) + "/constants.json");
    });
    engine->RegisterScene("GameScene", [](eng::Engine&) {});
    // As the main menu does on every scene load.
    engine->sceneLoaded.Subscribe([](const std::string&) {
        GameManager::instance->soundManager->PlayMusic("background_music");
    });
    // The null device keeps a record for each source by id, with its loop flag and play count,
    // which is how the test observes music without sound.
    auto* device = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
    ASSERT_NE(device, nullptr);

    engine->LoadScene("MainMenu");
    engine->Step(kDt);
    GameManager* gm = GameManager::instance;
    ASSERT_NE(gm, nullptr);
    SoundManager* sm = gm->soundManager;
    ASSERT_NE(sm, nullptr);
    // Manager, sound and recording wrapper sit on one game object, so they survive a scene change
    // or go together.
    EXPECT_EQ(&sm->gameObject(), &gm->gameObject());
    EveryplayScript* everyplay = gm->everyplay;
    ASSERT_NE(everyplay, nullptr);
    EXPECT_EQ(&everyplay->gameObject(), &gm->gameObject());
    GameSettings* store = GameSettings::settings;
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(std::filesystem::exists(FilePath()));

    std::vector<std::string> names;
    for (const Sound& s : sm->sounds) names.push_back(s.name());
    EXPECT_EQ(names, (std::vector<std::string>{"tap", "move", "combo", "background_music"}));
    Sound* music = sm->Find("background_music");
    ASSERT_NE(music, nullptr);
    // Kept as the key to the same channel, whose play count and state are read again after the
    // scene changes.
    const eng::SourceId musicSource = music->audioSource()->id();
    EXPECT_TRUE(device->sources.at(musicSource).loop);
    EXPECT_EQ(device->sources.at(musicSource).plays, 1);
    // One source for each of the four sounds named above.
    EXPECT_EQ(device->sources.size(), 4u);

    engine->LoadScene("GameScene");
    engine->Step(kDt);
    engine->LoadScene("MainMenu");
    engine->Step(kDt);
    // The second step leaves time for objects destroyed during the first to be gone before
    // components are counted.
    engine->Step(kDt);

    EXPECT_EQ(GameManager::instance, gm);
    EXPECT_EQ(engine->FindComponents<GameManager>(), std::vector<GameManager*>{gm});
    EXPECT_EQ(engine->FindComponents<SoundManager>(), std::vector<SoundManager*>{sm});
    EXPECT_EQ(engine->FindComponents<GameSettings>(), std::vector<GameSettings*>{store});
    EXPECT_EQ(gm->soundManager, sm);
    EXPECT_EQ(engine->FindComponents<EveryplayScript>(), std::vector<EveryplayScript*>{everyplay});
    EXPECT_EQ(gm->everyplay, everyplay);
    EXPECT_EQ(GameSettings::settings, store);
    EXPECT_EQ(device->sources.size(), 4u);  // the copy took no audio channels
    // Still 1 although the subscriber asked for the music on three loads: PlayMusic does not
    // restart a track that is already playing.
    EXPECT_EQ(device->sources.at(musicSource).plays, 1);
    EXPECT_TRUE(device->IsPlaying(musicSource));

    EXPECT_EQ(LinesEqualTo("Enabling data collection"), 1);
    // A single true means the second build of the app objects did not switch collection on again.
    EXPECT_EQ(analytics.switches, std::vector<bool>{true});
    EXPECT_EQ(gm->gameMode, GameManager::GamePlayMode::Classic);
    EXPECT_EQ(gm->sprites, sprites);
    // Number 1 gives the second sprite, the one at index 1, and not orb0, whose second field is 1.
    EXPECT_EQ(GameManager::SpriteForNumber(1).name, "orb1");
    // The services start once, in the order of the start-up, and nothing waits for them.
    EXPECT_EQ(engine->FindComponents<AppsFlyerManager>().size(), 1u);
    EXPECT_EQ(engine->FindComponents<AppsFlyerTrackerCallbacks>().size(), 1u);
    std::vector<std::string> startup;
    // Reduces each start-up line to the prefix it begins with, so changing tails such as the
    // account name do not matter. A service that started twice would add its prefix twice and fail
    // the comparison.
    for (const std::string& l : logs)
        for (const char* p : {"Enabling data collection", "Attribution started for ",
                              "AppsFlyerTrackerCallbacks on Start",
                              "Authentication success: ", "Authenticating success : "})
            if (l.rfind(p, 0) == 0) startup.push_back(p);
    EXPECT_EQ(startup,
              (std::vector<std::string>{"Enabling data collection", "Attribution started for ",
                                        "AppsFlyerTrackerCallbacks on Start",
                                        "Authentication success: ", "Authenticating success : "}));
    EXPECT_TRUE(GooglePlayManager::Authenticated());

    ASSERT_TRUE(Constants::Loaded());
    // The key must not be written to the log. An empty key would be found at position 0 of every
    // line, so the search below means something only once this has passed.
    ASSERT_FALSE(Constants::AppsFlyer_Dev_Key().empty());
    for (const auto& l : logs) EXPECT_EQ(l.find(Constants::AppsFlyer_Dev_Key()), std::string::npos);
}

TEST_F(Bootstrap, AnalyticsOperationsSendOneEventWithOneParameter) {
    auto* gm = engine->CreateObject("GameManager")->AddComponent<GameManager>();
    // No frame has run yet: adding the component is enough to switch collection on.
    ASSERT_EQ(analytics.switches, std::vector<bool>{true});
    struct Case {
        std::function<void()> op;
        const char* line;  // null: no debug line
        const char *name, *param, *value;
    };
    // Lines, names and values are matched letter for letter, so change one here only together with
    // GameManager.
    const Case cases[] = {
        {[&] { gm->AnalyticsScenes("GameOver"); }, "Collection current scene", "PlayScene", "Scene",
         "GameOver"},
        {[&] { gm->AnalyticsLevelUp(); }, "Collection level", "Level", "Current_Level", ""},
        {[&] { gm->AnalyticsClickDoubleXP(); }, "Colection double xp click", "Ads", "DoubleXP",
         "show_reward"},
        {[&] { gm->AnalyticsAdsRequest("InterstitialAds"); }, nullptr, "Ads", "InterstitialAds",
         "request"},
        {[&] { gm->AnalyticsAdsShow("Vungle_RewardVideoAds"); }, nullptr, "Ads",
         "Vungle_RewardVideoAds", "show_secuces"},
        {[&] { gm->AnalyticsAdsClick("ReActiveAds"); }, nullptr, "Ads", "ReActiveAds", "click"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.param);
        // Both lists start empty for each case, so the comparisons cover everything the call
        // produced and an extra event fails them.
        logs.clear();
        analytics.events.clear();
        c.op();
        const std::string event = std::string("event ") + c.name;
        // The debug line comes first.
        const auto want =
            c.line ? std::vector<std::string>{c.line, event} : std::vector<std::string>{event};
        // AnalyticsScenes, for example, must leave exactly "Collection current scene" and then
        // "event PlayScene", while AnalyticsAdsRequest leaves just "event Ads".
        EXPECT_EQ(logs, want);
        using E = sdk::RecordingAnalytics::Event;
        EXPECT_EQ(analytics.events, (std::vector<E>{{c.name, c.param, c.value, true}}));
    }
}

TEST_F(Bootstrap, SignInResultAndMissingAdsAreOnlyLogged) {
    auto* gm = engine->CreateObject("GameManager")->AddComponent<GameManager>();
    logs.clear();
    gm->AuthenticatingCallBack(true, "Ada");
    // A name is passed here too, but the failure line leaves it out.
    gm->AuthenticatingCallBack(false, "Ada");
    gm->ShowFrontOrBackAds();
    EXPECT_EQ(logs,
              (std::vector<std::string>{"Authenticating success : Ada", "Authenticating failed  ",
                                        "Vungle reActiveAds is: False", "Ads is not available"}));

    // With the primary wrapper present it is asked first.
    engine->CreateObject("Ads")->AddComponent<AdmobManager>();
    logs.clear();
    // The wrapper has no ad ready, so the call goes on to the same two lines as before; its
    // presence adds only the first line.
    gm->ShowFrontOrBackAds();
    EXPECT_EQ(logs,
              (std::vector<std::string>{"Ready to show admob ReActive :False",
                                        "Vungle reActiveAds is: False", "Ads is not available"}));
}

}  // namespace
