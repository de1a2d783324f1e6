/*
 * Drives the menu scene that BuildMenuScene makes and checks its opening, its waves, the way out
 * to a round and its buttons. Open loads the scene and sets frame to 0, and StepTo counts on from
 * there, so times in the tests run from the load. Press taps where an object stands at that moment
 * and then runs one frame, so the button must be within reach by then. ForEachWidget, Home and
 * Same compare the widgets' places with those their animation groups hold. The parameterised tests
 * reuse the fixture with tables of presses.
 */
#include "screens/Menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/MenuScene.h"
#include "screens/ButtonImageState.h"
#include "screens/ButtonToggle.h"
#include "screens/ScreensFixture.h"
#include "screens/Settings.h"

namespace {

using Mode = GameManager::GamePlayMode;

// Allows a thousandth of a unit for rounding and leaves z out, since the menu's moves are judged
// on the screen plane.
bool Same(eng::Vec3 a, eng::Vec3 b) {
    return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f;
}

// The real menu scene on the fixture's app-wide objects; frames count from the load's step.
class MainMenu : public testutil::ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        engine->RegisterScene("MainMenu", [this](eng::Engine& e) { scene = BuildMenuScene(e); });
        engine->RegisterScene("GameScene", [](eng::Engine&) {});
    }

    void Open() {
        engine->LoadScene("MainMenu");
        Step();
        frame = 0;
    }
    void StepTo(int f) {
        for (; frame < f; ++frame) Step();
    }
    eng::GameObject* Object(const std::string& name) {
        eng::GameObject* o = engine->Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    void Press(const std::string& name) {
        const eng::Vec3 at = Object(name)->position();
        engine->Tap({at.x, at.y});
        StepTo(frame + 1);
    }
    // Each widget of the menu's groups, with its group.
    void ForEachWidget(const std::function<void(const AnimateData&, eng::Widget&)>& fn) {
        // The order is the same on every call, which lets one pass store the places and a later
        // pass compare them by index.
        for (const AnimateData& d : scene.menu->data)
            for (const auto& w : d.list) {
                ASSERT_NE(w.Get(), nullptr);
                fn(d, *w.Get());
            }
    }
    static eng::Vec3 Home(const AnimateData& d, const eng::Widget& w) {
        // Pass the widget's own group: at throws for a widget that the group has no start position
        // for.
        return d.startPositions.at(w.gameObject().ref());
    }

    MenuScene scene;
    int frame = 0;
};

TEST_F(MainMenu, OpensWithMusicThenWidgetsThenTheBackdrop) {
    store->maxNumber(6);
    Open();
    EXPECT_TRUE(MusicPlaying());
    EXPECT_FALSE(scene.blurBG->activeSelf());
    // data[1] is the group that holds the title. The waves must start from the title's home,
    // although the title itself is still waiting away from it.
    const eng::Vec3 titleHome = Home(scene.menu->data[1], *scene.menu->title.Get());
    EXPECT_TRUE(Same(scene.menu->wavePosition(), titleHome));
    std::vector<eng::Vec3> waiting;
    ForEachWidget([&](const AnimateData& d, eng::Widget& w) {
        EXPECT_FALSE(Same(w.gameObject().position(), Home(d, w))) << w.gameObject().name;
        waiting.push_back(w.gameObject().position());
    });

    StepTo(1);
    EXPECT_EQ(store->maxNumber(), 2);  // the round's cap starts again before the first frame

    // Nothing moves before 0.2 s and the first step of the stagger.
    StepTo(Frames(0.3) - 1);
    size_t i = 0;
    ForEachWidget([&](const AnimateData&, eng::Widget& w) {
        EXPECT_TRUE(Same(w.gameObject().position(), waiting[i++])) << w.gameObject().name;
    });
    // 0.2 s, then five staggered moves of 0.7 s in the longest group.
    StepTo(Frames(0.2 + 0.5 + 0.7) + 1);
    ForEachWidget([&](const AnimateData& d, eng::Widget& w) {
        EXPECT_TRUE(Same(w.gameObject().position(), Home(d, w))) << w.gameObject().name;
    });

    // The backdrop: 1.5 s of game time after the widgets start coming in, at 0.2 s.
    StepTo(Frames(0.2 + 1.5));
    EXPECT_FALSE(scene.blurBG->activeSelf());
    StepTo(frame + 1);
    EXPECT_TRUE(scene.blurBG->activeSelf());
    EXPECT_TRUE(MusicPlaying());
}

