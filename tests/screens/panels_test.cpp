/*
 * Checks the pause, settings and continue panels and the ButtonToggle in a hand-built scene whose
 * HUD and contour point at each other. The fixture builds the scene, runs a second so that the HUD
 * is open, and clears the log before a test starts. Two clocks matter: the pause and continue
 * panels move while game time stands still, whereas a round's end waits for game time, and the
 * tests set the time scale to tell them apart. Places, fills and scene changes are checked by
 * frame, at 64 frames a second. ContinuePanel adds the offer at the end of a round and a pivot
 * that counts laps.
 */
#include <gtest/gtest.h>

#include <functional>

#include "play/Contour.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "screens/ButtonToggle.h"
#include "screens/CPProgressBar.h"
#include "screens/Continue.h"
#include "screens/HudAnimation.h"
#include "screens/Pause.h"
#include "screens/ScreensFixture.h"
#include "screens/Settings.h"

namespace {

using Dir = AnimateData::UIADirection;

const eng::Sprite kOn{"on", 1, {}};
const eng::Sprite kOff{"off", 2, {}};

void Set(eng::WidgetGroup* g, float alpha, bool interactable, bool blocksInput) {
    g->alpha = alpha;
    g->interactable = interactable;
    g->blocksInput = blocksInput;
}

// The round's HUD and outline, which a quit or a round's end takes away before the scene
// changes, and the panels on top.
class Panels : public testutil::ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        engine->RegisterScene("MainMenu", [](eng::Engine&) {});
        engine->RegisterScene("GameOver", [](eng::Engine&) {});
        {
            // The braces end the scope before the first step, so the components are completely
            // wired, contour and HUD to each other included, when frames run.
            eng::Engine::BuildScope scope(*engine);
            eng::GameObject* h = engine->CreateObject("Hud");
            hud = h->AddComponent<HudAnimation>();
            hudPanel = MakeWidget("HudPanel", {540, 1800, 0}, {1080, 240}, h);
            hud->panel = hudPanel;
            contour = engine->CreateObject("Contour")->AddComponent<Contour>();
            contour->hudAnimation = hud;
            hud->contour = contour;

            eng::GameObject* p = engine->CreateObject("Pause");
            pauseGroup = p->AddComponent<eng::WidgetGroup>();
            pause = p->AddComponent<Pause>();
            pause->sound = MakeToggle("Sound", p);
            pause->music = MakeToggle("Music", p);
            pause->contour = contour;
            pauseButton = MakeWidget("Resume", {540, 900, 0}, {300, 120}, p);
            pause->data.push_back(Group(pauseButton));

            eng::GameObject* s = engine->CreateObject("Settings");
            settingsGroup = s->AddComponent<eng::WidgetGroup>();
            Set(settingsGroup, 0, false, false);  // hidden, as the scene sets it up
            settings = s->AddComponent<Settings>();
            settings->sound = MakeToggle("Sound", s);
            settings->music = MakeToggle("Music", s);
            settingsButton = MakeWidget("Close", {540, 700, 0}, {300, 120}, s);
            settings->data.push_back(Group(settingsButton));
        }
        Step(64);  // the HUD has opened
        logs.clear();
    }

    ButtonToggle* MakeToggle(const std::string& name, eng::GameObject* parent) {
        eng::Widget* w = MakeWidget(name, {300, 1200, 0}, {240, 240}, parent);
        auto* t = w->gameObject().AddComponent<ButtonToggle>();
        t->enable = kOn;
        t->disable = kOff;
        return t;
    }
    // Enters from above and leaves below; for the 120-high buttons the way out ends at y = -120,
    // which the closing checks expect.
    static AnimateData Group(eng::Widget* w) {
        AnimateData d;
        d.list = {w};
        d.dirStart = Dir::UIAUp;
        d.dirOut = Dir::UIADown;
        return d;
    }
    // The pause button of the HUD: game time stops, the panel shows and takes touches.
    void OpenPause() {
        // Game time stops before Init, so the panel's entry has to run on another clock.
        engine->SetTimeScale(0);
        Set(pauseGroup, 1, true, true);
        pause->Init();
    }

    HudAnimation* hud = nullptr;
    eng::Widget* hudPanel = nullptr;
    Contour* contour = nullptr;
    Pause* pause = nullptr;
    eng::WidgetGroup* pauseGroup = nullptr;
    eng::Widget* pauseButton = nullptr;
    Settings* settings = nullptr;
    eng::WidgetGroup* settingsGroup = nullptr;
    eng::Widget* settingsButton = nullptr;
};

