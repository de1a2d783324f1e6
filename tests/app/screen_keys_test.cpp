// Every screen by keyboard alone: the focus order of each, and Esc on each overlay.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/GameScene.h"
#include "app/LeaderboardScreen.h"
#include "app/SharingScreen.h"
#include "engine/Random.h"
#include "engine/Url.h"
#include "progress/KeptRound.h"
#include "progress/KeptRoundSample.h"
#include "progress/Levelingup.h"
#include "progress/RoundFile.h"
#include "progress/SettingsFixture.h"
#include "screens/GameOver.h"
#include "screens/Menu.h"
#include "screens/Settings.h"
#include "sdk/HouseAdScreen.h"

namespace {

using Names = std::vector<std::string>;
using Type = eng::InputEvent::Type;

// Drives the real screens with pushed input events and reads the focus back as object names. The
// helpers act on whichever screen is showing, so a test has to open one and let it settle first.
class ScreenKeys : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        RegisterScenes(*engine);
        BuildAdNetworks(*engine, DefaultConstantsPath(), 7, false);  // no ad gets in the way
        BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
        // Links are recorded instead of opened. The function captures this fixture, so `TearDown`
        // has to put the previous opener back.
        previousOpener = eng::SetUrlOpener([this](const std::string& u) { urls.push_back(u); });
    }
    void TearDown() override {
        eng::SetUrlOpener(previousOpener);
        SettingsFixture::TearDown();
    }
    Names urls;  // links opened
    eng::UrlOpener previousOpener;
    void Run(double seconds) {
        // Rounded down to whole steps: `Run(0.1)` takes 6 of them, not 6.4.
        for (int i = 0; i < int(seconds * 64); ++i) engine->Step(1.0 / 64);
    }
    // Pushes one event and takes one step so that the engine handles it before the caller looks.
    // `nav` matters for `Navigate` events and stays `None` for the others. Anything that moves
    // over time needs a `Run` afterwards.
    void Key(Type t, eng::InputEvent::Nav nav = eng::InputEvent::Nav::None) {
        eng::InputEvent ev{t, {}};
        ev.nav = nav;
        engine->PushInput(ev);
        engine->Step(1.0 / 64);
    }
    Names Order() {
        Names out;
        for (eng::GameObject* o : engine->FocusOrder()) out.push_back(o->name);
        return out;
    }
    // An empty name means that nothing has the focus.
    std::string Target() {
        eng::GameObject* o = engine->FocusTarget();
        return o ? o->name : "";
    }
    // Tab from the default all the way round: the order as the player meets it.
    Names Tabbed() {
        Names out{Target()};
        // One press fewer than there are buttons: nine buttons take eight presses and give nine
        // names. The focus is therefore left on the last of them, not back at the start.
        for (size_t i = 1; i < Order().size(); ++i) {
            Key(Type::Navigate, eng::InputEvent::Nav::Next);
            out.push_back(Target());
        }
        return out;
    }
    // Tabs round to that button; false when it is not on the screen.
    bool TabTo(const std::string& name) {
        // Looks before each press, so no key is sent when the button already has the focus. The
        // one look more than there are buttons covers a full round. When it fails, the focus has
        // still been moved.
        for (size_t i = 0; i <= Order().size(); ++i) {
            if (Target() == name) return true;
            Key(Type::Navigate, eng::InputEvent::Nav::Next);
        }
        return false;
    }
};

TEST_F(ScreenKeys, EachScreenHasItsFocusOrderAndDefault) {
    struct Screen {
        const char* name;
        std::function<void()> open;
        Names order;  // the reading order
        const char* first;
    };
    // The entries run in order and build on each other: the settings panel opens over the menu
    // loaded just before, and the level help over the game-over screen. Moving or removing one can
    // break the next.
    const Screen screens[] = {
        {"menu",
         [&] {
             engine->LoadScene("MainMenu");
             Run(2.5);
         },
         {"Video", "SettingsButton", "Classic", "Infinity", "Leaderboard", "Rate", "MoreGames",
          "Facebook", "Twitter"},
         "Classic"},
        {"settings panel",
         [&] {
             engine->FindComponent<Menu>()->OnSettings();
             Run(1.5);
         },
         {"Sound", "Music", "Palette", "Motion", "Support", "Close"},
         "Sound"},
        {"pause panel",
         [&] {
             engine->LoadScene("GameScene");
             Run(4);
             Key(Type::KeyPause);
             Run(1.5);
         },
         {"Resume", "Sound", "Music", "Quit"},
         "Resume"},
        {"game over",
         [&] {
             engine->LoadScene("GameOver");
             Run(3);
         },
         {"Question", "DoubleXP", "Menu", "Restart", "Leaderboard", "Rate", "Facebook", "Twitter"},
         "Restart"},
        {"level help",
         [&] {
             engine->FindComponent<GameOver>()->OnQuestion();
             Run(1.5);
         },
         {"Close"},
         "Close"},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        s.open();
        EXPECT_EQ(Order(), s.order);
        // Read before `Tabbed`, which moves the focus away from the default.
        EXPECT_EQ(Target(), s.first);
        Names tabbed = Tabbed();
        // Tab goes round from the default in reading order.
        Names expected = s.order;
        // Turns the reading order until it starts at the default. On the menu, "Classic" is third,
        // so the expected round begins there, runs to "Twitter" and ends with "Video" and
        // "SettingsButton".
        std::rotate(expected.begin(), std::find(expected.begin(), expected.end(), s.first),
                    expected.end());
        EXPECT_EQ(tabbed, expected);
    }
}

