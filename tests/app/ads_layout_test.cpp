/*
 * Steps the app's own scenes with the house ads running and checks that the banner fills the
 * bottom strip with no usable control under it, that key focus reaches its button on the menu but
 * not in a round, and that the shipped ad settings cover the configured placements. Run advances
 * the engine in fixed steps, so the waits are simulated time. ControlsBelow returns names instead
 * of a count, so a failed comparison prints the controls in the way. Scenes have to be registered
 * before the first LoadScene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppObjects.h"
#include "engine/Components.h"
#include "engine/Url.h"
#include "progress/GameHud.h"
#include "progress/SettingsFixture.h"
#include "sdk/HouseAds.h"
#include "services/Constants.h"

namespace {

// A power of two is exact in binary, so 64 steps add up to exactly one second without drift.
constexpr double kDt = 1.0 / 64;

class AdsInTheApp : public testutil::SettingsFixture {
  protected:
    // The step count is cut to a whole number: 2.5 seconds give 160 steps, and anything shorter
    // than one step gives none.
    void Run(double seconds) {
        for (int i = 0; i < int(seconds * 64); ++i) engine->Step(kDt);
    }

    // Controls a press could reach now, outside the ads' own layer, whose lower edge lies
    // below y.
    std::vector<std::string> ControlsBelow(float y) const {
        std::vector<std::string> out;
        // Needs a living ad screen, since current is dereferenced without a test.
        const eng::GameObject* ads = &sdk::HouseAdScreen::current->gameObject();
        for (auto* w : engine->FindComponents<eng::Widget>()) {
            eng::GameObject& o = w->gameObject();
            // The banner's own button always lies in the strip, so everything under the ad
            // object's root is left out.
            if (o.root() == ads || !o.activeInHierarchy()) continue;
            if (!o.GetComponent<eng::Button>() && !o.GetComponent<eng::Toggle>()) continue;
            // A disabled, covered or fully transparent control cannot be pressed by mistake, so it
            // may lie under the banner.
            if (!w->Interactable() || w->BlockedFromInput() || w->EffectiveAlpha() <= 0) continue;
            // The position is the centre, so half the scaled height leads to the lower edge. The
            // scale's sign is dropped for mirrored controls: at y 200 with height 100 and scale
            // -1.5 the edge is 200 - 75 = 125, where the signed scale would give 275.
            const float bottom = o.position().y - w->size.y * std::fabs(o.lossyScale().y) / 2;
            // The comparison is strict, so a control resting exactly on the banner's upper edge
            // passes.
            if (bottom < y) out.push_back(o.name);
        }
        return out;
    }
};

TEST_F(AdsInTheApp, TheBannerSitsOnTheBottomEdgeAndNoControlOfAnyScreenIsUnderIt) {
    RegisterScenes(*engine);
    engine->LoadScene("MainMenu");
    Run(2);  // the banner has loaded
    sdk::HouseAdScreen* ads = sdk::HouseAdScreen::current;
    // Stops the test here, because the lines below and ControlsBelow would otherwise follow a null
    // pointer.
    ASSERT_NE(ads, nullptr);
    ASSERT_TRUE(ads->bannerVisible());
    eng::GameObject* banner = ads->gameObject().FindChild("Banner");
    const eng::Widget* w = banner->GetComponent<eng::Widget>();
    const float bottom = banner->position().y - w->size.y / 2;
    const float top = banner->position().y + w->size.y / 2;
    // Edges at 0 and 150 mean a banner 150 high with its centre at y 75.
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(top, 150);
    EXPECT_EQ(banner->position().x, 540);
    EXPECT_EQ(ControlsBelow(top), std::vector<std::string>{}) << "main menu";

    engine->LoadScene("GameScene");
    Run(3);
    // The pointer taken on the main menu is used again, so this also relies on the ad object
    // outliving a scene change.
    EXPECT_TRUE(ads->bannerVisible());
    EXPECT_EQ(ControlsBelow(top), std::vector<std::string>{}) << "round";
    engine->FindComponent<GameHud>()->OnPause();
    Run(2);
    EXPECT_EQ(ControlsBelow(top), std::vector<std::string>{}) << "pause panel";

    // Sets normal speed again, so the game-over screen's timing does not depend on what the pause
    // did to the time scale.
    engine->SetTimeScale(1);
    engine->LoadScene("GameOver");
    Run(4);
    EXPECT_TRUE(ads->bannerVisible());
    EXPECT_EQ(ControlsBelow(top), std::vector<std::string>{}) << "game over";
    // Looks up to y 550. If ControlsBelow missed controls altogether, the empty lists above would
    // prove nothing.
    EXPECT_FALSE(ControlsBelow(top + 400).empty());  // the check sees the screen's buttons
}

// The banner's OPEN is one more button for the keys beside a screen's own, never a reason for
// a round's Space to stop firing.
TEST_F(AdsInTheApp, TheBannersOpenIsReachedByKeysBesideTheScreensButtonsOnly) {
    std::vector<std::string> urls;
    // The previous opener is kept for the end of the test; meanwhile addresses are collected
    // instead of opened.
    const auto opener = eng::SetUrlOpener([&](const std::string& u) { urls.push_back(u); });
    RegisterScenes(*engine);
    engine->LoadScene("MainMenu");
    Run(2.5);
    ASSERT_TRUE(sdk::HouseAdScreen::current->bannerVisible());
    // Each event gets a step of its own, so the focus has moved before the next key or check.
    auto key = [&](eng::InputEvent::Type t, eng::InputEvent::Nav nav) {
        eng::InputEvent ev{t, {}};
        ev.nav = nav;
        engine->PushInput(ev);
        engine->Step(kDt);
    };
    using Nav = eng::InputEvent::Nav;
    const std::vector<eng::GameObject*> order = engine->FocusOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back()->name, "Open") << "last, at the bottom";
    // The path follows the menu's present layout, so adding or moving a menu button means changing
    // this list.
    for (Nav n : {Nav::Down, Nav::Right, Nav::Down, Nav::Right, Nav::Right, Nav::Right, Nav::Down})
        key(eng::InputEvent::Type::Navigate, n);  // Classic, Infinity, the icons, then below
    // Checked before firing, as the key would otherwise press some other button and the count
    // below would mislead.
    ASSERT_EQ(engine->FocusTarget()->name, "Open");
    key(eng::InputEvent::Type::KeyFire, Nav::None);
    EXPECT_EQ(urls.size(), 1u);

    engine->LoadScene("GameScene");
    Run(4);
    EXPECT_TRUE(sdk::HouseAdScreen::current->bannerVisible());
    EXPECT_EQ(engine->FocusOrder(), std::vector<eng::GameObject*>{}) << "the round keeps its keys";
    // The installed opener refers to the local urls, so it must be replaced before the test
    // returns.
    eng::SetUrlOpener(opener);
}

TEST_F(AdsInTheApp, TheShippedAdSettingsNameEverySlotAndTheDoubleXPPlacementIsRewarded) {
    std::vector<std::string> lines;
    const auto sink = eng::Log::SetSink([&](const std::string& l) { lines.push_back(l); });
    const std::string path = std::string(RINGMERGE_SOURCE_DATA) + "/constants.json";
    std::string error;
    // The configuration is shared by the whole process, so an earlier load is reused and the file
    // is read only when there was none.
    ASSERT_TRUE(Constants::Loaded() || Constants::Load(path, &error)) << error;
    const sdk::HouseAdsConfig c = LoadAdsSettings(path);
    eng::Log::SetSink(sink);
    // The shipped file must load without a single complaint in the log.
    EXPECT_EQ(lines, std::vector<std::string>{});
    for (const std::string* id :
         {&Constants::AdMob_Android_Only_Video_ID(), &Constants::AdMob_Android_Interstitial_ID(),
          &Constants::AdMob_Android_ReActive_ID(), &Constants::AdMob_Android_Banner_ID(),
          &Constants::AdMob_Android_Reward_ID(), &Constants::Vungle_Interstitial_ID(),
          &Constants::Vungle_Reward_ID(), &Constants::Vungle_ReActivity_Id()})
        EXPECT_EQ(c.units.count(*id), 1u) << *id;
    // Eight ids were looked up above, so as long as they differ, a size of 8 leaves no unit that
    // none of them names.
    EXPECT_EQ(c.units.size(), 8u);
    EXPECT_TRUE(c.For(Constants::Vungle_Reward_ID()).rewarded);
    EXPECT_FALSE(c.creatives.empty());
    EXPECT_EQ(c.link, Constants::MORE_APP_LINS());

    // Without the file the networks run on their defaults, and say so once.
    lines.clear();
    // The returned sink is ignored because the original is still held in the variable sink;
    // storing this one would lose it.
    eng::Log::SetSink([&](const std::string& l) { lines.push_back(l); });
    const sdk::HouseAdsConfig d = LoadAdsSettings(root + "/constants.json");
    eng::Log::SetSink(sink);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(d.For(Constants::Vungle_Reward_ID()).rewarded);
    // Compared with a default-built record instead of a number, so the test follows a change of
    // the default.
    EXPECT_EQ(d.For(Constants::AdMob_Android_Banner_ID()).fill, sdk::AdUnitSettings{}.fill);
}

}  // namespace