TEST_F(Panels, ToggleMakesItsIconAndShowsOnePictureAStateFromTheFirstCall) {
    eng::GameObject* o = engine->CreateObject("Video");
    o->SetPosition({300, 400, 0});
    o->SetLocalScale({2, 2, 1});
    ButtonToggle* t;
    {
        eng::Engine::BuildScope scope(*engine);
        t = o->AddComponent<ButtonToggle>();
        t->enable = kOn;
        t->disable = kOff;
        t->iconColor = {0.2f, 0.4f, 0.6f, 1};
    }
    eng::GameObject* icon = o->FindChild("Image");
    ASSERT_NE(icon, nullptr);
    // The icon sits at its parent's origin with a local scale of 1, so it takes on the parent's
    // place and scale of 2 without being told.
    EXPECT_EQ(icon->localPosition(), (eng::Vec3{}));
    EXPECT_EQ(icon->localScale(), (eng::Vec3{1, 1, 1}));
    EXPECT_EQ(icon->GetComponent<eng::Widget>()->size, (eng::Vec2{200, 200}));
    ASSERT_EQ(t->icon(), icon->GetComponent<eng::Image>());
    EXPECT_EQ(t->icon()->tint, (eng::Color{0.2f, 0.4f, 0.6f, 1}));
    // There is no picture until the first IsOn. That call must set one even for false, as a toggle
    // that starts switched off would otherwise stay blank.
    EXPECT_EQ(t->icon()->sprite, eng::Sprite{});

    t->IsOn(false);
    EXPECT_EQ(t->icon()->sprite, kOff);
    t->Toggle();
    EXPECT_TRUE(t->isOn);
    EXPECT_EQ(t->icon()->sprite, kOn);
}

TEST_F(Panels, PauseRunsOnItsOwnClockAndEveryResumeTriesTheReactivationAd) {
    store->music(false);
    bool roundMoved = false;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        OpenPause();
        EXPECT_TRUE(pause->sound->isOn);
        EXPECT_EQ(pause->sound->icon()->sprite, kOn);
        EXPECT_FALSE(pause->music->isOn);
        EXPECT_EQ(pause->music->icon()->sprite, kOff);

        roundMoved = false;
        // With the time scale at 0 these 0.1 s do not pass during the 64 frames below, while the
        // pause panel's button does arrive. After the close they pass.
        engine->tweens.DelayedCall(0.1, [&] { roundMoved = true; });  // on game time
        Step(64);
        EXPECT_EQ(pauseButton->gameObject().position(), (eng::Vec3{540, 900, 0}));
        EXPECT_FALSE(roundMoved);

        const int taps = Taps();
        pause->OnClose();
        EXPECT_EQ(Taps(), taps + 1);
        EXPECT_EQ(engine->time.timeScale, 1);
        EXPECT_FALSE(pauseGroup->blocksInput);
        // The log is not cleared between rounds, so the count equals the round number: one try per
        // resume.
        EXPECT_EQ(Lines("Ready to show admob ReActive :False"), round);
        EXPECT_EQ(Lines("Vungle reActiveAds is: False"), round);
        EXPECT_EQ(Lines("Ads is not available"), round);
        Step(64);
        EXPECT_TRUE(roundMoved);
        EXPECT_EQ(pauseButton->gameObject().position(), (eng::Vec3{540, -120, 0}));
    }
}