// Arrows and the D-pad on the real layout of every screen: the nearest button that way, never
// one jumped over, and nothing at all where nothing lies that way.
TEST_F(ScreenKeys, ArrowsGoToTheNearestButtonThatWayOnEveryScreen) {
    using Nav = eng::InputEvent::Nav;
    // Where `to` equals `from`, the key must leave the focus where it is.
    struct Move {
        const char* from;
        Nav nav;
        const char* to;
    };
    struct Screen {
        const char* name;
        std::function<void()> open;
        std::vector<Move> moves;
    };
    // As above, the settings panel needs the menu of the entry before it, so the order of the
    // entries matters.
    const Screen screens[] = {
        {"menu",
         [&] {
             engine->LoadScene("MainMenu");
             Run(2.5);
         },
         {{"Classic", Nav::Down, "Infinity"},
          {"Infinity", Nav::Down, "MoreGames"},
          {"Infinity", Nav::Up, "Classic"},
          {"SettingsButton", Nav::Down, "Classic"},  // not the "t" icon straight below
          {"Video", Nav::Down, "Classic"},
          {"SettingsButton", Nav::Up, "SettingsButton"},  // nothing above: it stays
          {"SettingsButton", Nav::Left, "Video"},
          {"SettingsButton", Nav::Right, "SettingsButton"},
          {"Leaderboard", Nav::Up, "Infinity"},
          {"Twitter", Nav::Up, "Infinity"},
          {"Rate", Nav::Right, "MoreGames"},
          {"Twitter", Nav::Right, "Twitter"},  // the end of the row: no wrapping round
          {"Leaderboard", Nav::Left, "Leaderboard"},
          {"Twitter", Nav::Down, "Twitter"},  // the bottom row: never sideways
          {"Classic", Nav::Right, "Classic"}}},
        {"settings panel",
         [&] {
             engine->FindComponent<Menu>()->OnSettings();
             Run(1.5);
         },
         {{"Sound", Nav::Right, "Music"},
          {"Music", Nav::Right, "Music"},
          {"Sound", Nav::Down, "Palette"},
          {"Music", Nav::Down, "Palette"},
          {"Palette", Nav::Down, "Motion"},
          {"Motion", Nav::Down, "Support"},
          {"Support", Nav::Down, "Close"},
          {"Close", Nav::Down, "Close"},
          {"Close", Nav::Up, "Support"},
          {"Palette", Nav::Up, "Sound"},
          {"Palette", Nav::Left, "Palette"}}},
        {"pause panel",
         [&] {
             engine->LoadScene("GameScene");
             Run(4);
             Key(Type::KeyPause);
             Run(1.5);
         },
         {{"Resume", Nav::Down, "Music"},
          {"Resume", Nav::Left, "Resume"},
          {"Sound", Nav::Up, "Resume"},
          {"Quit", Nav::Up, "Resume"},
          {"Sound", Nav::Right, "Music"},
          {"Music", Nav::Right, "Quit"},
          {"Quit", Nav::Right, "Quit"},
          {"Quit", Nav::Down, "Quit"}}},
        {"game over",
         [&] {
             engine->LoadScene("GameOver");
             Run(3);
         },
         {{"Question", Nav::Down, "DoubleXP"},
          {"DoubleXP", Nav::Up, "Question"},
          {"DoubleXP", Nav::Down, "Restart"},
          {"Restart", Nav::Up, "DoubleXP"},
          {"Restart", Nav::Left, "Menu"},
          {"Restart", Nav::Right, "Leaderboard"},
          {"Leaderboard", Nav::Right, "Leaderboard"},
          {"Menu", Nav::Down, "Rate"},
          {"Rate", Nav::Up, "Menu"},
          {"Facebook", Nav::Up, "Restart"},
          {"Twitter", Nav::Up, "Leaderboard"},
          {"Twitter", Nav::Down, "Twitter"}}},
    };
    for (const Screen& s : screens) {
        s.open();
        for (const Move& m : s.moves) {
            // The direction appears in the trace as the number of its enum value.
            SCOPED_TRACE(std::string(s.name) + ": " + m.from + " " + std::to_string(int(m.nav)));
            // Every move first tabs to its own start, so it does not depend on where the move
            // before it ended.
            ASSERT_TRUE(TabTo(m.from));
            Key(Type::Navigate, m.nav);
            EXPECT_EQ(Target(), m.to);
        }
    }
}

