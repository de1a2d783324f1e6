#include <gtest/gtest.h>

#include <string>

#include "engine/media/VideoPlayer.h"
#include "screens/PlayVideo.h"
#include "screens/ScreensFixture.h"

namespace {

using testutil::kDt;

const std::string kIntro = std::string(RINGMERGE_BUILD_DATA) + "/brindlewick.mp4";

class PlayVideoTest : public testutil::ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        PlayVideo::isPlay = false;  // as at the start of a process
    }
    void TearDown() override {
        PlayVideo::isPlay = false;
        ScreensFixture::TearDown();
    }
    // A scene that carries PlayVideo, loaded and stepped once.
    void LoadMenu(const std::string& file = kIntro) {
        engine->RegisterScene("Menu", [file](eng::Engine& e) {
            e.CreateObject("Intro")->AddComponent<PlayVideo>()->file = file;
        });
        engine->LoadScene("Menu");
        Step();
    }
    size_t Players() const { return engine->FindComponents<eng::VideoPlayer>().size(); }
};

TEST_F(PlayVideoTest, PlaysOncePerAppRunAndAgainInANewRun) {
    LoadMenu();
    EXPECT_TRUE(PlayVideo::isPlay);
    ASSERT_EQ(Players(), 1u);
    EXPECT_TRUE(engine->FindComponent<eng::VideoPlayer>()->playing());

    LoadMenu();  // the same scene again, mid-video: no replay
    EXPECT_EQ(Players(), 0u);
    Step(Frames(4));
    LoadMenu();
    EXPECT_EQ(Players(), 0u);

    // A new app run starts with a new engine and the flag as a process starts it.
    engine = std::make_unique<eng::Engine>();
    PlayVideo::isPlay = false;
    LoadMenu();
    EXPECT_EQ(Players(), 1u);
}

TEST_F(PlayVideoTest, TheSoundSwitchSilencesTheIntro) {
    store->sound(false);
    LoadMenu();
    ASSERT_EQ(Players(), 1u);
    bool found = false;
    for (const auto& src : device->sources)
        if (src.clip && src.clip->name == "video") {
            found = true;
            EXPECT_EQ(src.volume, 0.f);
        }
    EXPECT_TRUE(found);
}

TEST_F(PlayVideoTest, AMissingFileLogsOneLineAndTheSceneGoesOn) {
    LoadMenu("/nonexistent/brindlewick.mp4");
    EXPECT_EQ(Players(), 0u);
    EXPECT_TRUE(PlayVideo::isPlay);
    // The menu writes lines of its own; the intro's are these.
    auto introLines = [this] {
        std::vector<std::string> v;
        for (const auto& l : logs)
            if (l.rfind("Intro video", 0) == 0) v.push_back(l);
        return v;
    };
    EXPECT_EQ(introLines(), (std::vector<std::string>{"Intro video not played: "
                                                      "'/nonexistent/brindlewick.mp4': No such "
                                                      "file or directory"}));
    LoadMenu("/nonexistent/brindlewick.mp4");
    EXPECT_EQ(introLines().size(), 1u);
}

}  // namespace