TEST_F(MainMenu, WavesLeaveTheTitleEveryIntervalBehindTheWidgets) {
    Open();
    // Counts the menu's direct children named Wave; the alive check leaves out those already gone.
    auto waves = [&] {
        std::vector<eng::GameObject*> out;
        for (eng::GameObject* c : scene.menu->gameObject().children())
            if (c->alive() && c->name == "Wave") out.push_back(c);
        return out;
    };
    StepTo(96);  // 1.5 s of updates: the running time reaches the interval, not past it
    EXPECT_TRUE(waves().empty());
    StepTo(97);
    ASSERT_EQ(waves().size(), 1u);
    EXPECT_EQ(waves()[0]->SiblingIndex(), 1u);  // just above the backdrop
    EXPECT_TRUE(Same(waves()[0]->position(), scene.menu->wavePosition()));
    // The timer starts from zero after a wave and does not carry the surplus over: the second wave
    // comes another full 97 frames later, at 194 and not at 193.
    StepTo(2 * 97 - 1);
    EXPECT_EQ(waves().size(), 1u);
    StepTo(2 * 97);
    EXPECT_EQ(waves().size(), 2u);
}

struct ModeCase {
    const char* name;
    const char* button;
    Mode mode;
    double pressAt;
    bool byName;  // a tool presses the button by name, wherever it stands
};