// A kept round changes the layout: "Infinity" now lies to the right of "Classic" instead of below
// it, and "Continue" lies above both. The moves of the plain menu therefore do not hold here.
TEST_F(ScreenKeys, AKeptRoundsMenuMovesByPlaceToo) {
    RoundFile::Enable(true);
    eng::Random::Seed(3);
    RoundFile::Keep(testutil::SmallKeptRound(8, 5.5, 2, 4, 40, 3));
    engine->LoadScene("MainMenu");
    Run(2.5);
    using Nav = eng::InputEvent::Nav;
    const struct {
        const char* from;
        Nav nav;
        const char* to;
    } moves[] = {
        {"Continue", Nav::Down, "Classic"},  // not the "more games" icon below it
        {"Classic", Nav::Right, "Infinity"}, {"Classic", Nav::Up, "Continue"},
        {"Infinity", Nav::Up, "Continue"},   {"Classic", Nav::Down, "Rate"},
        {"Infinity", Nav::Down, "Facebook"}, {"MoreGames", Nav::Up, "Classic"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::string(m.from) + " " + std::to_string(int(m.nav)));
        ASSERT_TRUE(TabTo(m.from));
        Key(Type::Navigate, m.nav);
        EXPECT_EQ(Target(), m.to);
    }
    // `RoundFile` is switched on through the class and not through the fixture, so each test that
    // enables it has to flush, disable and forget the round at its end, or the next menu could
    // start with "Continue".
    RoundFile::Flush();
    RoundFile::Enable(false);
    RoundFile::Forget();
}

// The first key acts, each panel opens on its default however it was left, and Esc on the
// game-over screen goes home.
TEST_F(ScreenKeys, TheFirstKeyActsAndEveryPanelOpensOnItsDefault) {
    engine->LoadScene("MainMenu");
    Run(2.5);
    // No navigation comes before this key, so it shows that the default button can be pressed
    // without first waking the focus.
    Key(Type::KeyFire);
    Run(2.5);
    EXPECT_EQ(engine->ActiveScene(), "GameScene") << "one Enter on a fresh menu starts Classic";

    Run(2);
    auto* in = engine->FindComponent<RoundInput>();
    ASSERT_NE(in, nullptr);
    // The second pass is the real check: the first one left the focus on "Quit", and the panel
    // must open on "Resume" all the same.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Key(Type::KeyPause);
        Run(1.5);
        ASSERT_TRUE(in->paused());
        EXPECT_EQ(Target(), "Resume");
        ASSERT_TRUE(TabTo("Quit"));
        Key(Type::KeyPause);  // resumes, leaving the ring on the quit button
        Run(1.5);
        ASSERT_FALSE(in->paused());
    }

    // Makes sure that time runs at normal speed for the waits below, whatever the pauses left
    // behind.
    engine->SetTimeScale(1);
    engine->LoadScene("GameOver");
    Run(3);
    Key(Type::KeyBack);
    Run(2);
    EXPECT_EQ(engine->ActiveScene(), "MainMenu") << "Esc on the game-over screen goes home";
}

TEST_F(ScreenKeys, TheNewRoundQuestionOpensOnStartEveryTime) {
    RoundFile::Enable(true);
    eng::Random::Seed(3);
    RoundFile::Keep(testutil::SmallKeptRound(8, 5.5, 2, 4, 40, 3));
    engine->LoadScene("MainMenu");
    Run(2.5);
    // Twice, because the first pass leaves the question with the focus on "NewRoundBack", and the
    // second must still open on "NewRoundStart".
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(TabTo("Classic"));
        Key(Type::KeyFire);
        Run(1);
        EXPECT_EQ(Target(), "NewRoundStart");
        Key(Type::Navigate, eng::InputEvent::Nav::Down);
        // Has to stop the test on failure, since the next key would otherwise press
        // "NewRoundStart".
        ASSERT_EQ(Target(), "NewRoundBack");
        Key(Type::KeyFire);
        Run(1.5);
        EXPECT_EQ(Target(), "Classic");
    }
    // Going back twice must not have cost the player the kept round.
    EXPECT_TRUE(RoundFile::Kept());
    RoundFile::Flush();
    RoundFile::Enable(false);
    RoundFile::Forget();
}