TEST_F(Panels, QuitNeverTriesTheReactivationAdAndLoadsTheMenuWhenTheBoardHasLeft) {
    OpenPause();
    Step(10);
    const int taps = Taps();
    pause->OnQuit();
    EXPECT_TRUE(pause->isQuit());
    EXPECT_EQ(Taps(), taps + 2);  // its own and the close's
    EXPECT_EQ(engine->time.timeScale, 1);

    int foldStarted = 0, loaded = 0;
    for (int f = 1; f <= 4 * 64 && !loaded; ++f) {
        Step();
        // The scene is looked at first because hudPanel belongs to the scene being left; its scale
        // is read only while that scene is still active.
        if (engine->ActiveScene() == "MainMenu")
            loaded = f;
        else if (!foldStarted && hudPanel->gameObject().localScale().y != 1)
            foldStarted = f;
        if (!loaded) {
            EXPECT_EQ(Lines("Ready to show admob OnlyVideo :False"), 0) << f;
        }
    }
    ASSERT_GT(loaded, 0);
    // A second, then the board leaves and the HUD folds (0.8 s); the menu loads with the fold's
    // end, after one try of a full-screen ad.
    EXPECT_GE(foldStarted, 65);
    // 0.8 s is 51.2 frames, so the fold takes 52; foldStarted is already the first of them, which
    // leaves 51.
    EXPECT_EQ(loaded, foldStarted + 51);
    EXPECT_LE(loaded, 64 + 52 + 52 + 2);
    EXPECT_EQ(Lines("Ready to show admob OnlyVideo :False"), 1);
    EXPECT_EQ(Lines("Vungle interstitial is: False"), 1);
    EXPECT_EQ(Lines("Ready to show admob ReActive :False"), 0);
    EXPECT_EQ(Lines("Vungle reActiveAds is: False"), 0);
    EXPECT_EQ(Lines("Ads is not available"), 0);
}