// GoogleTest finds this by the argument's type, so it must stay in the struct's namespace; without
// it a failing case would be printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuMode : public MainMenu, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MenuMode, LeavesFromWhereTheWidgetsStandAndLoadsTheRoundTwoSecondsAfterThePress) {
    const ModeCase& c = GetParam();
    // Starts in the other mode, so the mode expected after the press cannot have been there
    // before.
    GameManager::instance->gameMode = c.mode == Mode::Classic ? Mode::Infinity : Mode::Classic;
    Open();
    StepTo(Frames(c.pressAt));
    if (c.byName) {
        // At 0.1 s the widgets are still waiting away from home, so a tap by position cannot be
        // relied on. The click is invoked directly, followed by the same single frame that Press
        // runs.
        Object(c.button)->GetComponent<eng::Button>()->onClick.Invoke();
        StepTo(frame + 1);
    } else {
        Press(c.button);
    }
    const int pressed = frame;
    EXPECT_EQ(GameManager::instance->gameMode, c.mode);
    EXPECT_EQ(Taps(), 1);

    // The widgets left at once: every one stands at its way out before the scene changes.
    StepTo(pressed + Frames(1.9));
    // Checked at 1.9 s, while the menu still stands. An entry under way at the moment of the press
    // must not pull a widget back home afterwards.
    ForEachWidget([&](const AnimateData& d, eng::Widget& w) {
        EXPECT_TRUE(Same(w.gameObject().position(), d.GetOffset(&w, d.dirOut)))
            << w.gameObject().name;
    });
    // Brackets the load: two frames before the mark the menu is still active, at the mark the
    // round is.
    StepTo(pressed + Frames(2) - 2);
    EXPECT_EQ(engine->ActiveScene(), "MainMenu");
    StepTo(pressed + Frames(2));
    EXPECT_EQ(engine->ActiveScene(), "GameScene");
    EXPECT_EQ(GameManager::instance->gameMode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, MenuMode,
    ::testing::Values(ModeCase{"ClassicWhileComingIn", "Classic", Mode::Classic, 0.5, false},
                      ModeCase{"InfinityWhileComingIn", "Infinity", Mode::Infinity, 0.6, false},
                      ModeCase{"ClassicBeforeTheEntry", "Classic", Mode::Classic, 0.1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// link is a function, so the string is fetched when the test runs and not when the table is filled
// in. check takes the base fixture because MenuHandler is declared after this struct.
struct HandlerCase {
    const char* name;
    const char* button;
    int taps;
    const std::string& (*link)();  // the one link opened, if any
    std::vector<std::string> lines;
    std::function<void(MainMenu&)> check;
};

void PrintTo(const HandlerCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuHandler : public MainMenu, public ::testing::WithParamInterface<HandlerCase> {
  public:
    // Returns a reference to a static because the table's function type returns a reference. The
    // test takes an empty result to mean that no link may be opened.
    static const std::string& NoLink() {
        static const std::string none;
        return none;
    }
    eng::WidgetGroup* settingsGroup() const {
        return scene.settings->gameObject().GetComponent<eng::WidgetGroup>();
    }
};

TEST_P(MenuHandler, PlaysTheTapByItsRuleAndActs) {
    const HandlerCase& c = GetParam();
    Open();
    // By two seconds the widgets have come in (the longest group needs 1.4 s), so Press finds the
    // button at its home.
    StepTo(Frames(2));
    logs.clear();
    Press(c.button);
    EXPECT_EQ(Taps(), c.taps);
    const std::string& link = c.link();
    if (link.empty())
        EXPECT_TRUE(urls.empty());
    else
        EXPECT_EQ(urls, std::vector<std::string>{link});
    for (const std::string& l : c.lines) EXPECT_EQ(Lines(l), 1) << l;
    if (c.check) c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MenuHandler,
    ::testing::Values(HandlerCase{"Classic", "Classic", 1, MenuHandler::NoLink, {}, {}},
                      HandlerCase{"Infinity", "Infinity", 1, MenuHandler::NoLink, {}, {}},
                      HandlerCase{"SettingsOpensThePanel",
                                  "SettingsButton",
                                  1,
                                  MenuHandler::NoLink,
                                  {},
                                  [](MainMenu& m) {
                                      eng::WidgetGroup* g =
                                          static_cast<MenuHandler&>(m).settingsGroup();
                                      EXPECT_EQ(g->alpha, 1);
                                      EXPECT_TRUE(g->interactable);
                                      EXPECT_TRUE(g->blocksInput);
                                  }},
                      HandlerCase{"VideoFlipsAndStores",
                                  "Video",
                                  1,
                                  MenuHandler::NoLink,
                                  {},
                                  [](MainMenu&) { EXPECT_TRUE(GameSettings::settings->video()); }},
                      HandlerCase{"LeaderboardWithoutTap",
                                  "Leaderboard",
                                  0,
                                  MenuHandler::NoLink,
                                  {"Not Login"},  // signed in only a frame later
                                  {}},
                      HandlerCase{"Rate", "Rate", 1, Constants::APP_LINK_ANDROID, {}, {}},
                      HandlerCase{"MoreGames", "MoreGames", 1, Constants::MORE_APP_LINS, {}, {}},
                      HandlerCase{"Facebook", "Facebook", 1, Constants::FACEBOOK_LINK, {}, {}},
                      HandlerCase{"Twitter", "Twitter", 1, Constants::TWITTER_LINK, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainMenu, VideoSwitchStartsFromTheStoreAndWritesOnlyOnAChange) {
    // Stored before the load, since the switch takes its first state from the store when the scene
    // opens.
    store->video(true);
    Open();
    StepTo(Frames(2));
    ButtonToggle* v = scene.video;
    // One state must show in three places at once: the flag, the icon and the plate.
    auto shows = [&](bool on) {
        EXPECT_EQ(v->isOn, on);
        EXPECT_EQ(v->icon()->sprite, on ? v->enable : v->disable);
        EXPECT_EQ(scene.videoPlate->image->sprite,
                  on ? scene.videoPlate->states.highlighted : scene.videoPlate->states.disabled);
    };
    shows(true);

    int before = writes;
    Press("Video");
    shows(false);
    EXPECT_FALSE(store->video());
    EXPECT_EQ(writes, before + 1);

    // Stored elsewhere meanwhile: the next press lands on the stored value and writes nothing.
    store->video(true);
    before = writes;
    Press("Video");
    shows(true);
    EXPECT_EQ(writes, before);
}

}  // namespace