TEST_F(ScreenKeys, RoundKeysStayAsTheyWereWhileNoPanelIsOpen) {
    engine->LoadScene("GameScene");
    Run(4);
    // The pause button is for the pointer: Space and Enter fire, Esc and P pause.
    EXPECT_TRUE(Order().empty());
    auto* in = engine->FindComponent<RoundInput>();
    ASSERT_NE(in, nullptr);
    Key(Type::KeyBack);
    EXPECT_TRUE(in->paused());
    // The same key that paused the round resumes it.
    Key(Type::KeyBack);
    EXPECT_FALSE(in->paused());
    engine->gamepadRemoved.Invoke();  // an unplugged gamepad pauses, as a lost focus does
    EXPECT_TRUE(in->paused());
}

// All the overlays are opened in one engine, one after another. Each has to be closed before the
// next opens, or Esc could go to the wrong one.
TEST_F(ScreenKeys, EscClosesEachOverlay) {
    engine->LoadScene("MainMenu");
    Run(2.5);
    Key(Type::Navigate, eng::InputEvent::Nav::Up);  // from Classic to the top row
    Key(Type::Navigate, eng::InputEvent::Nav::Right);
    ASSERT_EQ(Target(), "SettingsButton");
    Key(Type::KeyFire);
    Run(1.5);
    ASSERT_EQ(Target(), "Sound");
    Key(Type::KeyBack);
    Run(1.5);
    // The settings panel is not destroyed when it closes, so the sign of a closed panel is that
    // its group no longer blocks input.
    EXPECT_EQ(engine->FindComponent<Settings>()
                  ->gameObject()
                  .GetComponent<eng::WidgetGroup>()
                  ->blocksInput,
              false);
    EXPECT_EQ(Target(), "SettingsButton") << "back where the panel was opened from";

    // The leaderboard.
    sdk::LeaderboardScreen board;
    board.boards.push_back({"high", "HIGH SCORES", {}});
    OpenLeaderboardScreen(*engine, board);
    engine->Step(1.0 / 64);
    ASSERT_NE(engine->Find("LeaderboardScreen"), nullptr);
    Key(Type::KeyBack);
    engine->Step(1.0 / 64);
    // Unlike the settings panel, this overlay has to be gone from the engine one step after Esc.
    EXPECT_EQ(engine->Find("LeaderboardScreen"), nullptr);

    // The sharing screen.
    sdk::Clip clip;
    clip.path = "/tmp/clip.mp4";
    int closes = 0;
    // The close callback only counts, so the test destroys the screen itself below. Exactly one
    // call is expected for one key press.
    eng::GameObject* sharing = BuildSharingScreen(*engine, {clip, {}, {}, [&] { ++closes; }});
    engine->Step(1.0 / 64);
    Key(Type::KeyBack);
    EXPECT_EQ(closes, 1);
    engine->Destroy(sharing);
    engine->Step(1.0 / 64);

    // A house ad, once it may be closed.
    sdk::HouseAdScreen* ads = sdk::HouseAdScreen::current;
    ASSERT_NE(ads, nullptr);
    bool closed = false;
    sdk::HouseAdPlay ad;
    ad.length = 5;
    // The first step and the four keys below take 5/64 of a second, well short of 1, so the ad
    // cannot be closed yet. `Run(1)` brings it to 69/64, past that limit but still far from its
    // length of 5.
    ad.closableAfter = 1;
    ad.onClose = [&](const sdk::HouseAdResult&) { closed = true; };
    ads->Play(ad);
    engine->Step(1.0 / 64);
    // Space and Enter meant for the round, pressed as the ad comes up, never open it.
    for (int i = 0; i < 3; ++i) Key(Type::KeyFire);
    EXPECT_EQ(urls, Names{});
    // With no button to focus, Enter has nothing to press while the ad cannot be closed.
    EXPECT_EQ(Order(), Names{});
    Key(Type::KeyBack);
    EXPECT_FALSE(closed) << "not before its close button shows";
    Run(1);
    EXPECT_EQ(Order(), Names{"Close"});
    Key(Type::KeyBack);
    EXPECT_TRUE(closed);
    EXPECT_EQ(urls, Names{});

    // The level help on the game-over screen.
    engine->LoadScene("GameOver");
    Run(3);
    engine->FindComponent<GameOver>()->OnQuestion();
    Run(1.5);
    ASSERT_EQ(Order(), Names{"Close"});
    Key(Type::KeyBack);
    Run(1.5);
    // `OnQuestion` was called directly and no key had moved the focus to "Question", so closing
    // the help leads back to the default.
    EXPECT_EQ(Target(), "Restart");
}

}  // namespace