TEST_F(Panels, SwitchesOfBothPanelsStoreTheirStateAndTapOnlyWithSoundOn) {
    // Functions instead of values, so both panels go through one body and the toggle is fetched
    // when it is checked. Each switch is pressed twice, so the second case starts with sound and
    // music on again.
    struct Case {
        const char* panel;
        std::function<void()> open, onSound, onMusic;
        std::function<ButtonToggle*()> soundToggle;
    };
    const Case cases[] = {
        {"pause", [&] { OpenPause(); }, [&] { pause->OnSound(); }, [&] { pause->OnMusic(); },
         [&] { return pause->sound.Get(); }},
        {"settings", [&] { settings->Init(); }, [&] { settings->OnSound(); },
         [&] { settings->OnMusic(); }, [&] { return settings->sound.Get(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        sound->PlayMusic("background_music");
        c.open();
        const int musicPlays = Plays("background_music");

        int taps = Taps();
        c.onSound();
        EXPECT_FALSE(store->sound());
        EXPECT_EQ(c.soundToggle()->icon()->sprite, kOff);
        EXPECT_EQ(Taps(), taps);  // off: its own tap is not heard
        c.onSound();
        EXPECT_TRUE(store->sound());
        EXPECT_EQ(Taps(), taps + 1);

        taps = Taps();
        c.onMusic();
        EXPECT_FALSE(store->music());
        EXPECT_FALSE(MusicPlaying());
        EXPECT_EQ(sound->playingBg(), "");
        c.onMusic();
        EXPECT_TRUE(store->music());
        EXPECT_TRUE(MusicPlaying());
        EXPECT_EQ(Plays("background_music"), musicPlays + 1);  // from the beginning
        EXPECT_EQ(sound->playingBg(), "background_music");
        EXPECT_EQ(Taps(), taps + 2);
    }
}

TEST_F(Panels, SettingsShowsItsSwitchesAndHidesASecondAfterClosing) {
    store->sound(false);
    eng::GameObject* o = engine->CreateObject("Settings2");
    auto* second = o->AddComponent<Settings>();  // no canvas group: Group is ignored
    // It gets no music switch and no widgets in data either, so Init and OnClose must manage
    // without them, through the full second that follows the close.
    second->sound = MakeToggle("Sound", o);
    Step();
    EXPECT_FALSE(second->sound->isOn);
    second->Init();
    second->OnClose();
    Step(64);

    // Sound goes on again: with it off, the taps counted below would not be heard.
    store->sound(true);
    settings->Init();
    EXPECT_EQ(settingsGroup->alpha, 1);
    EXPECT_TRUE(settingsGroup->interactable && settingsGroup->blocksInput);
    Step(64);
    EXPECT_EQ(settingsButton->gameObject().position(), (eng::Vec3{540, 700, 0}));

    const int taps = Taps();
    settings->OnClose();
    EXPECT_EQ(Taps(), taps + 2);
    // 63 frames are 0.984 s and the panel still shows; the 64th completes the second and hides it.
    // The button must have left by then.
    Step(63);
    EXPECT_EQ(settingsGroup->alpha, 1);
    Step();
    EXPECT_EQ(settingsGroup->alpha, 0);
    EXPECT_FALSE(settingsGroup->interactable || settingsGroup->blocksInput);
    EXPECT_EQ(settingsButton->gameObject().position(), (eng::Vec3{540, -120, 0}));
}

TEST_F(Panels, SupportMailLinkEscapesSpacesAsPercentTwentyAndLeavesTheAddressAlone) {
    const int taps = Taps();
    settings->OnCostumerSupport();
    EXPECT_EQ(Taps(), taps + 1);
    EXPECT_EQ(urls,
              std::vector<std::string>{"mailto:ringmerge.support@example.com?subject=Hi&body="});

    // The plus sign in the address stays as it is, although the same sign in the subject or body
    // would become %2B.
    Settings::SendEmail("a+b@example.com", "Two words", "x y");
    EXPECT_EQ(urls.back(), "mailto:a+b@example.com?subject=Two%20words&body=x%20y");

    struct Case {
        const char* text;
        const char* escaped;
    };
    // Each byte is treated on its own, so a two-byte letter becomes two escapes and two spaces
    // stay two. A percent sign is escaped as well: text that already holds %20 comes out as %2520,
    // so escape a text once only.
    for (Case c : {Case{"", ""}, Case{"Hi", "Hi"}, Case{"a  b", "a%20%20b"}, Case{"1+1", "1%2B1"},
                   Case{"a&b=c?d#", "a%26b%3Dc%3Fd%23"}, Case{"-_.*~", "-_.*%7E"},
                   Case{"caf\xC3\xA9", "caf%C3%A9"}, Case{"%20\n", "%2520%0A"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Settings::MyEscapeURL(c.text), c.escaped);
    }
}

// Adds the offer panel in its waiting state: pictures and title transparent, buttons at scale 0,
// touches off. Init makes it appear from there, and continuing takes it back to that look.
class ContinuePanel : public Panels {
  protected:
    void SetUp() override {
        Panels::SetUp();
        {
            eng::Engine::BuildScope scope(*engine);
            eng::GameObject* o = engine->CreateObject("Continue");
            group = o->AddComponent<eng::WidgetGroup>();
            Set(group, 1, false, false);
            panel = o->AddComponent<Continue>();
            eng::Widget* bg = MakeWidget("Background", {540, 960, 0}, {1080, 1920}, o);
            bg->gameObject().AddComponent<eng::Image>()->tint.a = 0;
            bar = MakeWidget("Bar", {540, 1000, 0}, {600, 40}, o);
            barImage = bar->gameObject().AddComponent<eng::Image>();
            barImage->tint.a = 0;
            bar->gameObject().AddComponent<CPProgressBar>();
            eng::Widget* title = MakeWidget("Title", {540, 1300, 0}, {600, 120}, o);
            titleLabel = title->gameObject().AddComponent<eng::Label>();
            titleLabel->color.a = 0;
            buttons = MakeWidget("Buttons", {540, 700, 0}, {600, 200}, o);
            buttons->gameObject().SetLocalScale({0, 0, 0});
            panel->background = bg;
            panel->progressBar = bar;
            panel->title = title;
            panel->buttons = buttons;
            panel->contour = contour;

            // Continue reaches the laps through GamePlay, so the pivot is attached there and also
            // kept in the fixture for checking.
            auto* play = engine->CreateObject("GamePlay")->AddComponent<GamePlay>();
            pivot = engine->CreateObject("Pivot")->AddComponent<PivotRotation>();
            play->pivotRotation = pivot;
            panel->gameplay = play;
            background = bg->gameObject().GetComponent<eng::Image>();
        }
        Step();
    }

    Continue* panel = nullptr;
    eng::WidgetGroup* group = nullptr;
    eng::Widget* bar = nullptr;
    eng::Image* barImage = nullptr;
    eng::Image* background = nullptr;
    eng::Label* titleLabel = nullptr;
    eng::Widget* buttons = nullptr;
    PivotRotation* pivot = nullptr;
};

TEST_F(ContinuePanel, OfferCountsDownOnItsOwnClockAndEndsTheRoundAtSixSecondsWithItsTap) {
    engine->SetTimeScale(0);  // the offer does not rely on game time
    panel->Init();
    EXPECT_TRUE(group->interactable && group->blocksInput);
    int cancelledAt = 0;
    for (int f = 1; f <= 6 * 64; ++f) {
        // A new tap is the sign that the countdown ended in OnCancel, since the test itself
        // presses nothing.
        const int taps = Taps();
        Step();
        if (Taps() > taps && !cancelledAt) cancelledAt = f;
        // The offer builds up in order: after one second the background has its full opacity and
        // the title is still transparent; after two the title, the bar and the buttons are in.
        if (f == 64) {
            EXPECT_FLOAT_EQ(background->tint.a, 225.f / 255.f);
            EXPECT_EQ(titleLabel->color.a, 0);
            EXPECT_EQ(barImage->fill, 1);
        }
        if (f == 128) {
            EXPECT_EQ(titleLabel->color.a, 1);
            EXPECT_EQ(barImage->tint.a, 1);
            EXPECT_EQ(buttons->gameObject().localScale(), (eng::Vec3{1, 1, 1}));
        }
        // The countdown starts at one second and lasts five, 320 frames, so 160 frames in the bar
        // is half empty, and it runs out at 64 + 320 = 384.
        if (f == 64 + 160) {
            EXPECT_NEAR(barImage->fill, 0.5f, 1e-6);
        }
    }
    EXPECT_EQ(cancelledAt, 6 * 64);  // the countdown ran out: OnCancel, tap and all
    EXPECT_EQ(barImage->fill, 0);
    EXPECT_FALSE(group->interactable || group->blocksInput);

    // The round's end waits a second of game time, then the board and HUD leave.
    Step(64);
    EXPECT_NE(engine->ActiveScene(), "GameOver");
    // The 64 frames above ran at time scale 0 and did not count, so the wait begins here. A second
    // and then a fold of 0.8 s put the load later than frame 64 + 51 = 115.
    engine->SetTimeScale(1);
    int loaded = 0;
    for (int f = 1; f <= 4 * 64 && !loaded; ++f) {
        Step();
        if (engine->ActiveScene() == "GameOver") loaded = f;
    }
    EXPECT_GT(loaded, 64 + 51);
    EXPECT_LE(loaded, 64 + 52 + 52 + 2);
    EXPECT_EQ(Taps(), 1);
}

TEST_F(ContinuePanel, ContinueAddsExactlySixLapsAndStopsTheCountdown) {
    pivot->laps(0.5f);
    panel->Init();
    Step(100);
    int taps = Taps();
    panel->OnContinue();
    EXPECT_EQ(Taps(), taps + 1);
    // The laps are read after both calls: 0.5 + 6 = 6.5, so OnContinue and Disappear together add
    // the six laps once.
    panel->Disappear();
    EXPECT_EQ(pivot->laps(), 6.5f);
    EXPECT_EQ(pivot->lapsInt(), 5);
    EXPECT_TRUE(pivot->play());
    EXPECT_FALSE(group->interactable || group->blocksInput);

    const float fill = barImage->fill;
    taps = Taps();
    // Eight seconds exceed the six of a full offer, so a countdown still running would have
    // emptied the bar, tapped and ended the round.
    Step(8 * 64);
    EXPECT_EQ(barImage->fill, fill);
    EXPECT_EQ(Taps(), taps);
    EXPECT_NE(engine->ActiveScene(), "GameOver");
    EXPECT_EQ(background->tint.a, 0);
    EXPECT_EQ(titleLabel->color.a, 0);
    EXPECT_EQ(buttons->gameObject().localScale(), (eng::Vec3{0, 0, 0}));
}

TEST_F(ContinuePanel, CancelOnTheIdlePanelLeadsStraightToGameOver) {
    // There is no Init before this: cancelling does not depend on a running offer, and the single
    // tap is its own.
    panel->OnCancel();
    EXPECT_EQ(Taps(), 1);
    for (int f = 1; f <= 4 * 64 && engine->ActiveScene() != "GameOver"; ++f) Step();
    EXPECT_EQ(engine->ActiveScene(), "GameOver");
}

}  // namespace
