/*
 * Drives the house ads by hand: the fixture fills a config, Build passes it to BuildHouseAds, and
 * the tests reach the ad screen and the two local networks through their static `current`
 * pointers. Time moves when a test steps the engine by 1/64 s, so waits are frame counts: a
 * latency of 0.5 s is 32 frames. Callbacks append to vectors as they fire, and the tests compare
 * order and content together. Config changes have to come before Build, and a network has to be
 * started before a load can fill. The settings parser is tested at the end on plain JSON text,
 * with no engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Url.h"
#include "engine/audio/Audio.h"
#include "sdk/HouseAds.h"

namespace {

// A power of two, so frame times add up without rounding: 64 steps make exactly 1.0. The tests
// rely on this when they compare watched seconds with EXPECT_EQ and when they expect a change on
// one exact frame.
constexpr double kDt = 1.0 / 64;

// Building is left to the tests, because SetUp fills the config but a test may still change it
// first, for example to give one unit a fill of 0.
class HouseAds : public ::testing::Test {
  protected:
    void SetUp() override {
        eng::Log::SetQuiet(true);
        previousOpener = eng::SetUrlOpener([this](const std::string& u) { urls.push_back(u); });
        config.seed = 3;
        config.defaults.latency = 0.5;
        config.defaults.fill = 1;
        config.duck = 0.25f;
        config.link = "https://example.com/more";
        engine.RegisterScene("Next", [](eng::Engine&) {});
    }
    void TearDown() override {
        // The opener is global and the one set above captures the fixture, so it must be put back
        // before the fixture is destroyed.
        eng::SetUrlOpener(previousOpener);
        eng::Log::SetQuiet(false);
    }
    void Build() {
        sdk::BuildHouseAds(engine, config);
        screen = sdk::HouseAdScreen::current;
        mobile = sdk::LocalMobileAds::current;
        ASSERT_TRUE(screen && mobile);
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.Step(kDt);
    }
    bool Drawn(const std::string& text) {
        // Compares whole text commands, so Drawn("1") finds the countdown and not some longer text
        // with a 1 in it.
        for (const eng::DrawCmd& c : engine.CollectDrawCommands())
            if (const auto* t = std::get_if<eng::TextCmd>(&c); t && t->text == text) return true;
        return false;
    }
    // An ad that records what it reports.
    sdk::HouseAdPlay Recorded(const std::string& name, double length = 2, double closable = 1) {
        sdk::HouseAdPlay ad;
        ad.network = name;
        ad.length = length;
        ad.closableAfter = closable;
        // The callbacks copy the name because the ad keeps them after this function has returned.
        // The vectors are reached through the fixture, which has to outlive the ad.
        ad.onOpen = [this, name] { trace.push_back(name + " open"); };
        ad.onComplete = [this, name] { trace.push_back(name + " complete"); };
        ad.onClose = [this, name](const sdk::HouseAdResult& r) {
            trace.push_back(name + " close");
            results.push_back(r);
        };
        return ad;
    }

    eng::Engine engine;
    sdk::HouseAdsConfig config;
    sdk::HouseAdScreen* screen = nullptr;
    sdk::LocalMobileAds* mobile = nullptr;
    std::vector<std::string> trace, urls;
    std::vector<sdk::HouseAdResult> results;
    eng::UrlOpener previousOpener;
};

// The ad lasts 2 s and may be closed after 1 s. The test sends each kind of input while it is up,
// expects the game to notice none of it, then closes the ad and expects input, sound and game time
// to be back.
TEST_F(HouseAds, AnAdCoversTheWholeGameUntilItMayBeClosed) {
    Build();
    int clicks = 0, worldTaps = 0, pauses = 0;
    {
        eng::Engine::BuildScope scope(engine);
        eng::GameObject* b = engine.CreateObject("Button");  // made after the ads: drawn later
        b->SetPosition({540, 960, 0});
        b->AddComponent<eng::Widget>()->size = {400, 400};
        b->AddComponent<eng::Button>()->onClick.Subscribe([&] { ++clicks; });
        engine.CreateObject("Background")
            ->AddComponent<eng::WorldPointerTarget>()
            ->onTap.Subscribe([&](eng::Vec3) { ++worldTaps; });
        engine.pauseRequested.Subscribe([&] { ++pauses; });
    }
    auto* audio = dynamic_cast<eng::NullAudioDevice*>(engine.audio());
    ASSERT_NE(audio, nullptr);
    Step();

    screen->Play(Recorded("TEST"));
    // Play opens an ad at once when none is showing: the trace, the drawn texts and the lowered
    // volume are all checked before another step.
    EXPECT_EQ(trace, std::vector<std::string>{"TEST open"});
    EXPECT_TRUE(Drawn("AD"));
    EXPECT_TRUE(Drawn("HOUSE AD \xC2\xB7 TEST"));
    EXPECT_TRUE(Drawn("1"));  // seconds to the close button
    EXPECT_EQ(audio->master, 0.25f);
    const double gameTime = engine.time.time;

    // The first tap hits the middle of the button, the second lands beside it, where the world
    // target would get it.
    engine.Tap({540, 960});
    engine.Tap({100, 1000});
    engine.PushInput({eng::InputEvent::Type::KeyFire, {}});
    engine.PushInput({eng::InputEvent::Type::KeyPause, {}});
    Step(32);
    engine.LoadScene("Next");  // the ad plays on over the next scene
    // 32 + 31 = 63 frames, or 63/64 s: one frame short of the closing time, so the Close below
    // must be ignored.
    Step(31);
    screen->Close();  // not yet
    EXPECT_TRUE(screen->showing());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(worldTaps, 0);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(engine.time.time, gameTime);

    // The 64th frame brings the ad to exactly 1 s, which is already enough to close it.
    Step();
    EXPECT_TRUE(screen->closable());
    EXPECT_FALSE(Drawn("1"));
    screen->Close();
    EXPECT_EQ(trace, (std::vector<std::string>{"TEST open", "TEST close"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].completed);
    EXPECT_EQ(results[0].secondsWatched, 1.0);
    // Close restores the volume itself, without waiting for a step.
    EXPECT_EQ(audio->master, 1.f);
    Step();
    EXPECT_FALSE(Drawn("AD"));
    EXPECT_GT(engine.time.time, gameTime);
    engine.PushInput({eng::InputEvent::Type::KeyPause, {}});
    Step();
    // Exactly one pause also shows that the key pressed during the ad was swallowed and not kept
    // for later.
    EXPECT_EQ(pauses, 1);
}

// A runs for 2 s, which is 128 frames: nothing is reported after 127, and the next frame ends it.
// Completion is reported before the close, and B opens only after both.
TEST_F(HouseAds, AnAdEndsByItselfAfterItsLengthAndTheNextOneWaitsForIt) {
    Build();
    Step();
    screen->Play(Recorded("A"));
    screen->Play(Recorded("B", 1, 0));
    // Counts the ads that wait, not the one on screen.
    EXPECT_EQ(screen->queued(), 1u);
    screen->Click();
    EXPECT_EQ(urls, std::vector<std::string>{"https://example.com/more"});
    Step(127);
    EXPECT_EQ(trace, std::vector<std::string>{"A open"});
    Step();
    // The end is reached, reported, and the next ad is up in the same frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"A open", "A complete", "A close", "B open"}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(results[0].secondsWatched, 2.0);
    EXPECT_TRUE(results[0].clicked);
    EXPECT_TRUE(screen->closable());  // B may be closed at once
    screen->Close();
    EXPECT_FALSE(screen->showing());
    // The click belonged to A, so it must not show up in B's result.
    EXPECT_FALSE(results[1].clicked);
}

// Three loads are asked for in the same frame: one before the network is started, one that fills
// and one with a fill of 0. Their answers are due together on the 32nd step and come in the order
// of the calls.
TEST_F(HouseAds, LoadsAnswerAfterTheirLatencyOnUnscaledTime) {
    config.Unit("empty").fill = 0;
    Build();
    Step();
    std::vector<std::string> got;
    auto watch = [&](sdk::InterstitialAd& ad) {
        // The id is copied into the callback, as the parameter `ad` is gone when the event fires;
        // `got` is taken by reference and lives as long as the test.
        ad.events.loaded.Subscribe([&, id = ad.unitId()] { got.push_back(id + " loaded"); });
        ad.events.failedToLoad.Subscribe(
            [&, id = ad.unitId()](const std::string& m) { got.push_back(id + " " + m); });
    };
    auto early = mobile->NewInterstitial("full");
    watch(*early);
    // Even this refusal is not reported from inside the call: it arrives after the usual latency,
    // like the other answers.
    early->LoadAd();  // before the network is started
    mobile->Initialize("app");
    auto full = mobile->NewInterstitial("full");
    auto empty = mobile->NewInterstitial("empty");
    watch(*full);
    watch(*empty);
    full->LoadAd();
    empty->LoadAd();
    engine.SetTimeScale(0);  // a paused game does not stop the network
    Step(31);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(full->IsLoaded());
    Step();
    EXPECT_EQ(got, (std::vector<std::string>{"full The ad network has not been started",
                                             "full loaded", "empty No fill"}));
    EXPECT_TRUE(full->IsLoaded());
    full->LoadAd();  // an ad object loads once
    Step(64);
    EXPECT_EQ(got.size(), 3u);
    // Counts calls, not answers: the refused early load, the good one and the repeated one that
    // had no effect.
    EXPECT_EQ(mobile->Requests("full"), 3);
}

// Each call of `fills` builds its own engine and network, so the seed is the only difference
// between runs.
TEST_F(HouseAds, TheSameSeedFillsTheSameRequests) {
    auto fills = [](uint64_t seed) {
        eng::Engine e;
        sdk::HouseAdsConfig c;
        c.seed = seed;
        // Neither 0 nor 1, so that the outcome really depends on the seed. The last two checks
        // make sure that both outcomes occur among the 24 requests; otherwise equal lists would
        // prove nothing.
        c.defaults.fill = 0.5;
        c.defaults.latency = 0;
        sdk::BuildHouseAds(e, c);
        sdk::LocalMobileAds* net = sdk::LocalMobileAds::current;
        net->Initialize("app");
        std::vector<std::shared_ptr<sdk::InterstitialAd>> ads;
        for (int i = 0; i < 24; ++i) {
            ads.push_back(net->NewInterstitial("unit"));
            ads.back()->LoadAd();
        }
        // With no latency a single step delivers every answer.
        e.Step(kDt);
        std::vector<bool> out;
        for (auto& a : ads) out.push_back(a->IsLoaded());
        return out;
    };
    const std::vector<bool> a = fills(11);
    EXPECT_EQ(fills(11), a);
    EXPECT_NE(fills(12), a);
    EXPECT_NE(std::count(a.begin(), a.end(), true), 0);
    EXPECT_NE(std::count(a.begin(), a.end(), false), 0);
}

// The test gives up its only pointer while the ad is on screen. The closed event must still reach
// its subscriber, so the ad may not depend on the game's reference to stay alive.
TEST_F(HouseAds, AnAdTheGameDroppedKeepsReportingWhileOnScreen) {
    Build();
    mobile->Initialize("app");
    auto ad = mobile->NewInterstitial("unit");
    int closed = 0;
    ad->events.closed.Subscribe([&] { ++closed; });
    ad->LoadAd();
    // One frame more than the 32 of the latency.
    Step(33);
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    EXPECT_FALSE(ad->IsLoaded());  // used up
    ad.reset();
    Step(64 * 6);
    EXPECT_EQ(closed, 1);
}

// The same shared video is loaded and played twice, first closed early and then watched through.
// The reward has to come before the closed event, and not at all after an early close.
TEST_F(HouseAds, ARewardedVideoPaysOnlyWhenWatchedToItsEnd) {
    config.defaults.length = 3;
    config.defaults.closableAfter = 1;
    config.defaults.reward = {"coins", 2.5};
    Build();
    mobile->Initialize("app");
    sdk::RewardedVideo& v = mobile->SharedRewardedVideo();
    std::vector<std::string> got;
    v.opening.Subscribe([&] { got.push_back("opening"); });
    v.started.Subscribe([&] { got.push_back("started"); });
    v.rewarded.Subscribe([&](const sdk::Reward& r) {
        got.push_back("rewarded " + r.type + " " + std::to_string(r.amount));
    });
    v.closed.Subscribe([&] { got.push_back("closed"); });
    for (bool toTheEnd : {false, true}) {
        SCOPED_TRACE(toTheEnd);
        got.clear();
        v.LoadAd("unit");
        Step(33);
        ASSERT_TRUE(v.IsLoaded());
        v.Show();
        EXPECT_TRUE(Drawn("REWARD IN 3"));
        Step(64);
        // One second in, the ad may be closed and two seconds remain, so the text now warns that
        // closing loses the reward.
        EXPECT_TRUE(Drawn("REWARD IN 2 \xC2\xB7 CLOSING NOW SKIPS IT"));
        if (!toTheEnd) screen->Close();
        // Brings the total to 4 s, past the 3 s length. After an early close the same wait would
        // reveal a reward paid late.
        Step(64 * 3);
        // The amount 2.5 appears as 2.500000 because std::to_string writes six decimals.
        EXPECT_EQ(got, toTheEnd ? (std::vector<std::string>{"opening", "started",
                                                            "rewarded coins 2.500000", "closed"})
                                : (std::vector<std::string>{"opening", "started", "closed"}));
    }
}

// Init loads the listed placements without a LoadAd from the game. After a play, "auto" fills
// itself again, while "once" stays empty until the game asks.
TEST_F(HouseAds, PlacementsLoadThemselvesOnceAndAutoCachedOnesAfterEveryPlay) {
    config.Unit("auto").autoCache = true;
    config.Unit("empty").fill = 0;
    Build();
    sdk::LocalPlacementAds* net = sdk::LocalPlacementAds::current;
    std::vector<std::string> got;
    net->onAdPlayableChanged.Subscribe([&](const std::string& id, bool playable) {
        got.push_back(id + (playable ? " playable" : " not playable"));
    });
    net->onLog.Subscribe([&](const std::string& m) { got.push_back(m); });
    net->Init("app", {"auto", "once", "empty"});
    // 32 frames to start and 32 to load, and one to spare.
    Step(65);  // started, then loaded
    EXPECT_EQ(got, (std::vector<std::string>{"auto playable", "once playable",
                                             "No fill for placement empty"}));
    got.clear();
    for (const char* id : {"auto", "once"}) {
        net->PlayAd(id);
        Step(64 * 6);
    }
    // Leaves time for a reload of "once" that must not happen.
    Step(64 * 2);
    EXPECT_EQ(
        got, (std::vector<std::string>{"auto not playable", "auto playable", "once not playable"}));
    EXPECT_TRUE(net->IsAdvertAvailable("auto"));
    EXPECT_FALSE(net->IsAdvertAvailable("once"));
    EXPECT_FALSE(net->IsAdvertAvailable("empty"));
    net->LoadAd("once");
    Step(33);
    EXPECT_TRUE(net->IsAdvertAvailable("once"));
    // The network's own first load is not counted, just the call made here.
    EXPECT_EQ(net->LoadCalls("once"), 1);
}

// --- the settings file -----------------------------------------------------------------------

TEST(HouseAdsSettings, SlotsStartFromTheDefaultsAndFaultsAreNamedByTheirKey) {
    // Turns a slot name from the file into a unit id. An empty optional makes the parser report an
    // unknown slot, as "Banner" does below.
    const sdk::SlotIds ids = [](const std::string& name) -> std::optional<std::string> {
        if (name == "Reward") return "unit/5";
        return std::nullopt;
    };
    sdk::HouseAdsConfig c;
    c.link = "kept";
    std::string error;
    ASSERT_TRUE(sdk::ParseHouseAdsConfig(
        R"({"seed": 9, "default": {"latency": 0.5, "fill": 0.25},
            "slots": {"Reward": {"fill": 1, "reward": {"type": "XP", "amount": 2}}},
            "creatives": [{"title": "T", "tagline": "L", "colour": "#ff8000"}]})",
        ids, c, &error))
        << error;
    EXPECT_EQ(c.seed, 9u);
    // The slot gives no latency of its own, so it has the default's 0.5; its fill of 1 replaces
    // the default 0.25. A unit without a slot, like "other", gets the defaults whole.
    EXPECT_EQ(c.For("unit/5").latency, 0.5);
    EXPECT_EQ(c.For("unit/5").fill, 1);
    EXPECT_EQ(c.For("unit/5").reward.type, "XP");
    EXPECT_EQ(c.For("other").fill, 0.25);
    ASSERT_EQ(c.creatives.size(), 1u);
    EXPECT_EQ(c.creatives[0].colour, eng::Color::Rgb255(255, 128, 0));
    // A key missing from the file leaves the value that was there before.
    EXPECT_EQ(c.link, "kept");

    // Each text holds one fault, and its message gives the path to the key, with an index for list
    // entries, so that a reader can find the place in the file.
    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& b : {
             Bad{"{", "not valid JSON (at byte 2)"},
             Bad{"[1]", "the file must be an object"},
             Bad{R"({"slots": {"Banner": {}}})", "unknown slot Banner"},
             Bad{R"({"default": {"fill": 2}})", "default.fill must lie between 0 and 1"},
             Bad{R"({"slots": {"Reward": {"latency": "1"}}})",
                 "slots.Reward.latency must be a number"},
             Bad{R"({"default": {"lenght": 3}})", "unknown key default.lenght"},
             Bad{R"({"creatives": [{"colour": "red"}]})", "creatives[0].colour must be #rrggbb"},
             Bad{R"({"seed": -1})", "seed must be a whole number >= 0"},
             Bad{R"({"volume": 1})", "unknown key volume"},
         }) {
        SCOPED_TRACE(b.text);
        sdk::HouseAdsConfig before;
        // A value that none of the texts contains, so a config written to before the fault was
        // found would show.
        before.defaults.fill = 0.125;
        EXPECT_FALSE(sdk::ParseHouseAdsConfig(b.text, ids, before, &error));
        EXPECT_EQ(error, b.error);
        EXPECT_EQ(before.defaults.fill, 0.125);  // left alone
    }
}

}  // namespace
