/*
 * Runs the game's ad wrappers and game-over screen against the two local networks, a primary and a
 * secondary one, and checks which ad opens, what is logged and who gets a reward. A test sets the
 * fills, starts the networks, triggers a moment such as OnDoubleXP, then steps the engine while
 * the ad screen plays. Results are read from log lines, analytics events and the networks' request
 * counters. Fills have to be set before the networks are built, since they work from the config
 * given to them then. Tables of cases cover the combinations of networks and endings.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "progress/LevelXP.h"
#include "screens/GameOver.h"
#include "screens/ScreensFixture.h"
#include "sdk/HouseAds.h"
#include "services/AdmobManager.h"
#include "services/Constants.h"
#include "services/GameManager.h"
#include "services/VungleAdsManager.h"

namespace {

// Records the awards instead of filling a bar.
struct AwardLog : LevelXP {
    void Progress(int32_t value) override { awards.push_back(value); }
    std::vector<int32_t> awards;
};

// Both wrappers on the local networks; every unit fills after 0.25 s unless a test says
// otherwise, and an ad lasts 2 s and may be closed after 1 s.
class Ads : public testutil::ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        config.seed = 1;
        config.defaults.latency = 0.25;
        config.defaults.fill = 1;
        config.defaults.length = 2;
        config.defaults.closableAfter = 1;
        config.link = "https://example.com/more";
        // Marks the placement as rewarded, which keeps its ad from being closed early even though
        // the defaults allow that after 1 s.
        config.Unit(Constants::Vungle_Reward_ID()).rewarded = true;
    }

    // A fill is set to 1 or 0, never between, so the seed has no say in the outcome. Call it
    // before Start.
    void Fill(const std::string& id, bool filled) { config.Unit(id).fill = filled ? 1 : 0; }

    // Starts both networks and waits for every first answer; the primary wrapper is the
    // fixture's. Copies made afterwards, as "MainMenu" loaded again makes them, remove
    // themselves.
    void Start() {
        sdk::BuildHouseAds(*engine, config);
        engine->CreateObject("Vungle")->AddComponent<VungleAdsManager>();
        mobile = sdk::LocalMobileAds::current;
        placements = sdk::LocalPlacementAds::current;
        screen = sdk::HouseAdScreen::current;
        ASSERT_TRUE(mobile && placements && screen && AdmobManager::instance);
        admob = AdmobManager::instance;
        Step();
        {
            // Adds a second copy of each wrapper. The checks below expect the first primary one
            // still in charge and a single secondary one left.
            eng::Engine::BuildScope scope(*engine);
            engine->CreateObject("Ads again")->AddComponent<AdmobManager>();
            engine->CreateObject("Vungle again")->AddComponent<VungleAdsManager>();
        }
        Step(Frames(0.5) + 1);  // the secondary network starts, then loads
        ASSERT_EQ(AdmobManager::instance, admob);
        ASSERT_EQ(engine->FindComponents<VungleAdsManager>().size(), 1u);
        // Start-up lines and events are dropped, so a test sees just what it causes itself. Tests
        // about start-up build the networks without this helper.
        logs.clear();
        analytics.events.clear();
    }

    GameOver* MakeGameOver() {
        // The award log is put in place of the level bar before any step runs, so no award can
        // miss it.
        eng::Engine::BuildScope scope(*engine);
        eng::GameObject* o = engine->CreateObject("GameOver");
        auto* s = o->AddComponent<GameOver>();
        award = engine->CreateObject("Level", o)->AddComponent<AwardLog>();
        s->levelXP = award;
        return s;
    }

    // Steps until the ad on screen has ended by itself.
    void WatchToEnd() {
        // Gives up after 10 s, five times an ad's length, so that an ad that never ends fails the
        // test and does not hang it.
        for (int f = 0; f < 64 * 10 && screen->showing(); ++f) Step();
        ASSERT_FALSE(screen->showing());
    }

    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (const auto& e : analytics.events)
            if (e.paramValue == "show_secuces") names.push_back(*e.paramName);
        return names;
    }

    sdk::HouseAdsConfig config;
    sdk::LocalMobileAds* mobile = nullptr;
    sdk::LocalPlacementAds* placements = nullptr;
    sdk::HouseAdScreen* screen = nullptr;
    AdmobManager* admob = nullptr;
    AwardLog* award = nullptr;
};

// --- the fall-backs: each moment with an ad in both networks, one of them or neither ---------

enum class Moment { FullScreen, Resume, DoubleXP };

// One row per moment and combination of networks. When both have an ad, the primary one must open.
struct FallBack {
    const char* name;
    Moment moment;
    bool primary, secondary;  // which network has the moment's ad
    const char* opened;       // the line of the ad that opens; null: none does
};

// The placement id follows in the log with no space between, so the check below looks for this as
// a prefix.
const std::string kVungleStart = "Vungle start play video";
const FallBack kFallBacks[] = {
    // The game-over screen at level 3 or more and the quit both ask this.
    {"FullScreenBoth", Moment::FullScreen, true, true, "HandleOnlyVideoOnAdOpened event received"},
    {"FullScreenPrimary", Moment::FullScreen, true, false,
     "HandleOnlyVideoOnAdOpened event received"},
    {"FullScreenSecondary", Moment::FullScreen, false, true,
     "Vungle start play videoDEFAULT-0000001"},
    {"FullScreenNone", Moment::FullScreen, false, false, nullptr},
    {"ResumeBoth", Moment::Resume, true, true, "HandleReActiveOnAdOpened event received"},
    {"ResumePrimary", Moment::Resume, true, false, "HandleReActiveOnAdOpened event received"},
    {"ResumeSecondary", Moment::Resume, false, true, "Vungle start play videoREACTIVE_AD-0000003"},
    {"ResumeNone", Moment::Resume, false, false, nullptr},
    {"DoubleXPBoth", Moment::DoubleXP, true, true, "HandleRewardBasedVideoOpened event received"},
    {"DoubleXPPrimary", Moment::DoubleXP, true, false,
     "HandleRewardBasedVideoOpened event received"},
    {"DoubleXPSecondary", Moment::DoubleXP, false, true,
     "Vungle start play videoREWARD_XP-0000002"},
    {"DoubleXPNone", Moment::DoubleXP, false, false, nullptr},
};

// googletest finds this through the type's namespace and prints the case's name in place of its
// raw bytes.
void PrintTo(const FallBack& c, std::ostream* os) {
    *os << c.name;
}

class AdFallBack : public Ads, public ::testing::WithParamInterface<FallBack> {};

// Loads one, both or neither of the two units behind a moment, triggers it through the game's own
// entry point and looks for exactly one opening, or none.
TEST_P(AdFallBack, ThePrimaryNetworkFirstThenTheSecondaryOneThenNothing) {
    const FallBack& c = GetParam();
    // Gives the pair of ids behind a moment. DoubleXP leaves the switch and takes the return after
    // it, so each case yields a pair.
    const auto [unit, placement] = [&]() -> std::pair<std::string, std::string> {
        switch (c.moment) {
            case Moment::FullScreen:
                return {Constants::AdMob_Android_Only_Video_ID(),
                        Constants::Vungle_Interstitial_ID()};
            case Moment::Resume:
                return {Constants::AdMob_Android_ReActive_ID(), Constants::Vungle_ReActivity_Id()};
            case Moment::DoubleXP:
                break;
        }
        return {Constants::AdMob_Android_Reward_ID(), Constants::Vungle_Reward_ID()};
    }();
    Fill(unit, c.primary);
    Fill(placement, c.secondary);
    Start();
    GameOver* over = MakeGameOver();
    Step();
    // Drops what start-up and the new screen logged; the opening has to come from the call below.
    logs.clear();

    switch (c.moment) {
        case Moment::FullScreen:
            GameManager::FullScreenAd();
            break;
        case Moment::Resume:
            GameManager::ReActivationAd();
            break;
        case Moment::DoubleXP:
            over->OnDoubleXP();
            break;
    }
    // Checked without a step in between, as the ad opens inside the call.
    EXPECT_EQ(screen->showing(), c.opened != nullptr);
    // Nothing may be waiting either: a second network asked as well would have queued its ad
    // behind the first.
    EXPECT_EQ(screen->queued(), 0u);
    int openings = 0;
    // Picks out opening lines from both networks, whatever their wording. When no ad is expected
    // the comparison is with an empty text, so a stray opening fails and shows its line.
    for (const std::string& l : logs)
        if (l.find("OnAdOpened event") != std::string::npos ||
            l.find("VideoOpened event") != std::string::npos || l.rfind(kVungleStart, 0) == 0) {
            ++openings;
            EXPECT_EQ(l, c.opened ? c.opened : "");
        }
    EXPECT_EQ(openings, c.opened ? 1 : 0);
    // Of the three moments, only the resume one tells that it found no ad.
    EXPECT_EQ(Lines("Ads is not available"), c.moment == Moment::Resume && !c.opened ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, AdFallBack, ::testing::ValuesIn(kFallBacks),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the primary interstitial after a full-screen ad -----------------------------------------

struct Chain {
    // Covers both kinds of first ad, each with and without a loaded interstitial to follow it.
    const char* name;
    bool videoOnly;     // the primary video-only ad shows, else the secondary interstitial
    bool interstitial;  // the primary interstitial is loaded when the first ad ends
    std::vector<std::string> shown;
};

void PrintTo(const Chain& c, std::ostream* os) {
    *os << c.name;
}

class ChainedInterstitial : public Ads, public ::testing::WithParamInterface<Chain> {};

// A first ad is always available here: with the video-only unit empty, the secondary interstitial
// takes its place. Only the ad that follows depends on the second flag.
TEST_P(ChainedInterstitial, FollowsTheFirstAdWhenLoadedAndNeverPaysAReward) {
    const Chain& c = GetParam();
    Fill(Constants::AdMob_Android_Only_Video_ID(), c.videoOnly);
    Fill(Constants::AdMob_Android_Interstitial_ID(), c.interstitial);
    Start();
    MakeGameOver();
    Step();

    GameManager::FullScreenAd();
    ASSERT_TRUE(screen->showing());
    // 128 frames, the full 2 s of the first ad.
    Step(64 * 2);  // the first ad ends by itself
    // The interstitial comes straight after, in the same frame.
    for (int f = 0; f < 64 * 2 + 1; ++f) {
        // The interstitial lasts 128 frames too, so it is seen for f = 0 to 127 and gone at 128.
        // Without one, the screen must stay empty from the first check on.
        ASSERT_EQ(screen->showing(), c.interstitial && f < 64 * 2) << f;
        Step();
    }
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Lines("HandleInterstitialOnAdOpened event received"), c.interstitial ? 1 : 0);
    // A game-over screen is there throughout, so an award paid by mistake would be recorded.
    EXPECT_TRUE(award->awards.empty());
}

INSTANTIATE_TEST_SUITE_P(
    FirstAds, ChainedInterstitial,
    ::testing::Values(
        Chain{"VideoOnlyThenInterstitial", true, true, {"OnlyVideoAds", "InterstitialAds"}},
        Chain{"VideoOnlyAlone", true, false, {"OnlyVideoAds"}},
        Chain{"SecondaryThenInterstitial", false, true, {"Vungle_Interstitial", "InterstitialAds"}},
        Chain{"SecondaryAlone", false, false, {"Vungle_Interstitial"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the reward ------------------------------------------------------------------------------

struct RewardCase {
    // Each row names the network, what happens to the screen and the video, and the awards, events
    // and reloads that must follow.
    const char* name;
    bool primary;   // which network's rewarded video plays
    bool stay;      // the game-over screen is still there when the video ends
    bool toTheEnd;  // watched to the end, else closed as soon as it may be
    int awards;     // DoubleXP() calls
    std::vector<std::string> shown;
    int reloads;  // loads of the secondary rewarded placement the game asked for
};

void PrintTo(const RewardCase& c, std::ostream* os) {
    *os << c.name;
}

class Reward : public Ads, public ::testing::WithParamInterface<RewardCase> {};

// The reward needs two things at the moment the video ends: it was watched through, and a
// game-over screen is there to receive it.
TEST_P(Reward, GrantedOnceForAVideoWatchedThroughWhileAGameOverScreenIsThere) {
    const RewardCase& c = GetParam();
    // Empties the other network's rewarded unit, so that the video has to come from the one under
    // test.
    Fill(c.primary ? Constants::Vungle_Reward_ID() : Constants::AdMob_Android_Reward_ID(), false);
    Start();
    store->currscore = 300;
    GameOver* over = MakeGameOver();
    Step();
    ASSERT_EQ(award->awards.size(), 0u);
    // A copy of the pointer for the checks at the end; it is valid only while the screen stays, as
    // the log is the screen's child.
    AwardLog* awards = award;

    over->OnDoubleXP();
    ASSERT_TRUE(screen->showing());
    // The screen goes while the video is playing, as if the player had left it.
    if (!c.stay) engine->Destroy(&over->gameObject());
    if (c.toTheEnd) {
        WatchToEnd();
    } else {
        // One frame past the second after which closing is allowed.
        Step(Frames(1) + 1);
        screen->Close();
        EXPECT_FALSE(screen->showing());
    }
    // Three more seconds, in which a late or repeated award would show up.
    Step(Frames(3));
    if (c.stay) {
        // The score of 300 is doubled, so each award is 600; a case with no awards expects an
        // empty list.
        EXPECT_EQ(awards->awards, std::vector<int32_t>(size_t(c.awards), 600));
    }
    // The primary video that was closed early leaves no event, unlike the two watched to their
    // end, so an opening alone is not reported.
    EXPECT_EQ(Shown(), c.shown);
    // Counts loads the game asked for, not the network's own first one. The game asks again when
    // the video ends with a screen there, and not when the screen has gone.
    EXPECT_EQ(placements->LoadCalls(Constants::Vungle_Reward_ID()), c.reloads);
    if (!c.primary && !c.stay) {
        EXPECT_FALSE(VungleAdsManager::IsRewardVideoAvailable());
    }
}

// No row closes the secondary video early, because that placement does not allow it; the next test
// shows this.
INSTANTIATE_TEST_SUITE_P(
    Videos, Reward,
    ::testing::Values(
        RewardCase{"Primary", true, true, true, 1, {"RewardVideoAds"}, 0},
        RewardCase{"PrimaryScreenLeft", true, false, true, 0, {"RewardVideoAds"}, 0},
        RewardCase{"PrimaryClosedEarly", true, true, false, 0, {}, 0},
        RewardCase{"Secondary", false, true, true, 1, {"Vungle_RewardVideoAds"}, 1},
        RewardCase{"SecondaryScreenLeft", false, false, true, 0, {"Vungle_RewardVideoAds"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ads, TheSecondaryRewardedPlacementCannotBeClosedBeforeItsEnd) {
    // With the primary video empty, the double-XP request falls to the secondary placement.
    Fill(Constants::AdMob_Android_Reward_ID(), false);
    Start();
    MakeGameOver()->OnDoubleXP();
    // Half a second past the time at which an ordinary ad here could be closed.
    Step(Frames(1.5));
    screen->Close();
    EXPECT_TRUE(screen->showing());
    EXPECT_FALSE(screen->closable());
}

// --- requests --------------------------------------------------------------------------------

TEST_F(Ads, ShowRewardVideoRequestsAtOnceAndAgainWhenTheVideoCloses) {
    // Follows the request counter: one at start, one with each show and one with each close.
    Start();
    const std::string unit = Constants::AdMob_Android_Reward_ID();
    EXPECT_EQ(mobile->Requests(unit), 1);  // at start
    admob->ShowRewardVideo();
    EXPECT_TRUE(screen->showing());
    // The next video is asked for within the show itself, while this one is still on screen.
    EXPECT_EQ(mobile->Requests(unit), 2);
    Step(Frames(1.5));
    EXPECT_EQ(mobile->Requests(unit), 2);
    WatchToEnd();
    EXPECT_EQ(mobile->Requests(unit), 3);
    EXPECT_EQ(admob->rewardVideoID, unit);

    // With nothing loaded the show only says so, and still asks for the next video.
    config.Unit(unit).fill = 0;
    // The network keeps its own copy of the config, so the changed fill has to be handed to it.
    mobile->config = config;
    Step(Frames(0.5));
    admob->ShowRewardVideo();  // the one loaded while the last played
    WatchToEnd();
    Step(Frames(0.5));  // the close's request fails
    logs.clear();
    admob->ShowRewardVideo();
    EXPECT_EQ(logs, (std::vector<std::string>{"Ready to show admob RewardVideo: False",
                                              "Admob RewardVideo not available"}));
    EXPECT_FALSE(screen->showing());
    // Three requests up to the first close, two for the second show and its close, and one for the
    // show that had nothing to play.
    EXPECT_EQ(mobile->Requests(unit), 6);
}

// All eight units are emptied. Each must be asked for once, log one failure and then be left
// alone, through a minute of waiting and two ad moments.
TEST_F(Ads, AFailedLoadIsOnlyLoggedAndNeverTriedAgain) {
    for (const std::string* id :
         {&Constants::AdMob_Android_Only_Video_ID(), &Constants::AdMob_Android_Interstitial_ID(),
          &Constants::AdMob_Android_ReActive_ID(), &Constants::AdMob_Android_Banner_ID(),
          &Constants::AdMob_Android_Reward_ID(), &Constants::Vungle_Interstitial_ID(),
          &Constants::Vungle_Reward_ID(), &Constants::Vungle_ReActivity_Id()})
        Fill(*id, false);
    // Built by hand, since Start would clear the failure lines that are checked here.
    sdk::BuildHouseAds(*engine, config);
    engine->CreateObject("Vungle")->AddComponent<VungleAdsManager>();
    Step(64 * 60);  // a minute

    for (const char* line :
         {"HandleOnlyVideoOnAdFailedToLoad event received with message:No fill",
          "HandleInterstitialOnAdFailedToLoad event received with message:No fill",
          "HandleReActiveOnAdFailedToLoad event received with message:No fill",
          "HandleFailedToReceivedAd event received with message:No fill",
          "HandleRewardBasedVideoFailedToLoad event received with message: No fill"})
        EXPECT_EQ(Lines(line), 1) << line;
    EXPECT_EQ(Lines("Vungle log event"), 3);  // one failed load of each placement
    for (const std::string* id :
         {&Constants::AdMob_Android_Only_Video_ID(), &Constants::AdMob_Android_Interstitial_ID(),
          &Constants::AdMob_Android_ReActive_ID(), &Constants::AdMob_Android_Banner_ID(),
          &Constants::AdMob_Android_Reward_ID()})
        EXPECT_EQ(sdk::LocalMobileAds::current->Requests(*id), 1) << *id;
    EXPECT_FALSE(sdk::HouseAdScreen::current->bannerVisible());
    EXPECT_FALSE(VungleAdsManager::IsInterstitialAvailable());

    // The moments pass without an ad, and ask for nothing new.
    GameManager::FullScreenAd();
    GameManager::ReActivationAd();
    // Ten seconds in which the two moments above might have set off another request.
    Step(64 * 10);
    EXPECT_FALSE(sdk::HouseAdScreen::current->showing());
    EXPECT_EQ(sdk::LocalMobileAds::current->Requests(Constants::AdMob_Android_Only_Video_ID()), 1);
    EXPECT_EQ(Lines("Vungle log event"), 3);
}

// --- handlers --------------------------------------------------------------------------------

TEST_F(Ads, SecondaryHandlersWriteTheirLinesAndTheReactivationPlacementLoadsAgain) {
    // Also built without Start: the lines written while the secondary network starts are the
    // subject.
    logs.clear();
    sdk::BuildHouseAds(*engine, config);
    engine->CreateObject("Vungle")->AddComponent<VungleAdsManager>();
    placements = sdk::LocalPlacementAds::current;
    screen = sdk::HouseAdScreen::current;
    Step(Frames(0.5) + 2);
    const std::vector<std::string> started = {"Vungle init succes",
                                              "Vungle statusDEFAULT-0000001 change :True",
                                              "Vungle statusREWARD_XP-0000002 change :True",
                                              "Vungle statusREACTIVE_AD-0000003 change :True"};
    std::vector<std::string> vungle;
    // The primary wrapper logs into the same list, so only lines that begin with the secondary
    // one's name are kept.
    for (const auto& l : logs)
        if (l.rfind("Vungle", 0) == 0) vungle.push_back(l);
    EXPECT_EQ(vungle, started);

    logs.clear();
    VungleAdsManager::PlayReActiveAd();
    // Late enough to close the ad, too early for its end; the 1.5 returns in the finish line
    // below.
    Step(Frames(1.5));
    screen->Click();
    screen->Close();
    // The status turns False before the play is announced. The finish line then holds, after the
    // id: not completed, 1.5 s watched, clicked.
    EXPECT_EQ(logs, (std::vector<std::string>{"Vungle statusREACTIVE_AD-0000003 change :False",
                                              "Vungle start play videoREACTIVE_AD-0000003",
                                              "Vungle play finish REACTIVE_AD-0000003 == False == "
                                              "1.5 == True"}));
    EXPECT_EQ(urls, std::vector<std::string>{"https://example.com/more"});
    EXPECT_EQ(Shown(), std::vector<std::string>{"Vungle_ReActiveAds"});
    // The game's single call came with the close. The network's first load at start-up is not
    // counted.
    EXPECT_EQ(placements->LoadCalls(Constants::Vungle_ReActivity_Id()), 1);
    Step(Frames(0.25) + 1);
    EXPECT_TRUE(VungleAdsManager::IsReActiveAdsAvailable());
}

TEST_F(Ads, PrimaryHandlersWriteTheirLinesThroughAWholeAdAndABannerClick) {
    Start();
    admob->ShowReActiveAds();
    // Long enough for the 0.25 s latency, which is why the Loaded line of the next ad stands
    // between this one's opening and its click.
    Step(Frames(0.25) + 1);  // the next one loads while this one is up
    screen->Click();
    WatchToEnd();
    EXPECT_EQ(logs, (std::vector<std::string>{"Ready to show admob ReActive :True",
                                              "HandleReActiveOnAdOpened event received",
                                              "HandleReActiveOnAdLoaded event received",
                                              "HandleReActiveAdLeftApplication event received",
                                              "HandleReActiveAdClosed event received"}));
    EXPECT_EQ(Shown(), std::vector<std::string>{"ReActiveAds"});
    EXPECT_EQ(admob->reActiveID, Constants::AdMob_Android_ReActive_ID());

    logs.clear();
    ASSERT_TRUE(screen->bannerVisible());
    screen->ClickBanner();
    // A single click on the banner brings all three lines, with no step between.
    EXPECT_EQ(logs, (std::vector<std::string>{"HandleAdOpened event received",
                                              "HandleAdLeftApplication event received",
                                              "HandleAdClosed event received"}));
    // One link from the click on the ad, one from the banner.
    EXPECT_EQ(urls.size(), 2u);
    admob->HideBanner();
    EXPECT_FALSE(screen->bannerVisible());
    admob->ShowBanner();
    EXPECT_TRUE(screen->bannerVisible());
    EXPECT_EQ(Shown().size(), 1u);  // the banner is never reported
}

TEST_F(Ads, ALostWindowFocusHoldsTheSecondaryAdUntilItComesBack) {
    // Leaves the secondary network as the only one with an ad for the resume moment.
    Fill(Constants::AdMob_Android_ReActive_ID(), false);
    Start();
    GameManager::ReActivationAd();
    ASSERT_TRUE(screen->showing());
    // Half a second into an ad of 2 s.
    Step(32);
    engine->PushInput({eng::InputEvent::Type::FocusLost, {}});
    Step();
    EXPECT_TRUE(placements->paused());
    const double at = screen->elapsed();
    // Five seconds are more than the whole ad, so without the hold it would have ended by now.
    Step(64 * 5);
    EXPECT_TRUE(screen->showing());
    // Exactly equal: the ad's clock has to stand still, not just run slower.
    EXPECT_EQ(screen->elapsed(), at);
    engine->PushInput({eng::InputEvent::Type::FocusGained, {}});
    Step();
    EXPECT_FALSE(placements->paused());
    // Back in focus the ad must run on to its own end, not stay held.
    WatchToEnd();
}

}  // namespace