namespace {

TEST_F(ScreenKeys, TheSettingsPanelListsTheControlsOfTheInputInUse) {
    engine->LoadScene("MainMenu");
    Run(1);
    engine->FindComponent<Menu>()->OnSettings();
    Run(1);
    // Both labels are looked up once and read again for every case, so the panel has to rewrite
    // their text and not replace the objects.
    eng::Label* heading = engine->Find("Heading")->GetComponent<eng::Label>();
    eng::Label* keys = engine->Find("Keys")->GetComponent<eng::Label>();
    EXPECT_EQ(heading->text, "CONTROLS \xC2\xB7 MOUSE");
    struct Case {
        eng::InputEvent ev;
        const char* heading;
        const char* firstKey;
    };
    // Built by hand because the short form used in the table sets only the type and the position.
    // Events without a device of their own are expected to count as keyboard or mouse, according
    // to their type.
    eng::InputEvent pad{Type::Navigate, {}};
    pad.nav = eng::InputEvent::Nav::Next;
    pad.device = eng::InputDevice::Gamepad;
    eng::InputEvent finger{Type::PointerDown, {10, 10}};  // on nothing that takes it
    finger.device = eng::InputDevice::Touch;
    // Each case follows one from another device, so every step has to change the heading. The
    // mouse comes twice because moving it and pressing it must each be enough to switch back.
    const Case cases[] = {
        {{Type::KeyPause, {}}, "KEYBOARD", "Space, Enter"},
        {pad, "GAMEPAD", "A"},
        {{Type::PointerMove, {10, 10}}, "MOUSE", "Click the board"},
        {finger, "TOUCH", "Tap the board"},
        {{Type::PointerDown, {10, 10}}, "MOUSE", "Click the board"},
    };
    for (const Case& c : cases) {
        engine->PushInput(c.ev);
        Run(0.1);
        EXPECT_EQ(heading->text, std::string("CONTROLS \xC2\xB7 ") + c.heading);
        // Compares only the first line of the list, or the whole text if it has no line break.
        EXPECT_EQ(keys->text.substr(0, keys->text.find('\n')), c.firstKey);
    }
}

}  // namespace

// With a kept round the menu's focus starts on CONTINUE; a mode chosen by key asks first,
// and Esc there keeps the round and goes back to the mode.
TEST_F(ScreenKeys, AKeptRoundLeadsTheMenuAndEscKeepsItWhenAModeAsks) {
    RoundFile::Enable(true);
    eng::Random::Seed(3);
    RoundFile::Keep(testutil::SmallKeptRound(8, 5.5, 2, 4, 40, 3));
    engine->LoadScene("MainMenu");
    Run(2.5);
    // "Continue" comes before the modes in reading order, and it also takes over the default from
    // "Classic".
    EXPECT_EQ(Order(), (Names{"Video", "SettingsButton", "Continue", "Classic", "Infinity",
                              "Leaderboard", "Rate", "MoreGames", "Facebook", "Twitter"}));
    EXPECT_EQ(Target(), "Continue");
    Key(Type::Navigate, eng::InputEvent::Nav::Next);
    ASSERT_EQ(Target(), "Classic");
    Key(Type::KeyFire);
    Run(1);
    // While the question is open, the menu's own buttons must be out of the focus order.
    EXPECT_EQ(Order(), (Names{"NewRoundStart", "NewRoundBack"}));
    EXPECT_EQ(Target(), "NewRoundStart");
    Key(Type::KeyBack);
    Run(1.5);
    EXPECT_EQ(engine->ActiveScene(), "MainMenu");
    EXPECT_TRUE(RoundFile::Kept());
    // The focus returns to the mode that asked and not to "Continue", the menu's default.
    EXPECT_EQ(Target(), "Classic");
    RoundFile::Flush();
    RoundFile::Enable(false);
    RoundFile::Forget();
}
