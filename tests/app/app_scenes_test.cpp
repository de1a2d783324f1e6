#include <gtest/gtest.h>

#include <algorithm>

#include "app/App.h"
#include "engine/audio/Audio.h"
#include "progress/SettingsFixture.h"
#include "services/GameManager.h"

namespace {

class AppScenes : public testutil::SettingsFixture {};

int MusicPlays(const eng::NullAudioDevice& d) {
    return int(std::count_if(d.log.begin(), d.log.end(), [](const auto& c) {
        return c.op == "play" && c.clip == "background_music";
    }));
}

TEST_F(AppScenes, MenuStartsTheMusicOnceAndAReloadKeepsTheFirstAppObjects) {
    auto* audio = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
    ASSERT_NE(audio, nullptr);
    RegisterScenes(*engine);
    engine->LoadScene("MainMenu");
    engine->Step(1.0 / 64);
    ASSERT_NE(GameManager::instance, nullptr);
    GameManager* first = GameManager::instance;
    EXPECT_EQ(MusicPlays(*audio), 1);
    EXPECT_TRUE(std::filesystem::exists(FilePath()));

    engine->LoadScene("MainMenu");
    engine->Step(1.0 / 64);
    engine->Step(1.0 / 64);
    EXPECT_EQ(GameManager::instance, first);
    EXPECT_EQ(engine->FindComponents<GameManager>().size(), 1u);
    EXPECT_EQ(MusicPlays(*audio), 1);  // still the same loop, not restarted
}

TEST_F(AppScenes, MenuMusicStaysOffWhenTheSwitchIsOff) {
    CreateStore()->music(false);
    auto* audio = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
    RegisterScenes(*engine);
    engine->LoadScene("MainMenu");
    engine->Step(1.0 / 64);
    EXPECT_EQ(MusicPlays(*audio), 0);
}

}  // namespace
