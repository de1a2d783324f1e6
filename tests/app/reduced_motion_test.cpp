// Reduced motion changes how things move, never what happens or when.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/MenuScene.h"
#include "app/Scenario.h"
#include "play/CircleColor.h"
#include "progress/Preferences.h"
#include "progress/SettingsFixture.h"
#include "screens/Menu.h"
#include "screens/Settings.h"

namespace {

class ReducedMotion : public testutil::SettingsFixture {};

std::string PlayScenario(const std::string& file) {
    CircleColor::SetPreviousNumber(0);  // as at the start of a run
    eng::Engine engine;
    std::ostringstream out, err;
    EXPECT_EQ(RunScenario(engine, file, out, err), 0) << err.str();
    return out.str();
}

TEST_F(ReducedMotion, ARoundPlaysOutTheSameToTheFrame) {
    // Merges, a cascade, the pause panel and the end of the round, each with its times.
    for (const char* name : {"round_pause.json", "round_board_full.json"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(RINGMERGE_SOURCE_DATA) + "/../tests/scenarios/" + name;
        const std::string moving = PlayScenario(file);
        Preferences::Get().reducedMotion(true);
        const std::string calm = PlayScenario(file);
        Preferences::Get().reducedMotion(false);
        EXPECT_FALSE(moving.empty());
        EXPECT_EQ(calm, moving);
    }
}

TEST_F(ReducedMotion, TheBotsRoundsComeOutTheSame) {
    // Whole rounds through the real scenes, where a move that changed the board's size or
    // an orb's path would shift a shot.
    auto rounds = [&](bool calm) {
        const std::string dir = eng::files::Join(root, calm ? "calm" : "moving");
        std::filesystem::create_directories(dir);
        if (calm) {
            const std::string text = R"({"reducedMotion": true})";
            testutil::WriteBytes(dir + "/preferences.json", {text.begin(), text.end()});
        }
        CircleColor::SetPreviousNumber(0);
        const auto r = testutil::RunProgram(
            {"--headless", "--autoplay", "3", "--seed", "5", "--data-dir", dir});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string moving = rounds(false);
    EXPECT_EQ(std::count(moving.begin(), moving.end(), '\n'), 3);
    EXPECT_EQ(rounds(true), moving);
}

TEST_F(ReducedMotion, APanelSlidesInWithinAThirdOfASecondWithoutOvershoot) {
    RegisterScenes(*engine);
    BuildAdNetworks(*engine, DefaultConstantsPath(), 7, false);
    engine->LoadScene("MainMenu");
    for (int i = 0; i < 3 * 64; ++i) engine->Step(1.0 / 64);
    Preferences::Get().reducedMotion(true);
    Settings* panel = engine->FindComponent<Settings>();
    ASSERT_NE(panel, nullptr);
    panel->Init();
    // The buttons come up from below the screen to their places.
    std::vector<std::pair<eng::GameObject*, float>> homes;
    for (const char* name : {"Sound", "Music", "Palette", "Motion", "Support", "Close"}) {
        eng::GameObject* o = engine->Find(name);
        ASSERT_NE(o, nullptr) << name;
        homes.push_back({o, panel->data[1].startPositions.at(o->ref()).y});
    }
    for (int i = 0; i < int(UIAnimation::kCalmSeconds * 64) + 1; ++i) {
        engine->Step(1.0 / 64);
        for (auto [o, y] : homes) EXPECT_LE(o->position().y, y + 1e-3f) << o->name;
    }
    for (auto [o, y] : homes) EXPECT_NEAR(o->position().y, y, 1e-3f) << o->name;
    Preferences::Get().reducedMotion(false);
}

}  // namespace
