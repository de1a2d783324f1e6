/*
 * Checks when the intro video is shown, which file it is read from, and how it lies over the menu.
 * The first two tests work on plain functions: parsed command lines go to ShowsIntro, and
 * DefaultIntroPath is asked under different environments. The last one drives a real engine in
 * fixed steps, taps the menu while the video plays, and reads the null audio device's log to see
 * when the music starts. The flag saying that the intro has played is static and outlives an
 * engine, so the fixture clears it on both sides of a test.
 */
#include "app/Intro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/CommandLine.h"
#include "engine/audio/Audio.h"
#include "engine/media/VideoPlayer.h"
#include "progress/SettingsFixture.h"
#include "screens/PlayVideo.h"

namespace {

// A power of two, so 64 steps add up to exactly one second in a double.
constexpr double kDt = 1.0 / 64;
const std::string kIntro = std::string(RINGMERGE_BUILD_DATA) + "/brindlewick.mp4";

TEST(IntroOptions, OnlyAWindowedRunWithoutNoIntroShowsIt) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, true},
        {{"--fullscreen"}, true},
        {{"--no-intro"}, false},
        {{"--headless"}, false},
        {{"--scenario", "round.json"}, false},
        {{"--screenshot", "shot.png"}, false},
    };
    for (const auto& [args, shows] : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        const ParseResult r = ParseCommandLine(args);
        // Stops here on a parse error, as the options would then say nothing about the intro.
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(ShowsIntro(r.options), shows);
    }
    EXPECT_NE(Usage().find("--no-intro"), std::string::npos);
}

TEST(IntroOptions, TheFileIsFoundInTheDataOverrideOrElseInTheBuild) {
    const char* old = std::getenv("RINGMERGE_DATA");
    // Copied before the first unsetenv, since changing the environment may invalidate the pointer
    // getenv returned.
    const std::string saved = old ? old : "";
    const std::string dir = ::testing::TempDir();
    const std::string there = eng::files::Join(dir, "brindlewick.mp4");
    unsetenv("RINGMERGE_DATA");
    EXPECT_EQ(DefaultIntroPath(), kIntro);
    setenv("RINGMERGE_DATA", dir.c_str(), 1);
    EXPECT_EQ(DefaultIntroPath(), kIntro);  // a data folder without the video
    // One byte is enough: the lookup goes by the file being there, not by its content.
    std::ofstream(there) << "x";
    EXPECT_EQ(DefaultIntroPath(), there);
    std::remove(there.c_str());
    if (old)
        setenv("RINGMERGE_DATA", saved.c_str(), 1);
    else
        unsetenv("RINGMERGE_DATA");
}

class IntroMenu : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        PlayVideo::isPlay = false;
    }
    void TearDown() override {
        PlayVideo::isPlay = false;
        SettingsFixture::TearDown();
    }
    // Needs the engine to run on the null audio device, whose log keeps one entry per call.
    int MusicPlays() const {
        auto* d = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
        return int(std::count_if(d->log.begin(), d->log.end(), [](const auto& c) {
            return c.op == "play" && c.clip == "background_music";
        }));
    }
};

TEST_F(IntroMenu, TheMenuOpensUnderTheIntroWhichHoldsTapsAndTheMusicUntilItEnds) {
    RegisterScenes(*engine, kIntro);
    engine->LoadScene("MainMenu");
    engine->Step(kDt);
    eng::VideoPlayer* intro = PlayingIntro(*engine);
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(engine->Find("Classic"), nullptr);  // the menu is there, underneath
    EXPECT_EQ(MusicPlays(), 0);

    const eng::Vec3 classic = engine->Find("Classic")->position();
    // Starts at 1 for the step that loaded the menu.
    int steps = 1;
    // The bound of four seconds ends the loop even if the intro never does.
    while (PlayingIntro(*engine) && steps < 4 * 64) {
        // A tap each half second on Classic; if one got through, the scene would change and the
        // check on ActiveScene would fail.
        if (steps % 32 == 0) engine->Tap({classic.x, classic.y});
        engine->Step(kDt);
        ++steps;
    }
    EXPECT_EQ(steps, 1 + 3 * 64);  // it starts at the end of the step that loads the menu
    EXPECT_EQ(engine->ActiveScene(), "MainMenu");
    EXPECT_EQ(MusicPlays(), 1);

    engine->LoadScene("MainMenu");  // back from a round: no intro again
    engine->Step(kDt);
    EXPECT_EQ(PlayingIntro(*engine), nullptr);
    EXPECT_EQ(MusicPlays(), 1);

    // Once the menu's widgets are home, a press leads to the round as usual.
    for (int i = 0; i < 96; ++i) engine->Step(kDt);
    // Read again because the scene was loaded anew and its widgets have moved into place.
    const eng::Vec3 home = engine->Find("Classic")->position();
    engine->Tap({home.x, home.y});
    for (int i = 0; i < 2 * 64 + 2; ++i) engine->Step(kDt);
    EXPECT_EQ(engine->ActiveScene(), "GameScene");
}

}  // namespace
