/*
 * Runs the GameOver screen in a test engine one frame at a time and checks what a finished round
 * leaves behind: the store, the texts, the animation timing, the awards, the ad questions and the
 * posted best score. Open puts the round's score into the store and loads the scene, the load
 * calls Build, and Build wires the widgets, the labels and an award recorder into the screen.
 * Tests then step with Next and compare. Sixty-four frames make a second, so the frame counts in
 * the tests are times.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "progress/LevelXP.h"
#include "screens/GameOver.h"
#include "screens/ScreensFixture.h"
#include "screens/UIAnimation.h"

namespace {

using Dir = AnimateData::UIADirection;

// Records the awards the screen starts, and the frame of each.
struct AwardLog : LevelXP {
    // Does no levelling of its own; without a frame counter attached the award is logged under
    // frame 0.
    void Progress(int32_t value) override { awards.push_back({value, frame ? *frame : 0}); }
    struct Award {
        int32_t value;
        int frame;
        // Lets a test compare the whole log with an expected list, value and frame together.
        friend bool operator==(const Award&, const Award&) = default;
    };
    std::vector<Award> awards;
    const int* frame = nullptr;
};

// Counts how often the help is set up. Build makes the component anew, so the count starts from 0
// at each load.
struct HelpPanel : UIAnimation {
    void Init() override { ++inits; }
    int inits = 0;
};

// The two pictures differ in name and number, so comparing sprites tells which one the button
// shows.
const eng::Sprite kVideo{"video", 1, {}};
const eng::Sprite kNoVideo{"no video", 2, {}};

class GameOverScreen : public testutil::ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // Build runs again on each load of this scene, so a test may open the screen several
        // times. The two scenes after it are empty: the tests look at no more than which one
        // became active.
        engine->RegisterScene("GameOver", [this](eng::Engine&) { Build(); });
        engine->RegisterScene("GameScene", [](eng::Engine&) {});
        engine->RegisterScene("MainMenu", [](eng::Engine&) {});
        // Dating the last round to now puts the next one on the same day, so today's best carries
        // over unless a case moves the date back.
        store->data.lastPlayedDate = now;
        store->data.highscore = 500;
        store->data.playcount = 3;
        store->data.totalscore = 900;
        store->data.todayshigh = 100;
        // Opening the screen records a round into the store, so tests that loop over scores copy
        // this back to start each case from the same figures.
        base = store->data;
    }

    void Build() {
        eng::Engine::BuildScope scope(*engine);
        eng::GameObject* root = engine->CreateObject("GameOver");
        screen = root->AddComponent<GameOver>();
        eng::Widget* dataWidget = MakeWidget("Data", {540, 1300, 0}, {900, 400}, root);
        // Each row carries a child called Score with the label in it. Text() walks the same names,
        // so a change here must be made there too.
        for (const char* row : {"High Score", "Average", "Today High"})
            engine->CreateObject("Score", engine->CreateObject(row, &dataWidget->gameObject()))
                ->AddComponent<eng::Label>();
        panel = MakeWidget("Panel", {540, 960, 0}, {1000, 1400}, root);
        screen->panel = panel;
        eng::GameObject* scoreObj = engine->CreateObject("Score", &panel->gameObject());
        screen->scoreGroup = scoreObj->AddComponent<eng::WidgetGroup>();
        roundLabel = engine->CreateObject("Score", scoreObj)->AddComponent<eng::Label>();

        AnimateData d;
        d.list = {dataWidget};
        // The rows enter from one side and leave by the other, while the level section below uses
        // the same edge both ways.
        d.dirStart = Dir::UIALeft;
        d.dirOut = Dir::UIARight;
        screen->data = {d};
        levelWidget = MakeWidget("Level", {540, 400, 0}, {900, 120}, root);
        screen->level.list = {levelWidget};
        screen->level.dirStart = screen->level.dirOut = Dir::UIADown;
        award = levelWidget->gameObject().AddComponent<AwardLog>();
        award->frame = &frame;
        screen->levelXP = award;

        eng::GameObject* button = engine->CreateObject("DoubleXP", root);
        screen->doubleXP = button->AddComponent<eng::Image>();
        screen->xpButtonText = engine->CreateObject("Text", button)->AddComponent<eng::Label>();
        // Order matters: the first picture is for a video being ready, the second for none.
        screen->doubleXPSprites = {kVideo, kNoVideo};

        eng::GameObject* help = engine->CreateObject("Levelingup", root);
        helpGroup = help->AddComponent<eng::WidgetGroup>();
        // Starts invisible and deaf to input, so OnQuestion has to change alpha and both flags for
        // its test to pass.
        helpGroup->alpha = 0;
        helpGroup->interactable = helpGroup->blocksInput = false;
        helpPanel = help->AddComponent<HelpPanel>();
        screen->levelingUp = helpGroup;
    }

    // Loads the screen afresh with the round's score; stops after its first frame.
    void Open(uint32_t score) {
        logs.clear();
        // Must come before the load, because the screen takes the round's score from the store.
        store->currscore = score;
        engine->LoadScene("GameOver");
        // The scene is built by the end of this frame. The second Next runs the screen's first
        // frame, which leaves the counter at 2 after a test's first Open.
        Next();
        ASSERT_NE(screen, nullptr);
        Next();
    }
    void Next(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // Counted before the step, so that an award begun during it is logged under the number
            // of the frame being run.
            ++frame;
            Step();
        }
    }
    std::string Text(const std::string& row) const {
        return screen->gameObject()
            .FindChild("Data")
            ->FindChild(row)
            ->FindChild("Score")
            ->GetComponent<eng::Label>()
            ->text;
    }

    // Raw pointers into the scene built last. Build sets all of them again at each load, so a copy
    // must not be kept across one.
    GameOver* screen = nullptr;
    eng::Widget* panel = nullptr;
    eng::Widget* levelWidget = nullptr;
    eng::Label* roundLabel = nullptr;
    AwardLog* award = nullptr;
    eng::WidgetGroup* helpGroup = nullptr;
    HelpPanel* helpPanel = nullptr;
    int frame = 0;
    GameData base;  // three rounds, 900 in all, best 500, today's best 100
};

// The base has 900 points in 3 rounds, so 120 more gives 1020 / 4 = 255, and a round of 0 still
// counts as a round, 900 / 4 = 225. An average of 300 would mean the texts were taken before the
// record.
TEST_F(GameOverScreen, RecordsTheRoundOnceAndShowsTheStoreAfterTheRecord) {
    struct Case {
        const char* name;
        uint32_t score;
        bool newDay;
        const char* best;
        const char* average;
        const char* today;
    };
    const Case cases[] = {
        {"ordinary round", 120, false, "500", "255", "120"},
        {"score 0", 0, false, "500", "225", "100"},
        {"first round of a day, below yesterday's", 80, true, "500", "245", "80"},
        {"new best", 800, false, "800", "425", "800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->data = base;
        // The old best of 450 is higher than the round's 80; the change of date alone must make
        // today's best start over at 80.
        if (c.newDay) {
            store->data.todayshigh = 450;
            store->data.lastPlayedDate = testutil::Local(2024, 4, 30);
        }
        // Any number but 2 serves here, as the check below wants the screen to have set it to 2.
        store->maxNumber(6);
        Open(c.score);
        // Three seconds: the count-up has ended, and a second record of the same round would have
        // had time to show in the totals.
        Next(3 * 64);
        EXPECT_EQ(store->playcount(), 4u);
        EXPECT_EQ(store->data.totalscore, 900 + c.score);
        EXPECT_EQ(store->maxNumber(), 2);
        EXPECT_EQ(Text("High Score"), c.best);
        EXPECT_EQ(Text("Average"), c.average);
        EXPECT_EQ(Text("Today High"), c.today);
        EXPECT_EQ(roundLabel->text, std::to_string(c.score));
        EXPECT_EQ(screen->xpButtonText->text, "DOUBLE XP\n" + std::to_string(2 * c.score));
        EXPECT_EQ(Lines("Not login"), 1);  // the best score's post, signed out
    }
}

// The best is posted after the round has been recorded: with 500 stored, a round of 120 posts 500
// and one of 800 posts 800.
TEST_F(GameOverScreen, PostsTheStoredBestNotTheRoundsScore) {
    account = "Ada";  // signed in at start-up, before the screen opens
    struct Case {
        const char* name;
        uint32_t best, round;
        // Signed but 64 bits wide, since 4294967295 would turn negative in 32.
        int64_t posted;
    };
    const Case cases[] = {
        {"round below the best", 500, 120, 500},
        {"round beats the best", 500, 800, 800},
        {"the largest unsigned best", 4294967295u, 7, 4294967295},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The board is a file that outlives the screen. Removing it leaves one entry per case, the
        // one this opening posts.
        std::filesystem::remove(eng::files::Join(dataDir, "leaderboard.json"));
        store->data = base;
        store->data.highscore = c.best;
        Open(c.round);
        Next();
        EXPECT_EQ(Lines("post score: True"), 1);
        std::vector<sdk::Leaderboard> boards;
        ASSERT_TRUE(services->Read(&boards, nullptr));
        ASSERT_EQ(boards.size(), 1u);
        ASSERT_EQ(boards[0].entries.size(), 1u);
        EXPECT_EQ(boards[0].entries[0].score, c.posted);
        EXPECT_EQ(boards[0].entries[0].name, "Ada");
    }
}

TEST_F(GameOverScreen, ScoreCountsUpAfterASecondAndTheAwardFollowsTheLevelSection) {
    Open(1000);
    const int opened = frame;
    const eng::Vec3 levelHome{540, 400, 0};
    // By the first frame the section has been moved out of place, ready to slide in, and the score
    // is still hidden.
    EXPECT_NE(levelWidget->gameObject().position(), levelHome);
    EXPECT_EQ(screen->scoreGroup->alpha, 0);

    int unfolded = 0;
    while (frame < opened + 4 * 64) {
        Next();
        // Open already ran the first of them, hence the + 1. Counting starts after 64 frames and
        // lasts 0.6 s: at 80 it has had 16 frames, 0.25 s, and 1000 * 0.25 / 0.6 is 416.7, shown
        // as 417. At 103 it has had 39 frames, 0.609 s, the first frame past the end.
        const int t = frame - opened + 1;  // frames the count-up has run
        // Keeps the first frame at full scale; 0 means not there yet, which works because the
        // counter is past 0 by now.
        if (!unfolded && panel->gameObject().localScale() == eng::Vec3{1, 1, 1}) unfolded = frame;
        if (t == 64) {
            EXPECT_EQ(roundLabel->text, "0");
        }
        if (t == 80) {
            EXPECT_EQ(roundLabel->text, "417");  // a quarter second into 0.6 s
        }
        if (t == 103) {
            EXPECT_EQ(roundLabel->text, "1000");
        }
    }
    // 45 frames are 0.703 s, the first whole frame after 0.7 s, counted from frame 1 in which Open
    // loaded the scene.
    EXPECT_EQ(unfolded, 1 + 45);  // 0.7 s from the scene load
    EXPECT_EQ(levelWidget->gameObject().position(), levelHome);
    EXPECT_EQ(screen->scoreGroup->alpha, 1);
    // One award of the full score, a second after the panel stands open: frame 46 + 64 = 110.
    ASSERT_EQ(award->awards, (std::vector<AwardLog::Award>{{1000, unfolded + 64}}));

    // Called directly, with no video in between. Each call starts an award of its own, twice the
    // round.
    screen->DoubleXP();
    screen->DoubleXP();
    EXPECT_EQ(award->awards.size(), 3u);
    EXPECT_EQ(award->awards[1].value, 2000);
    EXPECT_EQ(award->awards[2].value, 2000);
}

// 16777217 is 2^24 + 1, the first whole number a float cannot hold, so a count-up in floats would
// stop at 16777216. 3000000000 is above INT32_MAX, so both the award and its double must stay at
// 2147483647 instead of wrapping.
TEST_F(GameOverScreen, ScoresPastFloatAndIntRangeCountExactlyAndAwardsAreCappedNotWrapped) {
    struct Case {
        uint32_t score;
        int32_t award, doubled;
    };
    for (Case c : {Case{16777217u, 16777217, 33554434}, Case{3000000000u, INT32_MAX, INT32_MAX}}) {
        SCOPED_TRACE(c.score);
        store->data = base;
        Open(c.score);
        Next(3 * 64);
        screen->DoubleXP();
        EXPECT_EQ(roundLabel->text, std::to_string(c.score));
        // The text is not capped: it shows 6000000000, which needs the 64-bit product, as 32 bits
        // would give 1705032704.
        EXPECT_EQ(screen->xpButtonText->text,
                  "DOUBLE XP\n" + std::to_string(2 * uint64_t(c.score)));
        ASSERT_EQ(award->awards.size(), 2u);
        EXPECT_EQ(award->awards[0].value, c.award);
        EXPECT_EQ(award->awards[1].value, c.doubled);
    }
}

// At level 2 neither network is asked. At level 3 both are, and each logs that it has nothing
// ready.
TEST_F(GameOverScreen, FullScreenAdIsTriedOnlyFromLevelThree) {
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        store->data.level = level;
        Open(50);
        EXPECT_EQ(Lines("Ready to show admob OnlyVideo :False"), level >= 3 ? 1 : 0);
        EXPECT_EQ(Lines("Vungle interstitial is: False"), level >= 3 ? 1 : 0);
        EXPECT_EQ(Lines("Admob only video not available"), 0);  // nothing ready, nothing shown
    }
}

// A video source whose readiness the test sets through loaded; loading and showing do nothing, so
// it never changes by itself.
struct StubVideo : sdk::RewardedVideo {
    void LoadAd(const std::string&) override {}
    bool IsLoaded() const override { return loaded; }
    void Show() override {}
    bool loaded = false;
};

TEST_F(GameOverScreen, WithoutARewardedVideoTheButtonShowsItsSecondPictureAndOnlyTaps) {
    StubVideo video;
    // The manager now points at a local variable, so the pointer has to be cleared again before
    // the test returns.
    AdmobManager::instance->rewardBasedVideo = &video;
    logs.clear();
    store->currscore = 300;
    engine->LoadScene("GameOver");
    Next(2);
    EXPECT_EQ(screen->doubleXP->sprite, kNoVideo);
    // Asked of both networks, once.
    EXPECT_EQ(Lines("Ready to show admob RewardVideo: False"), 1);
    EXPECT_EQ(Lines("Vungle rewardVideo is: False"), 1);
    // Watched every frame, but the log hears of it only when the answer changes.
    logs.clear();
    Next(30);
    EXPECT_EQ(logs, std::vector<std::string>{});
    video.loaded = true;
    Next();
    EXPECT_EQ(screen->doubleXP->sprite, kVideo);
    // No line from the second network: a yes from the first one settles the question.
    EXPECT_EQ(logs, std::vector<std::string>{"Ready to show admob RewardVideo: True"});
    video.loaded = false;
    Next(30);
    EXPECT_EQ(screen->doubleXP->sprite, kNoVideo);
    // From here there is no video source at all, which must count as none ready, just like an
    // unloaded one.
    AdmobManager::instance->rewardBasedVideo = nullptr;
    Next();
    const int taps = Taps();
    logs.clear();
    // A tap asks afresh and logs both answers even though nothing has changed, unlike the check
    // made every frame.
    screen->OnDoubleXP();
    EXPECT_EQ(Taps(), taps + 1);
    EXPECT_EQ(logs, (std::vector<std::string>{"Ready to show admob RewardVideo: False",
                                              "Vungle rewardVideo is: False"}));
    Next(3 * 64);
    EXPECT_EQ(award->awards.size(), 1u);  // the round's own award only
}

// At 64 frames a second, 51 frames are 0.797 s, just before the fold begins at 0.8 s. 44 more make
// 95, or 1.484 s, one frame short of the load at 1.5 s, which falls on frame 96.
TEST_F(GameOverScreen, RestartAndMenuCloseTheScreenAndLoadWhenThePanelHasFolded) {
    for (const char* target : {"GameScene", "MainMenu"}) {
        SCOPED_TRACE(target);
        Open(10);
        Next(3 * 64);
        const int taps = Taps();
        if (std::string(target) == "GameScene")
            screen->OnRestart();
        else
            screen->OnMenu();
        EXPECT_EQ(Taps(), taps + 1);
        // Taken after the opening has finished, so the section is at rest and a different position
        // later means it is leaving.
        const eng::Vec3 levelHome = levelWidget->gameObject().position();
        Next(51);
        EXPECT_EQ(panel->gameObject().localScale(), (eng::Vec3{1, 1, 1}));  // folds after 0.8 s
        EXPECT_NE(levelWidget->gameObject().position(), levelHome);
        Next(44);
        EXPECT_EQ(engine->ActiveScene(), "GameOver");
        EXPECT_LT(panel->gameObject().localScale().y, 0.5f);
        Next();
        EXPECT_EQ(engine->ActiveScene(), target);  // 0.8 s + 0.7 s
    }
}

TEST_F(GameOverScreen, QuestionLeaderboardAndLinks) {
    Open(10);
    int taps = Taps();
    screen->OnQuestion();
    EXPECT_EQ(Taps(), taps + 1);
    EXPECT_EQ(helpGroup->alpha, 1);
    EXPECT_TRUE(helpGroup->interactable && helpGroup->blocksInput);
    EXPECT_EQ(helpPanel->inits, 1);

    // Signed out (no account to sign in with): the board is not shown, and the sign-in
    // answers on the next frame.
    taps = Taps();
    logs.clear();
    screen->OnLeaderboard();
    EXPECT_EQ(Taps(), taps);
    EXPECT_EQ(logs, std::vector<std::string>{"Not Login"});
    Next();  // the answer comes first in the frame, before the screen's own lines
    // Guards the iterator range below, which needs at least four lines to be valid.
    ASSERT_GE(logs.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(logs.begin(), logs.begin() + 4),
        (std::vector<std::string>{"Not Login", "Game services: no system account name to sign in",
                                  "Authentication failed", "Authenticating failed  "}));
    EXPECT_TRUE(shown.empty());

    screen->OnRate();
    screen->OnFacebook();
    screen->OnTwitter();
    // One tap for each of the three links; the leaderboard call above added none.
    EXPECT_EQ(Taps(), taps + 3);
    EXPECT_EQ(urls,
              (std::vector<std::string>{Constants::APP_LINK_ANDROID(), Constants::FACEBOOK_LINK(),
                                        Constants::TWITTER_LINK()}));
}

}  // namespace
